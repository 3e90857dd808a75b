// The Z map against a frame-by-frame transcription of its drawing rules.

#include "CalibrationFixtures.h"

#include "calibration/KVColumnMaps.h"

#include <gtest/gtest.h>

using namespace KVMath;
using namespace CalibrationFixtures;

namespace {

// Rebuilds the Z map one frame at a time. Each frame gets one value, trunc(z·16384/zRange), where
// z is the frame's position, or frame·step/1000 when the first two positions are equal. Lines
// between that frame's consecutive nonzero features inside the margins are drawn into
// map[column][row] at that value. The outer columns are extended from the first two and the last
// two features. Finally, each column is filled linearly between its drawn cells, read as signed
// 16-bit values.
void referenceZMap(unsigned short** frames, const double* positions, float zRange, float step, int endFrame,
                   int startFrame, int rightMargin, int leftMargin, ColumnMap& out)
{
    unsigned short** map = out.get();
    std::fill(out.raw().begin(), out.raw().end(), kNoValue);
    const bool usePositions = positions[1] - positions[0] != 0;
    for (int f = startFrame; f < std::min(endFrame, kFrames); ++f) {
        const float zf = static_cast<float>(f) * step / 1000.0f;
        const double z = usePositions ? positions[f] : double(zf);
        // Example: frame 500, step 23, zRange 37, no positions. z = 11.5 and the value is
        // trunc(188416/37) = 5092.
        const unsigned short value = static_cast<unsigned short>(static_cast<int>(std::trunc(z * 16384.0 / zRange)));
        std::vector<std::pair<int, int>> seen;
        for (int c = leftMargin; c <= 647 - rightMargin; ++c) {
            const int r = frames[c][f];
            if (r == 0)
                continue;
            if (!seen.empty()) {
                const int c0 = seen.back().first, r0 = seen.back().second;
                const double slope = double(r - r0) / (c - c0);
                // Example: features at (10,100) and (20,200) have slope 10 and draw rows 100, 110,
                // …, 200 in columns 10-20. Inner lines keep only rows 1-15615.
                for (int k = 0; k <= c - c0; ++k) {
                    const int raw = int(k * slope) + r0;
                    if (raw >= 1 && raw <= 15615)
                        map[c0 + k][raw] = value;
                }
            }
            seen.emplace_back(c, r);
        }
        if (seen.size() < 2)
            continue;
        const int c1 = seen[0].first, r1 = seen[0].second, c2 = seen[1].first, r2 = seen[1].second;
        // Same features: b = (100·20 − 200·10)/10 = 0, so columns 0-9 get rows 0, 10, …, 90, and
        // row 0 is dropped by the ≥ 1 test. Extensions may reach row 16383.
        const int b = (r1 * c2 - r2 * c1) / (c2 - c1);
        const float sl = float(r2 - r1) / float(c2 - c1);
        for (int c = 0; c < c1; ++c) {
            const int raw = int(float(c) * sl) + b;
            if (raw >= 1 && raw <= 16383)
                map[c][raw] = value;
        }
        const int cA = seen[seen.size() - 2].first, rA = seen[seen.size() - 2].second;
        const int cB = seen.back().first, rB = seen.back().second;
        const float sr = float(rB - rA) / float(cB - cA);
        for (int k = 0; k <= 647 - cB; ++k) {
            const int raw = int(float(k) * sr) + rB;
            if (raw >= 1 && raw <= 16383)
                map[cB + k][raw] = value;
        }
    }
    for (int c = 0; c < kColumns; ++c) {
        int i = -1;
        for (int j = 0; j < kMapCells; ++j) {
            if (map[c][j] == kNoValue)
                continue;
            if (i >= 0) {
                const int a = short(map[c][i]), bb = short(map[c][j]);
                for (int t = i; t <= j; ++t)
                    map[c][t] = static_cast<unsigned short>(int(float(a) + float(t - i) * float(bb - a) / float(j - i)));
            }
            i = j;
        }
    }
}

} // namespace

TEST(KVColumnMapsReference, ZMapMatchesFrameByFrameDrawing)
{
    std::mt19937 rng(77);
    struct Case
    {
        int kind, end, start, rightMargin, leftMargin;
    };
    // Cases: the fixture's segmented sweep; random features with zero positions, so z comes from
    // the frame index; margins 13 and 27 with frames 100-799; and varying positions.
    for (const Case& k : {Case{0, 1000, 0, 0, 0}, Case{1, 1000, 0, 0, 0}, Case{1, 800, 100, 13, 27},
                          Case{2, 1000, 0, 5, 5}}) {
        FrameSet frames;
        std::vector<double> positions(kFrames, 0.0);
        if (k.kind == 0) {
            segmentedSweep(frames);
        } else {
            // A few features per frame at random columns and rows, steep lines included.
            for (int f = 0; f < kFrames; ++f) {
                // Up to 11 features per frame. A later one in the same column overwrites the
                // earlier one.
                const int n = int(rng() % 12);
                for (int i = 0; i < n; ++i)
                    frames.at(int(rng() % kColumns), f) = static_cast<unsigned short>(1 + rng() % 16000);
            }
            if (k.kind == 2)
                for (int f = 0; f < kFrames; ++f)
                    positions[f] = 0.01 * f + 0.5 * std::sin(f * 0.1);
        }
        ColumnMap expected, actual;
        referenceZMap(frames.get(), positions.data(), 37.0f, 23.0f, k.end, k.start, k.rightMargin, k.leftMargin,
                      expected);
        convert_Pxl2Z(frames.get(), positions.data(), 37.0f, 23.0f, k.end, k.start, k.rightMargin, k.leftMargin,
                      actual.get());
        EXPECT_TRUE(actual == expected) << "case kind " << k.kind;
    }
}
