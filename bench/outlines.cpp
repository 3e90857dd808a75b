// Speed of the outline of a scan and of the circle finder, each against a plain pass
// over the same data:
//   convertProfilesZ2Lines      vs  summing every point of the scan   goal <= 10x
//   findCircle                  vs  zero-filling its vote grid's size  goal <= 2x
// The ratios are printed after the table, from the medians when the run has
// repetitions (e.g. --benchmark_repetitions=5).

#include "templates/KVCirclePrimitive.h"
#include "templates/KVContours.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// 2000 profiles of 640 points; a block stands out (smaller z) over about a third.
const PointCloud& scan()
{
    static std::unique_ptr<PointCloud> cloud;
    if (!cloud) {
        cloud = std::make_unique<PointCloud>();
        for (int k = 0; k < 2000; ++k) {
            const float s = 0.1f * float(k);
            auto* p = new Profile3D;
            for (int i = 0; i < 640; ++i) {
                const float x = 0.1f * float(i) + 0.0001f * float(k);
                const bool raised = s >= 40 && s <= 160 && x >= 16 && x <= 48;
                p->append(new Vector3D(x, s, raised ? 5.0f : 20.0f));
            }
            cloud->append(static_cast<const Profile3D*>(p));
        }
    }
    return *cloud;
}

void BM_ScanSum(benchmark::State& state)
{
    const PointCloud& cloud = scan();
    for (auto _ : state) {
        double sum = 0;
        for (const Profile3D* p : *cloud.profiles())
            for (int i = 0; i < p->size(); ++i)
                sum += double(p->at(i)->x) + double(p->at(i)->y) + double(p->at(i)->z);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ScanSum)->Unit(benchmark::kMillisecond);

void BM_ScanOutline(benchmark::State& state)
{
    const PointCloud& cloud = scan();
    for (auto _ : state) {
        QList<LinePP> lines = KVMath::convertProfilesZ2Lines(cloud, 0.1, 10, 0.5, 0.3, 0.5, 1, 100000, 3, 2, 0,
                                                             nullptr, nullptr, nullptr, true);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ScanOutline)->Unit(benchmark::kMillisecond);

KVMath::KVProfile arc()
{
    KVMath::KVProfile p;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 2400; ++i) {
        const double a = (60 + 60.0 * i / 2399) * pi / 180;
        const double r = 460 + 0.02 * std::sin(i * 2.3999);
        p.points.append(KVMath::KVPointXY(float(r * std::cos(a)), float(r * std::sin(a))));
    }
    return p;
}

// The vote grid findCircle builds for the arc: its vertices' box widened by the
// largest radius, cells 0.5 wide.
size_t gridCells(const KVMath::KVProfile& p)
{
    float minX = p.points[0].x, maxX = minX, minY = p.points[0].y, maxY = minY;
    for (const KVMath::KVPointXY& q : p.points) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    const double nx = std::ceil((maxX - minX + 1000.0) / 0.5 + 1);
    const double ny = std::ceil((maxY - minY + 1000.0) / 0.5 + 1);
    return size_t(nx * ny);
}

void BM_VoteGridZeroFill(benchmark::State& state)
{
    const size_t cells = gridCells(arc());
    state.counters["cells"] = double(cells);
    for (auto _ : state) {
        std::vector<int32_t> grid(cells);
        benchmark::DoNotOptimize(grid.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VoteGridZeroFill)->Unit(benchmark::kMillisecond);

void BM_FindCircle(benchmark::State& state)
{
    KVMath::KVProfile p = arc();
    for (auto _ : state) {
        double x, y, r, e;
        const bool ok = findCircle(p, x, y, r, e, 2, 0.05, 0.5, 400, 500);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_FindCircle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({
        { "outline / sum", "BM_ScanOutline", "BM_ScanSum", 10.0 },
        { "findCircle / zero fill", "BM_FindCircle", "BM_VoteGridZeroFill", 2.0 },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
