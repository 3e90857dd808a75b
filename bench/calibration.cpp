// Speed of the column-map table builders on a 1000-frame, 648-column sweep of a line
// broken into 20-column segments every 40 columns, its row rising 12 raw units a
// frame. References: a plain pass that fills a 648 × 16384 map with 32768, writes
// each non-zero raw value into its cell and reads the map back.

#include "calibration/KVColumnMaps.h"
#include "calibration/KVSegmentTables.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace KVMath;

namespace {

constexpr int kColumns = 648;
constexpr int kFrames = 1000;
constexpr int kCells = 16384;

struct Sweep
{
    // Column-major storage: each column's 1000 frames lie next to each other, and columns[c]
    // points at them. Every position stays 0.0.
    std::vector<unsigned short> data = std::vector<unsigned short>(kColumns * kFrames, 0);
    std::array<unsigned short*, kColumns> columns{};
    std::vector<double> positions = std::vector<double>(kFrames, 0.0);

    Sweep()
    {
        for (int c = 0; c < kColumns; ++c)
            columns[c] = data.data() + c * kFrames;
        // Segment j covers columns 40j+4 to 40j+23, which hold 100 + 12f at frame f. For example,
        // frame 10 writes 220 into columns 4–23, 44–63, and so on up to 604–623. Columns 0–3, the
        // gaps between segments and columns 624–647 stay 0.
        for (int f = 0; f < kFrames; ++f)
            for (int j = 0; j < 16; ++j)
                for (int c = 40 * j + 4; c < 40 * j + 24; ++c)
                    columns[c][f] = static_cast<unsigned short>(100 + 12 * f);
    }
};

struct Map
{
    // 648 × 16384 unsigned shorts, about 21 MB. new[] leaves them uninitialised, so plainPass
    // fills them before it writes.
    std::unique_ptr<unsigned short[]> cells{new unsigned short[size_t(kColumns) * kCells]};
    std::array<unsigned short*, kColumns> columns{};
    Map()
    {
        for (int c = 0; c < kColumns; ++c)
            columns[c] = cells.get() + size_t(c) * kCells;
    }
};

long long plainPass(unsigned short** frames, Map& map)
{
    // The full fill clears whatever an earlier iteration wrote, because the map is reused.
    for (int c = 0; c < kColumns; ++c)
        std::fill(map.columns[c], map.columns[c] + kCells, 32768);
    for (int f = 0; f < kFrames; ++f)
        for (int c = 0; c < kColumns; ++c) {
            const unsigned short v = frames[c][f];
            // A raw value indexes its cell directly. This stays below kCells because the sweep's
            // largest value is 100 + 12 × 999 = 12088. Zero values are skipped, so their cells
            // keep 32768.
            if (v != 0)
                map.columns[c][v] = static_cast<unsigned short>(f);
        }
    // Reading every cell and returning the sum keeps the writes from being optimised away.
    long long sum = 0;
    for (int c = 0; c < kColumns; ++c)
        for (int v = 0; v < kCells; ++v)
            sum += map.columns[c][v];
    return sum;
}

void BM_PlainPass(benchmark::State& state)
{
    Sweep sweep;
    Map map;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainPass(sweep.columns.data(), map));
}

void BM_Pxl2Z(benchmark::State& state)
{
    Sweep sweep;
    Map map;
    for (auto _ : state) {
        convert_Pxl2Z(sweep.columns.data(), sweep.positions.data(), 100.0f, 100.0f, 1000, 0, 0, 0,
                      map.columns.data());
        // Reading one cell keeps the call's output observed. The map is not refilled between
        // iterations here.
        benchmark::DoNotOptimize(map.cells[12345]);
    }
}

void BM_TwoPlainPassesFreshMaps(benchmark::State& state)
{
    Sweep sweep;
    for (auto _ : state) {
        // Both maps are made and freed inside the loop, so each iteration's time includes
        // allocating two 21 MB maps.
        Map a;
        benchmark::DoNotOptimize(plainPass(sweep.columns.data(), a));
        Map b;
        benchmark::DoNotOptimize(plainPass(sweep.columns.data(), b));
    }
}

void BM_CalcXandZ(benchmark::State& state)
{
    Sweep sweep;
    std::vector<unsigned short> centreData(kColumns * kFrames);
    std::array<unsigned short*, kColumns> centres{};
    for (int c = 0; c < kColumns; ++c)
        centres[c] = centreData.data() + c * kFrames;
    // 1024 entries per column, 648 columns.
    std::vector<unsigned short> table(1024 * kColumns);
    for (auto _ : state) {
        // Reset every iteration before they are passed by address.
        int left = -1, right = -1;
        const bool ok = calc_XandZ(sweep.columns.data(), sweep.positions.data(), 100.0f, 100.0f, 0.0f, 100.0f,
                                   4000.0f, 999, 0, 0, 0, &left, &right, table.data(), centres.data(), nullptr,
                                   false, false);
        // A failing call marks the benchmark as errored.
        if (!ok)
            state.SkipWithError("calc_XandZ failed on the sweep");
        benchmark::DoNotOptimize(table[1000]);
    }
}

} // namespace

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pxl2Z)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPlainPassesFreshMaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcXandZ)->Unit(benchmark::kMillisecond);

// The default console reporter is used, so this program prints no ratios.
BENCHMARK_MAIN();
