/*
 * Builds calibration tables from frame sets held as one array per column indexed by frame.
 * detectSegmentCentres cleans each frame against the level of its outer columns and reduces each
 * run of nonzero columns to one value at its middle column. calc_XandZ checks those centres for
 * gaps, converts them to Z and X maps and samples every 32nd map row into a one-pixel table;
 * calc_Z samples every 16th row of a Z map of the raw frames. checkExposure measures how much of a
 * profile is covered.
 */
#include "KVSegmentTables.h"

#include "KVCalibrationLog.h"
#include "KVColumnMapStore.h"
#include "KVColumnMaps.h"
#include "KVFeatureFrames.h"

#include <algorithm>
#include <cmath>

namespace KVMath {

using namespace calibration;

namespace {

// Truncated mean of the nonzero values in columns 0–149 and 498 onward; 0 when all of them are
// zero.
int frameBaseLevel(unsigned short** frames, int f)
{
    long long sum = 0;
    int count = 0;
    auto take = [&](int c) {
        const int v = frames[c][f];
        if (v != 0) {
            sum += v;
            ++count;
        }
    };
    for (int c = 0; c < 150; ++c)
        take(c);
    for (int c = 498; c < kColumns; ++c)
        take(c);
    return count > 0 ? static_cast<int>(sum / count) : 0;
}

// The rounded mean of a run's values without its largest and its smallest value
// below 10000 (the first column of each); a run of two gives its second value.
int segmentCentreValue(unsigned short** frames, int f, int a, int b, int m)
{
    const int n = b - a;
    if (n == 2)
        return frames[m][f];
    // maxColumn is the first largest value, minColumn the first smallest under 10000 or -1 when
    // none is; runs here span three or more columns, so at least one value always remains.
    int maxColumn = a, minColumn = -1;
    for (int c = a; c < b; ++c) {
        const int v = frames[c][f];
        if (v > frames[maxColumn][f])
            maxColumn = c;
        if (v < 10000 && (minColumn < 0 || v < frames[minColumn][f]))
            minColumn = c;
    }
    long long sum = 0;
    int count = 0;
    for (int c = a; c < b; ++c) {
        if (c == maxColumn || c == minColumn)
            continue;
        sum += frames[c][f];
        ++count;
    }
    // Adding count / 2 rounds half up: 100, 110, 120, 130 keep 110 and 120, giving (1 + 230) / 2 =
    // 115.
    return static_cast<int>((count / 2 + sum) / count);
}

} // namespace

// With byPixelRow a value matches when value / 32 (integer division) equals y, so 3210 matches 100
// and a fractional y matches nothing; otherwise the truncated y must equal the value.
void calibration::dropExcludedFeatures(unsigned short** features, const KVProfile& exclusions, bool byPixelRow)
{
    for (const KVPointXY& p : exclusions.points) {
        int column;
        if (std::isnan(p.y) || !truncToInt(p.x, column) || column < 0 || column >= kColumns)
            continue;
        int row = 0;
        if (!byPixelRow && !truncToInt(p.y, row))
            continue;
        unsigned short* values = features[column];
        for (int f = 0; f < kFrames; ++f) {
            const int v = values[f];
            const bool hit = byPixelRow ? static_cast<float>(v / 32) == p.y : v == row;
            if (v != 0 && hit)
                values[f] = 0;
        }
    }
}

// An all-zero frame below 500 coming two or more frames after the previous one means data appeared
// and vanished: empty 0–9, filled 10–20, empty 21 gives 21 − 9 = 12 and false. lastEmpty starts at
// 0 even when frame 0 holds data.
bool calibration::featuresContinuous(unsigned short** features)
{
    int lastEmpty = 0;
    for (int f = 0; f <= 908; ++f) {
        bool empty = true;
        for (int c = 0; c < kColumns && empty; ++c)
            empty = features[c][f] == 0;
        if (!empty)
            continue;
        if (f - lastEmpty >= 2 && f < 500)
            return false;
        lastEmpty = f;
    }
    return true;
}

bool detectSegmentCentres(unsigned short** frames, unsigned short endFrame, unsigned short startFrame,
                          unsigned short rightMargin, unsigned short leftMargin, unsigned short** centres,
                          KVProfile* exclusions)
{
    for (int c = 0; c < kColumns; ++c)
        std::fill(centres[c], centres[c] + kFrames, 0);
    const int end = std::min<int>(endFrame, kFrames - 1);
    for (int f = startFrame; f <= end; ++f) {
        // The base is taken before clearing; values more than 180 from it are zeroed in the
        // caller's frames, which splits runs.
        const int base = frameBaseLevel(frames, f);
        for (int c = 0; c < kColumns; ++c) {
            const int v = frames[c][f];
            if (v != 0 && std::abs(v - base) > 180)
                frames[c][f] = 0;
        }
        int c = 0;
        while (c < kColumns) {
            if (frames[c][f] == 0) {
                ++c;
                continue;
            }
            const int a = c;
            while (c < kColumns && frames[c][f] != 0)
                ++c;
            const int b = c;
            // A run into the last column is cut by the image edge: the frame ends.
            if (b >= kColumns)
                break;
            if (b - a < 2)
                continue;
            // Upper middle for even runs: 4 columns from column 10 give 12; stored only strictly
            // inside the margins.
            const int m = a + (b - a + 1) / 2;
            if (leftMargin < m && m < kColumns - rightMargin)
                centres[m][f] = static_cast<unsigned short>(segmentCentreValue(frames, f, a, b, m));
        }
    }
    if (exclusions)
        dropExcludedFeatures(centres, *exclusions, true);
    return true;
}

bool calc_Z(unsigned short** frames, double* positions, float step, float zRange, unsigned short endFrame,
            unsigned short startFrame, unsigned short rightMargin, unsigned short leftMargin, unsigned short* zHalf)
{
    ColumnMapStore map;
    const bool ok = convert_Pxl2Z(frames, positions, zRange, step, endFrame, startFrame, rightMargin, leftMargin,
                                  map.columns());
    std::fill(zHalf, zHalf + kHalfRows * kColumns, kNoValue);
    unsigned short** m = map.columns();
    for (int k = 0; k < kHalfRows; ++k)
        for (int c = leftMargin; c <= kColumns - 1 - rightMargin; ++c)
            zHalf[k * kColumns + c] = m[c][16 * k];
    return ok;
}

bool calc_XandZ(unsigned short** frames, double* positions, float step, float zRange, float, float xRange,
                float pitch, unsigned short endFrame, unsigned short startFrame, unsigned short rightMargin,
                unsigned short leftMargin, int* left, int* right, unsigned short* table, unsigned short** centres,
                KVProfile* exclusions, bool, bool)
{
    // frames and centres change before any check, so also when false is returned; the Z
    // conversion's result is ignored.
    detectSegmentCentres(frames, endFrame, startFrame, rightMargin, leftMargin, centres, exclusions);
    if (!featuresContinuous(centres))
        return false;
    ColumnMapStore zStore, xStore;
    unsigned short** zMap = zStore.columns();
    unsigned short** xMap = xStore.columns();
    convert_Pxl2Z(centres, positions, zRange, step, endFrame, startFrame, rightMargin, leftMargin, zMap);
    if (!convert_Pxl2X(centres, pitch, xRange, left, right, xMap))
        return false;
    // Filled only after both checks: the Z half, then the X half, each from every 32nd map row.
    std::fill(table, table + kOnePixelCells, kNoValue);
    unsigned short* xHalf = table + kOnePixelHalfRows * kColumns;
    for (int k = 0; k < kOnePixelHalfRows; ++k) {
        for (int c = leftMargin; c <= kColumns - 1 - rightMargin; ++c) {
            table[k * kColumns + c] = zMap[c][32 * k];
            xHalf[k * kColumns + c] = xMap[c][32 * k];
        }
    }
    return true;
}

// Node x is the truncated middle index (run 3–6 gives 4), not a point's x. Nodes are appended, so
// a nonempty nodes gives true even without runs.
bool findProfileNodes(KVProfile profile, KVProfile& nodes)
{
    const int n = profile.size();
    if (n == 0)
        return false;
    int i = 0;
    while (i < n) {
        if (profile.points[i].y == 0) {
            ++i;
            continue;
        }
        const int first = i;
        KVProfile run;
        while (i < n && profile.points[i].y != 0)
            run.points.append(profile.points[i++]);
        const int last = i - 1;
        nodes.points.append(
            KVPointXY(static_cast<float>(static_cast<int>((first + last) * 0.5)), run.calcAverageY()));
    }
    return !nodes.points.isEmpty();
}

float checkExposure(KVProfile profile, int mode, int discount)
{
    // With discount 41, modes 2 and 3 turn a count of 450 into 450 / 600 = 0.75, and 600 or more
    // into 0.
    const float usable = static_cast<float>(641 - discount);
    if (mode == 2 || mode == 3) {
        profile.removePointsByYLevel(0, false);
        const int count = profile.size();
        if (count < 641 - discount) {
            qCDebug(lcCalibration) << count;
            return static_cast<float>(count) / usable;
        }
        return 0.0f;
    }
    if (mode == 0) {
        KVProfile nodes;
        if (!findProfileNodes(profile, nodes))
            return 0.0f;
        qCDebug(lcCalibration) << "nodes";
        qCDebug(lcCalibration) << nodes.size();
        float span = 0.0f;
        // The sum telescopes to last node x minus first: nodes at 10 and 460 give 450.
        for (int i = 1; i < nodes.size(); ++i)
            span += nodes.points[i].x - nodes.points[i - 1].x;
        return span / usable;
    }
    return 0.0f;
}

} // namespace KVMath
