/*
 * Builds column maps from calibration frame sets. convert_Pxl2Z draws each frame's line across the
 * columns at that frame's scaled Z. convert_Pxl2X draws the features of each frame outward from
 * the central track, with X changing by one pitch per feature. Both start from maps set to
 * kNoValue, write cells indexed by raw row value, and finish by interpolating each column between
 * its drawn cells with fillColumnGaps. In the Z map a later frame overwrites an earlier one at the
 * same cell. ZLines keeps that result while drawing one column at a time, which requires the
 * columns to be drawn in ascending order.
 */
#include "KVColumnMaps.h"

#include "KVColumnMapStore.h"
#include "KVFrameSetCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KVMath {

using namespace calibration;

namespace calibration {

void fillColumnGaps(unsigned short* column, int cells)
{
    // Four kNoValue cells side by side. All four are equal, so the test does not depend on byte
    // order.
    constexpr uint64_t kEmptyWord = 0x8000800080008000ull;
    // i and a hold the index and the signed value of the last valued cell; i stays −1 until one is
    // seen.
    int i = -1;
    int a = 0;
    for (int j = 0; j < cells; ++j) {
        // Most cells of a map are empty: skip them four at a time.
        uint64_t word;
        while (j + 4 <= cells && (std::memcpy(&word, column + j, sizeof word), word == kEmptyWord))
            j += 4;
        if (j >= cells)
            break;
        if (column[j] == kNoValue)
            continue;
        const int b = static_cast<short>(column[j]);
        // Neighbouring cells need nothing between them; the end cell is written again
        // because the float expression need not return b exactly.
        if (i >= 0 && j > i + 1) {
            const float span = static_cast<float>(j - i);
            const float diff = static_cast<float>(b - a);
            for (int t = i + 1; t <= j; ++t) {
                // Example: a = 100 at i = 10 and b = 200 at j = 14 fill cells 11-14 with 125, 150,
                // 175 and 200. Negative results go back through int to their 16-bit pattern.
                const float v = static_cast<float>(a) + static_cast<float>(t - i) * diff / span;
                column[t] = static_cast<unsigned short>(static_cast<int>(v));
            }
        }
        i = j;
        a = b;
    }
}

} // namespace calibration

namespace {

void fillMap(unsigned short** map)
{
    // Resets every cell of every column to kNoValue.
    for (int c = 0; c < kColumns; ++c)
        std::fill(map[c], map[c] + kMapCells, kNoValue);
}

void gapFillMap(unsigned short** map)
{
    for (int c = 0; c < kColumns; ++c)
        fillColumnGaps(map[c], kMapCells);
}

struct Feature
{
    // The column where a frame has a value, with that non-zero raw row value.
    int column;
    int raw;
};

// The lines of all frames, drawn column by column: every frame's cells of one
// column are written before the next column is touched, so the writes stay
// inside one column's cells instead of striding across the whole map. Frames keep
// their order within a column and a frame writes one value, so every cell ends
// as in a frame-by-frame drawing.
class ZLines
{
public:
    void addFrame(const std::vector<Feature>& line, unsigned short value)
    {
        // A frame with one column has no direction to draw or extend along.
        if (line.size() < 2)
            return;
        Frame fr;
        fr.value = value;
        fr.begin = static_cast<int>(features_.size());
        fr.count = static_cast<int>(line.size());
        // All frames' features share one vector; begin and count locate each frame's slice of it.
        features_.insert(features_.end(), line.begin(), line.end());
        const int c1 = line[0].column, r1 = line[0].raw;
        const int c2 = line[1].column, r2 = line[1].raw;
        // Integer intercept at column 0 of the line through the first two features. Example: (10,
        // 100) and (20, 200) give (100·20 − 200·10)/10 = 0, with slope 10.
        fr.leftOffset = (r1 * c2 - r2 * c1) / (c2 - c1);
        fr.leftSlope = static_cast<float>(r2 - r1) / static_cast<float>(c2 - c1);
        const Feature& a = line[line.size() - 2];
        const Feature& b = line.back();
        // The slope of the last segment carries the line on to the right of the last feature.
        fr.rightSlope = static_cast<float>(b.raw - a.raw) / static_cast<float>(b.column - a.column);
        frames_.push_back(fr);
    }

    void drawColumn(int c, unsigned short* cells)
    {
        // Calls must come with ascending c, because each frame's cursor only moves forward. Frames
        // are visited in the order they were added, so a later frame overwrites an earlier one.
        for (Frame& fr : frames_) {
            const Feature* f = features_.data() + fr.begin;
            const int last = fr.count - 1;
            if (c < f[0].column) {
                // Left of the first feature the line is extrapolated. With the example above,
                // column 5 gets raw row 0 + 5·10 = 50.
                const int raw = static_cast<int>(static_cast<float>(c) * fr.leftSlope) + fr.leftOffset;
                if (raw >= 1 && raw <= kMapCells - 1)
                    cells[raw] = fr.value;
                continue;
            }
            // Segment s joins features s and s + 1; the cursor is the first segment
            // that reaches column c.
            while (fr.cursor < last - 1 && f[fr.cursor + 1].column < c)
                ++fr.cursor;
            // At a feature's own column, both segments that meet there write the same frame value.
            for (int s = fr.cursor; s < last && f[s].column <= c; ++s) {
                if (f[s + 1].column < c)
                    continue;
                const double slope = static_cast<double>(f[s + 1].raw - f[s].raw) / (f[s + 1].column - f[s].column);
                const int raw = static_cast<int>((c - f[s].column) * slope) + f[s].raw;
                // Points on segments stay within rows 1…kImageRaw − 1, while the extrapolated ends
                // may reach kMapCells − 1.
                if (raw >= 1 && raw <= kImageRaw - 1)
                    cells[raw] = fr.value;
            }
            // At the last feature's own column, the segment and the extension both write that
            // feature's row.
            if (c >= f[last].column) {
                const int raw = static_cast<int>(static_cast<float>(c - f[last].column) * fr.rightSlope) + f[last].raw;
                if (raw >= 1 && raw <= kMapCells - 1)
                    cells[raw] = fr.value;
            }
        }
    }

private:
    struct Frame
    {
        // value is the frame's scaled Z. cursor persists between drawColumn calls so a frame's
        // earlier segments are not searched again.
        unsigned short value;
        int begin, count;
        int cursor = 0;
        int leftOffset;
        float leftSlope, rightSlope;
    };
    std::vector<Feature> features_;
    std::vector<Frame> frames_;
};

// The scaled X of a thousandths value, or false when it is not a number in range.
bool scaledX(float x, float xRange, float offset, int& out)
{
    // Example: x = 500 thousandths with xRange 10 gives 500·16384/10000 = 819.2, truncated to 819
    // when the offset is 0.
    const float v = x * 16384.0f / (xRange * 1000.0f) + offset;
    return truncToInt(static_cast<double>(v), out);
}

void drawRightward(const std::vector<Feature>& features, float pitch, float xRange, unsigned short** map)
{
    // features must run left to right in distinct columns. X is 0 at the first feature and rises
    // by pitch per segment; with a single feature nothing is drawn.
    if (features.empty())
        return;
    float X = 0.0f;
    int c0 = features[0].column, r0 = features[0].raw;
    for (size_t n = 1; n < features.size(); ++n) {
        const int c = features[n].column, r = features[n].raw;
        // dX spreads one pitch over the segment's columns, so column c0 + k gets X + k·dX.
        const float dX = pitch / static_cast<float>(c - c0);
        const float s = static_cast<float>(r - r0) / static_cast<float>(c - c0);
        for (int k = 0; k <= c - c0; ++k) {
            const int raw = static_cast<int>(static_cast<float>(k) * s) + r0;
            int val;
            if (!scaledX(static_cast<float>(k) * dX + X, xRange, 0.0f, val))
                continue;
            // Only scaled X from 1 to 32767 is written; X = 0 and negative results are left out
            // here.
            if (raw >= 1 && raw <= kImageRaw - 1 && static_cast<short>(val) > 0)
                map[c0 + k][raw] = static_cast<unsigned short>(val);
        }
        const float X0 = X;
        X += pitch;
        // After the last segment, the same segment is drawn again from its start c0 with the same
        // slope and X rate out to column 647. On this extension, cells may reach row kMapCells −
        // 1.
        if (n + 1 == features.size()) {
            for (int k = 0; k <= kColumns - 1 - c0; ++k) {
                const int raw = static_cast<int>(static_cast<float>(k) * s) + r0;
                int val;
                if (!scaledX(static_cast<float>(k) * dX + X0, xRange, 0.0f, val))
                    continue;
                const unsigned short u = static_cast<unsigned short>(val);
                if (raw >= 1 && raw <= kMapCells - 1 && u >= 1 && u <= 32767)
                    map[c0 + k][raw] = u;
            }
        } else {
            c0 = c;
            r0 = r;
        }
    }
}

void drawLeftward(const std::vector<Feature>& features, float pitch, float xRange, unsigned short** map)
{
    // features must run right to left. X falls by pitch per segment, and each cell stores 65535
    // plus its scaled X.
    if (features.empty())
        return;
    float X = 0.0f;
    int c0 = features[0].column, r0 = features[0].raw;
    for (size_t n = 1; n < features.size(); ++n) {
        const int c = features[n].column, r = features[n].raw;
        // c0 − c is the positive column distance, so dX is negative.
        const float dX = -pitch / static_cast<float>(c0 - c);
        const float s = static_cast<float>(r - r0) / static_cast<float>(c - c0);
        const int kEnd = n + 1 == features.size() ? c0 : c0 - c;
        // The last pair is drawn on to column 0; its first c0 − c + 1 cells are
        // the same as those of the plain segment.
        for (int k = 0; k <= kEnd; ++k) {
            // Stepping k columns to the left moves the row by −k·s, where s is the segment's slope
            // per column.
            const int raw = r0 - static_cast<int>(static_cast<float>(k) * s);
            int val;
            // Example: X = −500 with xRange 10 stores trunc(65535 − 819.2) = 64715.
            if (!scaledX(static_cast<float>(k) * dX + X, xRange, 65535.0f, val))
                continue;
            if (raw >= 1 && raw <= kImageRaw - 1)
                map[c0 - k][raw] = static_cast<unsigned short>(val);
        }
        X -= pitch;
        c0 = c;
        r0 = r;
    }
}

} // namespace

bool convert_Pxl2Z(unsigned short** frames, double* positions, float zRange, float step, unsigned short endFrame,
                   unsigned short startFrame, unsigned short rightMargin, unsigned short leftMargin,
                   unsigned short** zMap)
{
    // Equal first two positions mean the positions carry no Z, so Z falls back to f·step/1000,
    // computed in float.
    const bool usePositions = positions[1] - positions[0] != 0;
    const int end = std::min<int>(endFrame, kFrames);
    const int lastColumn = kColumns - 1 - rightMargin;
    ZLines lines;
    std::vector<Feature> line;
    line.reserve(kColumns);
    for (int f = startFrame; f < end; ++f) {
        double z;
        if (usePositions) {
            z = positions[f];
        } else {
            const float zf = static_cast<float>(f) * step / 1000.0f;
            z = zf;
        }
        int value;
        // Example: Z = 12.5 with zRange 50 gives 4096. A frame whose scaled Z is NaN or outside
        // the int range is dropped.
        if (!truncToInt(std::trunc(z * 16384.0 / static_cast<double>(zRange)), value))
            continue;
        line.clear();
        // Columns outside the margins and zero (no line) values are left out of the frame's line.
        for (int c = leftMargin; c <= lastColumn; ++c) {
            const int r = frames[c][f];
            if (r != 0)
                line.push_back({c, r});
        }
        lines.addFrame(line, static_cast<unsigned short>(value));
    }
    // Each column is cleared, drawn and gap-filled before the next, in the ascending order ZLines
    // needs.
    for (int c = 0; c < kColumns; ++c) {
        std::fill(zMap[c], zMap[c] + kMapCells, kNoValue);
        lines.drawColumn(c, zMap[c]);
        fillColumnGaps(zMap[c], kMapCells);
    }
    return true;
}

bool convert_Pxl2X(unsigned short** features, float pitch, float xRange, int* left, int* right,
                   unsigned short** xMap)
{
    // The map is cleared first, so a false result leaves every cell kNoValue.
    fillMap(xMap);
    auto invalid = [&] { return *left < 1 || *right > 647 || *right <= *left; };
    if (invalid()) {
        // The search overwrites *left and *right even when it then fails.
        checkFrameSetCoverage(features, left, right);
        if (invalid())
            return false;
    }
    std::vector<Feature> row;
    row.reserve(kColumns);
    for (int f = 0; f < kFrames; ++f) {
        row.clear();
        // The rightward pass collects features from *left to the right edge, and the leftward pass
        // from *right down to column 0, so both start at the central track. The leftward drawing
        // of a frame comes second and wins any cell the two passes share.
        for (int c = *left; c < kColumns; ++c) {
            if (features[c][f] != 0)
                row.push_back({c, features[c][f]});
        }
        drawRightward(row, pitch, xRange, xMap);
        row.clear();
        for (int c = *right; c >= 0; --c) {
            if (features[c][f] != 0)
                row.push_back({c, features[c][f]});
        }
        drawLeftward(row, pitch, xRange, xMap);
    }
    // Gaps are filled once, after all frames are drawn.
    gapFillMap(xMap);
    return true;
}

} // namespace KVMath
