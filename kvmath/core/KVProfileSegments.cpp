/*
 * Draws straight lines over a profile block by block and runs a window-based roughness analysis.
 * The block methods write into caller-sized outputs and return without writing anything when those
 * are too short. addLineSegmentsWithMMWindow drives RoughnessAnalysis in a fixed order: windowPass
 * fills the mean, deviation, mask and peak outputs from windows starting at point 0. shiftedPass
 * repeats this from point kShiftStart into the shifted outputs and restores peaks.
 * segmentsFromPeaks joins the remaining peaks into line records in the caller's buffer, and
 * approximate draws those lines. Each step reads what the earlier ones left in peaks.
 */
#include "KVProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KVMath {

namespace {

// The line y = k·x + b through two points, as the chords are drawn.
struct Chord
{
    float k;
    float b;

    // Both terms divide by p.x - q.x, so equal x gives values that are not finite. Example: p =
    // (0, 1), q = (2, 5) gives k = (1 - 5) / (0 - 2) = 2 and b = (0·5 - 2·1) / (0 - 2) = 1, so y =
    // 2x + 1.
    Chord(const KVPointXY& p, const KVPointXY& q)
        : k((p.y - q.y) / (p.x - q.x)), b((p.x * q.y - q.x * p.y) / (p.x - q.x))
    {
    }
    float at(float x) const { return k * x + b; }
};

void setY(KVProfile& p, int i, float y)
{
    p.points[i].y = y;
}

// The whole blocks of n points a block-wise line fit draws over `count` points
// into an output of `outSize`; 0 when there is no block or the output is too short.
int wholeBlocks(int count, int n, int outSize)
{
    // Example: count 10, n 3 gives 3 blocks, which need an output of at least 9 points; point 9 is
    // never written.
    if (n < 1 || count < n)
        return 0;
    const int blocks = count / n;
    if (outSize < blocks * n)
        return 0;
    return blocks;
}

// The roughness analysis over one profile; see addLineSegmentsWithMMWindow.
class RoughnessAnalysis
{
public:
    // Each segment record holds 8 floats: start index, start y, start x, end index, end y, end x,
    // slope k and intercept b.
    static constexpr int kRecordFloats = 8;
    // The shifted pass starts its windows at this point index, and the points before it are
    // blanked in the shifted outputs.
    static constexpr int kShiftStart = 30;

    RoughnessAnalysis(const KVProfile& profile, KVProfile& meanDev, KVProfile& deviation, KVProfile& roughMask,
                      KVProfile& roughMaskShifted, KVProfile& deviationShifted, KVProfile& peaks,
                      KVProfile& approximation, float windowLength, float minMean)
        : profile(profile), meanDev(meanDev), deviation(deviation), roughMask(roughMask),
          roughMaskShifted(roughMaskShifted), deviationShifted(deviationShifted), peaks(peaks),
          approximation(approximation), windowLength(windowLength), minMean(minMean)
    {
    }

    void windowPass();
    void shiftedPass();
    int segmentsFromPeaks(float* segments, int capacity, int minIndexSpan, float maxSlopeChange);
    void approximate(const float* segments, int records);

private:
    // The first point at or beyond x_start + windowLength, after the start itself
    // (so a window always holds its start point); -1 when there is none.
    int windowEnd(int start) const;
    // Writes the chord's values and the window's mean to meanDev and the deviations
    // to dev; returns the mean and the peak's x (NaN when no deviation is a number).
    float measureWindow(int start, int end, KVProfile& dev, float& peakX);
    void blankPeaksBetween(int from, int to, float keepX);
    void nanFrom(KVProfile& p, int from, int to);

    const KVProfile& profile;
    KVProfile& meanDev;
    KVProfile& deviation;
    KVProfile& roughMask;
    KVProfile& roughMaskShifted;
    KVProfile& deviationShifted;
    KVProfile& peaks;
    KVProfile& approximation;
    const float windowLength;
    const float minMean;
};

int RoughnessAnalysis::windowEnd(int start) const
{
    // Example: windowLength 1 with x = 0, 0.4, 0.9, 1.2 ends the window that starts at 0 at index
    // 3, so it covers indices 0 to 2.
    const float limit = profile.points.at(start).x + windowLength;
    for (int j = start + 1; j < profile.size(); ++j)
        if (profile.points.at(j).x >= limit)
            return j;
    return -1;
}

float RoughnessAnalysis::measureWindow(int start, int end, KVProfile& dev, float& peakX)
{
    const Chord chord(profile.points.at(start), profile.points.at(end));
    float sum = 0.0f;
    for (int i = start; i < end; ++i) {
        const KVPointXY& p = profile.points.at(i);
        const float line = chord.at(p.x);
        meanDev.points[i] = KVPointXY(p.x, line);
        // The deviation is taken vertically from the chord at the point's own x.
        const float dy = p.y - line;
        const float dx = p.x - p.x;
        const float d = std::sqrt(dy * dy + dx * dx);
        sum += d;
        setY(dev, i, d);
    }
    // Scaled by 10 over the window's point count and made non-negative: a sum of 0.6 over 3 points
    // gives 2.
    const float mean = std::fabs(sum * 10.0f / float(end - start));
    float largest = kNaN;
    peakX = kNaN;
    for (int i = start; i < end; ++i) {
        setY(meanDev, i, mean);
        const float v = std::fabs(dev.points.at(i).y);
        // A tie keeps the first largest, and NaN deviations are skipped.
        if (!std::isnan(v) && (std::isnan(largest) || v > largest)) {
            largest = v;
            peakX = dev.points.at(i).x;
        }
    }
    return mean;
}

// NaN heights in peaks for the points of [from, to) inside its first and last
// point whose x differs from keepX (NaN: every one).
void RoughnessAnalysis::blankPeaksBetween(int from, int to, float keepX)
{
    // Index 0 and the last index of peaks are never touched. Every other point with a matching x
    // keeps its height, so two points sharing peakX both survive.
    const int last = peaks.size() - 1;
    for (int i = std::max(from, 1); i < to && i < last; ++i)
        if (!(peaks.points.at(i).x == keepX))
            setY(peaks, i, kNaN);
}

void RoughnessAnalysis::nanFrom(KVProfile& p, int from, int to)
{
    for (int i = std::max(from, 0); i < to && i < p.size(); ++i)
        setY(p, i, kNaN);
}

void RoughnessAnalysis::windowPass()
{
    int start = 0;
    // Windows follow one another: each end index becomes the next start, and the end point itself
    // is written by the next window.
    for (int end = windowEnd(start); end >= 0; start = end, end = windowEnd(start)) {
        float peakX;
        const float mean = measureWindow(start, end, deviation, peakX);
        // A quiet window, with mean at or below minMean, blanks its stretch in every output and
        // all of its peaks. Otherwise only the peak point keeps its height in peaks.
        if (mean <= minMean) {
            nanFrom(meanDev, start, end);
            nanFrom(deviation, start, end);
            nanFrom(roughMask, start, end);
            blankPeaksBetween(start, end, kNaN);
        } else {
            blankPeaksBetween(start, end, peakX);
        }
    }
    // Beyond the last complete window nothing is measured. Only the last peak stays:
    // with no window at all, the first point is no peak either.
    nanFrom(meanDev, start, meanDev.size());
    nanFrom(deviation, start, deviation.size());
    nanFrom(roughMask, start, roughMask.size());
    nanFrom(peaks, start, peaks.size() - 1);
}

void RoughnessAnalysis::shiftedPass()
{
    // The head before the shifted start stays blank whether or not any window follows.
    nanFrom(roughMaskShifted, 0, kShiftStart);
    nanFrom(deviationShifted, 0, kShiftStart);
    if (profile.size() <= kShiftStart)
        return;
    int start = kShiftStart;
    bool anyWindow = false;
    for (int end = windowEnd(start); end >= 0; start = end, end = windowEnd(start)) {
        anyWindow = true;
        float peakX;
        const float mean = measureWindow(start, end, deviationShifted, peakX);
        // Only the deviation and the mask are blanked here; peaks keeps what the first pass left
        // for this stretch.
        if (mean <= minMean) {
            nanFrom(roughMaskShifted, start, end);
            nanFrom(deviationShifted, start, end);
        } else {
            // The shifted window's peak comes back, even where the first pass blanked it.
            for (int i = start; i < end; ++i)
                if (peaks.points.at(i).x == peakX)
                    setY(peaks, i, profile.points.at(i).y);
        }
    }
    // Every window blanks what lies beyond it and the next one overwrites its own
    // stretch, so what stays blank is what lies beyond the last window.
    if (anyWindow)
        nanFrom(deviationShifted, start, deviationShifted.size());
}

int RoughnessAnalysis::segmentsFromPeaks(float* segments, int capacity, int minIndexSpan, float maxSlopeChange)
{
    // With no buffer or room for one record, no segment is found and approximate only blanks its
    // output.
    if (!segments || capacity < kRecordFloats)
        return 0;
    // Zeroed before any record is written, so a buffer with no records still reads start index 0
    // and slope 0.
    segments[0] = 0.0f;
    segments[6] = 0.0f;
    int previous = 0;
    int records = 0;
    float reference = 0.0f;
    for (int i = 1; i < peaks.size(); ++i) {
        const KVPointXY& p = peaks.points.at(i);
        if (std::isnan(p.x) || std::isnan(p.y))
            continue;
        const KVPointXY& q = peaks.points.at(previous);
        const Chord chord(q, p);
        // Every peak that is a number moves previous forward, even when its span is too short.
        // Example: minIndexSpan 5, previous 2 and i 7 give a span of 5, which is not above 5, so
        // nothing is recorded and previous becomes 7.
        if (i - previous > minIndexSpan) {
            // The reference stays at the slope that opened the current record, so a slow drift is
            // measured against that slope and not against the last chord.
            if (records == 0 || std::fabs(chord.k - reference) >= maxSlopeChange) {
                // Counted in 64 bits. The loop stops at the first record that would overrun: a
                // capacity of 20 holds 2 records.
                if (std::int64_t(records + 1) * kRecordFloats > capacity)
                    break;
                float* r = segments + std::int64_t(records) * kRecordFloats;
                r[0] = float(previous);
                r[1] = q.y;
                r[2] = q.x;
                r[3] = float(i);
                r[4] = p.y;
                r[5] = p.x;
                r[6] = chord.k;
                r[7] = chord.b;
                reference = chord.k;
                ++records;
            } else {
                float* r = segments + std::int64_t(records - 1) * kRecordFloats;
                r[3] = float(i);
                r[4] = p.y;
                r[5] = p.x;
                r[6] = chord.k;
                r[7] = chord.b;
            }
        }
        previous = i;
    }
    return records;
}

void RoughnessAnalysis::approximate(const float* segments, int records)
{
    const int size = approximation.size();
    // Everything outside the drawn records stays NaN.
    nanFrom(approximation, 0, size);
    auto lineAt = [this](int idx, float k, float b) { return k * approximation.points.at(idx).x + b; };
    for (int r = 0; r < records; ++r) {
        const float* rec = segments + std::int64_t(r) * kRecordFloats;
        const int start = int(rec[0]);
        const int end = int(rec[3]);
        const float k = rec[6];
        const float b = rec[7];
        if (r + 1 < records) {
            const float* next = rec + kRecordFloats;
            const int nextStart = int(next[0]);
            const float nk = next[6];
            const float nb = next[7];
            // A gap of more than one point between records with different slopes is bridged.
            // Example: k = 1, b = 0 and nk = -1, nb = 10 meet at x = (10 - 0) / (1 + 1) = 5.
            if (nextStart > end + 1 && k != nk) {
                // Each line runs on to where the two meet, within the approximation.
                const float meet = (nb - b) / (k - nk);
                int idx = end;
                for (; idx < size && approximation.points.at(idx).x < meet; ++idx)
                    setY(approximation, idx, lineAt(idx, k, b));
                // The last point drawn by the current line is also written into peaks.
                if (idx - 1 >= 0 && idx - 1 < size && idx - 1 < peaks.size())
                    setY(peaks, idx - 1, lineAt(idx - 1, k, b));
                for (; idx < nextStart && idx < size; ++idx)
                    setY(approximation, idx, lineAt(idx, nk, nb));
            }
        }
        // Each record's own line covers its start index up to, but not including, its end index.
        for (int idx = start; idx < end && idx < size; ++idx)
            setY(approximation, idx, lineAt(idx, k, b));
    }
}

} // namespace

void KVProfile::addLineSegments(KVProfile& out, int blockSize, int /*unused*/)
{
    const int count = points.size();
    const int n = blockSize;
    const int blocks = wholeBlocks(count, n, out.size());
    if (blocks == 0)
        return;
    for (int j = 0; j < blocks; ++j) {
        const int s = j * n;
        // The last block of an exact multiple closes at its own last point.
        const int e = std::min(s + n, count - 1);
        const Chord chord(points.at(s), points.at(e));
        for (int i = s; i < s + n; ++i) {
            const float x = points.at(i).x;
            out.points[i] = KVPointXY(x, chord.at(x));
        }
    }
}

void KVProfile::addParallelLine(KVProfile& out, int blockSize, int /*unused*/, float slope)
{
    const int count = points.size();
    const int n = blockSize;
    const int blocks = wholeBlocks(count, n, out.size());
    if (blocks == 0)
        return;
    for (int j = 0; j < blocks; ++j) {
        // The line passes through the block's middle point: with n 4 this is index 2 for block 0
        // and index 6 for block 1.
        const int mid = int((std::int64_t(2 * j + 1) * n) / 2);
        const KVPointXY& m = points.at(mid);
        const float b = m.y - slope * m.x;
        for (int i = j * n; i < j * n + n; ++i) {
            const float x = points.at(i).x;
            out.points[i] = KVPointXY(x, slope * x + b);
        }
    }
}

void KVProfile::calcDistance(KVProfile& other, KVProfile& out, int blockSize, int /*unused*/, bool trimOut)
{
    const int n = blockSize;
    if (points.isEmpty() || other.isEmpty() || n < 1)
        return;
    const int common = std::min(points.size(), other.size());
    if (out.size() < common)
        return;
    // Only y is written; out keeps its own x values.
    for (int i = 0; i < common; ++i) {
        const float d = points.at(i).y - other.points.at(i).y;
        out.points[i].y = d;
    }
    // Each whole block is replaced by the magnitude of its summed differences, and points past the
    // last whole block keep their raw difference. Example: n 2 and differences 1, -3, 2 give 2, 2,
    // 2.
    const int blocks = common / n;
    for (int j = 0; j < blocks; ++j) {
        float sum = 0.0f;
        for (int i = j * n; i < j * n + n; ++i)
            sum += out.points.at(i).y;
        const float magnitude = std::fabs(sum);
        for (int i = j * n; i < j * n + n; ++i)
            out.points[i].y = magnitude;
    }
    if (trimOut && out.size() > common)
        out.points.erase(out.points.begin() + common, out.points.end());
}

void KVProfile::addLineSegmentsWithMMWindow(KVProfile& meanDev, KVProfile& deviation, KVProfile& roughMask,
                                            KVProfile& roughMaskShifted, KVProfile& deviationShifted,
                                            KVProfile& peaks, KVProfile& approximation, float* segments,
                                            int segmentsCapacity, float windowLength, float /*unused*/,
                                            float minMean, bool skipShifted, int minIndexSpan,
                                            float maxSlopeChange)
{
    const int n = points.size();
    // A NaN window length fails this test, as does a profile under 20 points.
    if (n < 20 || !(windowLength > 0.0f))
        return;
    const KVProfile* outputs[] = { &meanDev, &deviation, &roughMask, &roughMaskShifted,
                                   &deviationShifted, &peaks, &approximation };
    // Every output must hold a value for each point, and this is checked before any is written.
    for (const KVProfile* o : outputs)
        if (o->size() < n)
            return;
    calcRange();

    RoughnessAnalysis analysis(*this, meanDev, deviation, roughMask, roughMaskShifted, deviationShifted, peaks,
                               approximation, windowLength, minMean);
    analysis.windowPass();
    if (!skipShifted)
        analysis.shiftedPass();
    // A null segment buffer gives zero records, so the approximation ends up all NaN.
    const int records = analysis.segmentsFromPeaks(segments, segmentsCapacity, minIndexSpan, maxSlopeChange);
    analysis.approximate(segments, records);
}

} // namespace KVMath
