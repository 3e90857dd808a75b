// Speed of the neighbour density filters on a scan of 1000 profiles of 1000
// points (1,000,000 points, 0.5 % of them noise above the surface), each against
// one pass that only assigns every point to its grid cell:
//   cubicFilter2 (cubes)        vs  the assigning pass    goal <= 10x
//   sphericalFilter2            vs  the assigning pass    goal <= 10x
// Each filter runs on a fresh copy of the scan, made outside the timing. The
// ratios are printed after the table, from the medians when the run has
// repetitions (e.g. --benchmark_repetitions=7).

#include "core/KVPointCloud.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using KVMath::KVPointCloud;
using KVMath::KVPointXYZ;

namespace {

constexpr int profileCount = 1000;
constexpr int pointsPerProfile = 1000;
constexpr float cellSize = 2.0f;
constexpr float maxNeighbourDist = 0.6f;
constexpr int minPoints = 3;

// Profiles 0.5 apart in z, points 0.1 apart in x, a gently curved surface with a
// little noise, and every 200th point lifted well off it.
const KVPointCloud<KVPointXYZ>& scan()
{
    static KVPointCloud<KVPointXYZ> cloud = [] {
        KVPointCloud<KVPointXYZ> c;
        c.points.reserve(profileCount * pointsPerProfile);
        quint32 noise = 12345;
        for (int line = 0; line < profileCount; ++line) {
            const float z = float(line) * 0.5f;
            for (int i = 0; i < pointsPerProfile; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const float x = float(i) * 0.1f;
                float y = 10.0f + 2.0f * std::sin(x * 0.05f) + std::cos(z * 0.02f) + float(noise >> 24) * 1e-3f;
                if ((line * pointsPerProfile + i) % 200 == 0)
                    y += 5.0f + float(noise >> 28);
                c += KVPointXYZ(x, y, z);
            }
        }
        c.calcRange();
        return c;
    }();
    return cloud;
}

// A private copy of the scan whose points the filter may change in place; made
// and freed outside the timing.
std::unique_ptr<KVPointCloud<KVPointXYZ>> freshCopy()
{
    auto target = std::make_unique<KVPointCloud<KVPointXYZ>>();
    *target = scan();
    target->points.detach();
    return target;
}

void BM_AssignCells(benchmark::State& state)
{
    const KVPointCloud<KVPointXYZ>& c = scan();
    std::vector<uint64_t> keys(size_t(c.size()));
    const float inv = 1.0f / cellSize;
    const uint64_t ny = uint64_t((c.maxY - c.minY) * inv) + 1;
    const uint64_t nz = uint64_t((c.maxZ - c.minZ) * inv) + 1;
    for (auto _ : state) {
        size_t n = 0;
        for (const KVPointXYZ& p : c.points) {
            const uint64_t i = uint64_t((p.x - c.minX) * inv);
            const uint64_t j = uint64_t((p.y - c.minY) * inv);
            const uint64_t k = uint64_t((p.z - c.minZ) * inv);
            keys[n++] = (i * ny + j) * nz + k;
        }
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AssignCells)->Unit(benchmark::kMillisecond);

void BM_CubicFilter2(benchmark::State& state)
{
    int removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = freshCopy();
        state.ResumeTiming();
        removed = c->cubicFilter2(cellSize, maxNeighbourDist, minPoints, false);
        benchmark::DoNotOptimize(removed);
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["removed"] = removed;
}
BENCHMARK(BM_CubicFilter2)->Unit(benchmark::kMillisecond);

void BM_SphericalFilter2(benchmark::State& state)
{
    int removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = freshCopy();
        state.ResumeTiming();
        removed = c->sphericalFilter2(cellSize, maxNeighbourDist, minPoints);
        benchmark::DoNotOptimize(removed);
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["removed"] = removed;
}
BENCHMARK(BM_SphericalFilter2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({
        { "cubicFilter2 / assign", "BM_CubicFilter2", "BM_AssignCells", 10.0 },
        { "sphericalFilter2 / assign", "BM_SphericalFilter2", "BM_AssignCells", 10.0 },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
