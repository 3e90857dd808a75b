// Speed of the neighbour density filters on a scan of 1000 profiles of 1000
// points (1,000,000 points, 0.5 % of them noise above the surface), each against
// one pass that only assigns every point to its grid cell:
//   cubicFilter2 (cubes)        vs  the assigning pass    goal <= 10x
//   sphericalFilter2            vs  the assigning pass    goal <= 10x
// Each filter runs on a fresh copy of the scan, made outside the timing. The
// ratios are printed after the table, from the medians when the run has
// repetitions (e.g. --benchmark_repetitions=7).
//
// For reference, a floor: grouping the points by cell once in its plainest form,
// with no cell rule at all. Every point's index is bucketed by its cube cell in
// fresh memory (a counting sort), each cell's points are read back once, and the
// flagged points are dropped from the list. The filters are also given over it.

#include "core/KVPointCloud.h"
#include "core/KVPointRemoval.h"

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

void BM_BucketFloor(benchmark::State& state)
{
    const KVPointCloud<KVPointXYZ>& c = scan();
    const size_t n = size_t(c.size());
    const float inv = 1.0f / cellSize;
    const uint32_t nx = uint32_t((c.maxX - c.minX) * inv) + 1;
    const uint32_t ny = uint32_t((c.maxY - c.minY) * inv) + 1;
    const uint32_t nz = uint32_t((c.maxZ - c.minZ) * inv) + 1;
    const size_t cells = size_t(nx) * ny * nz;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = freshCopy();
        state.ResumeTiming();
        std::unique_ptr<uint32_t[]> keys(new uint32_t[n]);
        std::vector<uint32_t> begin(cells + 1, 0);
        size_t p = 0;
        for (const KVPointXYZ& pt : c.points) {
            const uint32_t i = uint32_t((pt.x - c.minX) * inv);
            const uint32_t j = uint32_t((pt.y - c.minY) * inv);
            const uint32_t k = uint32_t((pt.z - c.minZ) * inv);
            keys[p] = (i * ny + j) * nz + k;
            ++begin[keys[p] + 1];
            ++p;
        }
        for (size_t k = 1; k <= cells; ++k)
            begin[k] += begin[k - 1];
        std::unique_ptr<int32_t[]> order(new int32_t[n]);
        for (p = 0; p < n; ++p)
            order[begin[keys[p]]++] = int32_t(p);
        float sum = 0.0f;
        std::vector<char> flagged(n, 0);
        for (p = 0; p < n; ++p) {
            const KVPointXYZ& pt = c.points.at(order[p]);
            sum += pt.x + pt.y + pt.z;
            flagged[size_t(order[p])] = (order[p] % 200 == 0) ? 1 : 0;
        }
        KVMath::detail::removeFlagged(target->points, flagged);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BucketFloor)->Unit(benchmark::kMillisecond);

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
        { "floor / assign", "BM_BucketFloor", "BM_AssignCells", 0.0 },
        { "cubicFilter2 / floor", "BM_CubicFilter2", "BM_BucketFloor", 0.0 },
        { "sphericalFilter2 / floor", "BM_SphericalFilter2", "BM_BucketFloor", 0.0 },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
