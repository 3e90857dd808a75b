// Speed of the scan operations on a scan of 2000 profiles of 2000 points
// (4,000,000 points, z and x steps 0.1), each against a plain loop that does the
// least the same result needs:
//   cutting the cloud into a profile set   vs  appending its points to one profile  goal <= 2x
//   resampling the set onto a height grid  vs  one read of every member's points   goal <= 10x
//   the level histogram (about 1000 bins)  vs  counting bin indices in an array    goal <= 2x
//   windowed means, window 4               vs  the same block sums, plain arrays   goal <= 2x
//   seeds of one flat 1000 x 1000 region   vs  a plain flood fill appending the
//                                              same points                         goal <= 5x
// The ratios are printed after the table.

#include "core/KVLevelHistogram.h"
#include "core/KVMatrixCloud.h"
#include "core/KVMatrixWithHistos.h"
#include "core/KVProfileZ.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace KVMath;

namespace {

// Together these give 2000 x 2000 = 4,000,000 points, with x and z each running from 0 to 199.9 in
// steps of kStep.
constexpr int kProfiles = 2000;
constexpr int kPoints = 2000;
constexpr float kStep = 0.1f;
// Window side in grid cells for both windowed-mean benchmarks, so the plain loop averages up to
// kWindow x kWindow = 16 cells.
constexpr int kWindow = 4;
// Side of the square record grid used by the seed and flood fill benchmarks.
constexpr int kRegion = 1000;

// A gently curved surface with a few ridges.
float heightAt(int row, int column)
{
    // The last term adds 0, 0.5 or 1.0 by 250-column band and repeats every 750 columns: column
    // 300 gives (300 / 250) % 3 = 1, column 800 gives 3 % 3 = 0.
    return 5.0f * std::sin(0.003f * float(column)) + 2.0f * std::cos(0.002f * float(row))
           + 0.5f * float((column / 250) % 3);
}

KVPointCloud<KVPointXYZ>& scanCloud()
{
    // Built once on the first call, which comes inside a benchmark but before its timed loop, and
    // shared by every benchmark that needs the cloud, so the 4,000,000-point build is never timed.
    static KVPointCloud<KVPointXYZ> cloud = [] {
        KVPointCloud<KVPointXYZ> c;
        c.points.reserve(kProfiles * kPoints);
        for (int k = 0; k < kProfiles; ++k)
            for (int i = 0; i < kPoints; ++i)
                c += KVPointXYZ(float(i) * kStep, heightAt(k, i), float(k) * kStep);
        // calcRange runs once here, before histogramWidth and BM_CountBinsPlain read minY and
        // maxY.
        c.calcRange();
        return c;
    }();
    return cloud;
}

KVProfileZSet& scanSet()
{
    // The set is cut from the shared cloud at kStep once and reused by the grid and by
    // BM_ReadMembers, so neither of them times the cut.
    static KVProfileZSet set = [] {
        KVProfileZSet s;
        s.calcFromPointCloud(scanCloud(), kStep);
        s.calcRange();
        return s;
    }();
    return set;
}

KVMatrixCloud& scanGrid()
{
    // Held through a pointer made once, so the same grid serves both windowed-mean benchmarks for
    // the whole run.
    static KVMatrixCloud* grid = [] {
        auto* m = new KVMatrixCloud();
        scanSet().toMatrixCloud(*m, 1.0f, kNaN);
        return m;
    }();
    return *grid;
}

void BM_SetFromCloud(benchmark::State& state)
{
    KVPointCloud<KVPointXYZ>& cloud = scanCloud();
    // One set is reused by every iteration, so each cut replaces the last run's members; the
    // counter reports the size after the final run.
    KVProfileZSet set;
    for (auto _ : state)
        benchmark::DoNotOptimize(set.calcFromPointCloud(cloud, kStep));
    state.counters["members"] = set.size();
}
BENCHMARK(BM_SetFromCloud)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AppendToOneProfile(benchmark::State& state)
{
    KVPointCloud<KVPointXYZ>& cloud = scanCloud();
    // The plain counterpart keeps only x and y of each point, appended to a single profile reused
    // across runs.
    KVProfile profile;
    for (auto _ : state) {
        profile.points.clear(); // freeing the last run's points, as the set does
        for (const KVPointXYZ& p : cloud.points)
            profile += KVPointXY(p.x, p.y);
        benchmark::DoNotOptimize(profile.size());
    }
}
BENCHMARK(BM_AppendToOneProfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ToMatrixCloud(benchmark::State& state)
{
    KVProfileZSet& set = scanSet();
    KVMatrixCloud matrix;
    for (auto _ : state)
        benchmark::DoNotOptimize(set.toMatrixCloud(matrix, 1.0f, kNaN));
    // nx * ny of the last resampled matrix, with the product taken in double.
    state.counters["cells"] = double(matrix.nx) * matrix.ny;
}
BENCHMARK(BM_ToMatrixCloud)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadMembers(benchmark::State& state)
{
    const KVProfileZSet& set = scanSet();
    for (auto _ : state) {
        // The x and y of every point are summed, and the sum goes to DoNotOptimize, so the
        // compiler cannot drop the reads.
        float sum = 0.0f;
        for (const KVProfileZ& member : set.profiles)
            for (const KVPointXY& p : member.points)
                sum += p.x + p.y;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadMembers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

float histogramWidth()
{
    const KVPointCloud<KVPointXYZ>& cloud = scanCloud();
    // Dividing the range by 1000 gives about 1000 bins; both histogram benchmarks use this same
    // width, so their bin counts match.
    return (cloud.maxY - cloud.minY) / 1000.0f;
}

void BM_LevelHistogram(benchmark::State& state)
{
    KVPointCloud<KVPointXYZ>& cloud = scanCloud();
    const float width = histogramWidth();
    KVLevelHistogram<KVPointXYZ> h;
    for (auto _ : state)
        benchmark::DoNotOptimize(h.calcFromPointCloud(cloud, width));
    state.counters["bins"] = h.count();
}
BENCHMARK(BM_LevelHistogram)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CountBinsPlain(benchmark::State& state)
{
    const KVPointCloud<KVPointXYZ>& cloud = scanCloud();
    const float width = histogramWidth();
    const float minY = cloud.minY;
    // One bin past the range, so a point at maxY, whose index (maxY - minY) / width comes to about
    // 1000, still falls inside.
    const int n = int(std::ceil((cloud.maxY - minY) / width)) + 1;
    for (auto _ : state) {
        // Allocated and zeroed in every run, so each run counts from empty.
        std::vector<int> counts(size_t(n), 0);
        for (const KVPointXYZ& p : cloud.points) {
            // int() truncates toward zero, so a point a hair below minY still lands in bin 0; the
            // check below drops any index outside 0..n-1.
            const int idx = int((p.y - minY) / width);
            if (idx >= 0 && idx < n)
                ++counts[size_t(idx)];
        }
        benchmark::DoNotOptimize(counts.data());
    }
}
BENCHMARK(BM_CountBinsPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WindowedMeans(benchmark::State& state)
{
    KVMatrixCloud& grid = scanGrid();
    KVMatrixWithHistos h;
    for (auto _ : state)
        benchmark::DoNotOptimize(h.calcFromMatrixCloud(grid, kWindow, kWindow, nullptr, nullptr));
}
BENCHMARK(BM_WindowedMeans)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BlockSumsPlain(benchmark::State& state)
{
    const KVMatrixCloud& grid = scanGrid();
    const int nx = grid.nx, ny = grid.ny;
    // The grid is copied into one flat row-major array before timing, so the timed loop reads
    // plain memory.
    std::vector<float> cells(size_t(nx) * ny);
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
            cells[size_t(r) * nx + c] = grid.rows[r][c];
    std::vector<float> means(cells.size());
    for (auto _ : state) {
        for (int i = 0; i < ny; ++i)
            for (int j = 0; j < nx; ++j) {
                float sum = 0.0f;
                int count = 0;
                // The block of cell (i, j) is the up to kWindow x kWindow cells above and left of
                // it, leaving out its own row and column: for i = 2, j = 10 that is rows 0-1 and
                // columns 6-9, eight cells.
                for (int r = std::max(0, i - kWindow); r < i; ++r)
                    for (int c = std::max(0, j - kWindow); c < j; ++c) {
                        const float v = cells[size_t(r) * nx + c];
                        if (!std::isnan(v)) {
                            sum += v;
                            ++count;
                        }
                    }
                // NaN cells are skipped, and a block with no numbers, as in row 0 or column 0,
                // gives 0.
                means[size_t(i) * nx + j] = count > 0 ? sum / count : 0.0f;
            }
        benchmark::DoNotOptimize(means.data());
    }
}
BENCHMARK(BM_BlockSumsPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One flat region: every record of a 1000 x 1000 grid at one level, window 1, so each
// record's block is the matrix cell before it diagonally.
struct FlatRegion
{
    KVMatrixCloud matrix;
    KVMatrixWithHistos histos;

    FlatRegion()
    {
        matrix.initMatrix(kRegion, kRegion, kStep, 0, 0, 0, 0, 0, 0);
        reset();
        // The histogram cells are computed from the all-ones matrix with window 1, then every mean
        // is forced to 1.0, so all records sit at one level and the whole grid forms one region.
        histos.calcFromMatrixCloud(matrix, 1, 1, nullptr, nullptr);
        for (auto& row : histos.cells)
            for (HistoCell& c : row)
                c.mean = 1.0f;
    }
    // Restores every cell to 1.0 and clears the visited and extracted flags, so each timed run
    // starts from the same state whatever the last run changed.
    void reset()
    {
        for (int r = 0; r < kRegion; ++r)
            for (int c = 0; c < kRegion; ++c)
                matrix.rows[r][c] = 1.0f;
        for (auto& row : histos.cells)
            for (HistoCell& c : row)
                c.visited = c.extracted = false;
    }
};

void BM_ExtractSeeds(benchmark::State& state)
{
    FlatRegion flat;
    QList<KVPointCloud<KVPointXYZ>*> seeds;
    for (auto _ : state) {
        // Resetting the region and freeing the last run's clouds are kept out of the timed part.
        state.PauseTiming();
        flat.reset();
        KVMatrixWithHistos::freePointCloudList(seeds);
        seeds.clear();
        state.ResumeTiming();
        flat.histos.extractSeeds(flat.matrix, &seeds, 1.0f, 1.0f, 1.0f, 0.1f, 10, kNaN);
        benchmark::DoNotOptimize(seeds.size());
    }
    // Size of the first seed cloud after the last run, or 0 when none was found.
    state.counters["points"] = seeds.isEmpty() ? 0 : seeds[0]->size();
    KVMatrixWithHistos::freePointCloudList(seeds);
}
BENCHMARK(BM_ExtractSeeds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FloodFillPlain(benchmark::State& state)
{
    // All means are equal, so every neighbour passes the 0.1 test and the fill reaches all
    // 1,000,000 records.
    std::vector<float> means(size_t(kRegion) * kRegion, 1.0f);
    std::vector<float> cells(means.size());
    std::vector<char> visited(means.size());
    std::vector<int> stack;
    KVPointCloud<KVPointXYZ>* cloud = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(cells.begin(), cells.end(), 1.0f);
        std::fill(visited.begin(), visited.end(), 0);
        // The last run's cloud is freed while timing is paused; allocating the new one is timed.
        delete cloud;
        state.ResumeTiming();
        cloud = new KVPointCloud<KVPointXYZ>();
        stack.assign(1, 0);
        visited[0] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            // at is row-major: at = 1001 is record (1, 1), whose block is cell (0, 0).
            const int r = at / kRegion, c = at % kRegion;
            // The block of record (r, c) is matrix cell (r - 1, c - 1).
            if (r > 0 && c > 0) {
                float& v = cells[size_t(r - 1) * kRegion + (c - 1)];
                if (!std::isnan(v)) {
                    *cloud += KVPointXYZ(float(c - 1) * kStep, v, float(r - 1) * kStep);
                    // The taken cell turns NaN, so a record's block can give its point only once;
                    // records in row 0 or column 0 have no block, so the cloud ends with 999 x 999
                    // = 998,001 points.
                    v = kNaN;
                }
            }
            // -1 stands for a neighbour off the grid's edge; the order is left, right, up, down.
            const int next[] = { c > 0 ? at - 1 : -1, c < kRegion - 1 ? at + 1 : -1, r > 0 ? at - kRegion : -1,
                                 r < kRegion - 1 ? at + kRegion : -1 };
            for (int n : next)
                if (n >= 0 && !visited[size_t(n)] && std::fabs(means[size_t(at)] - means[size_t(n)]) < 0.1f) {
                    // A record is marked when it is pushed, not when it is popped, so no record
                    // enters the stack twice.
                    visited[size_t(n)] = 1;
                    stack.push_back(n);
                }
        }
        benchmark::DoNotOptimize(cloud->size());
    }
    delete cloud;
}
BENCHMARK(BM_FloodFillPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // True when arguments are left that neither the library nor this program knows, and the run
    // then stops with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Each row gives a label, the benchmark on top, the one beneath and the goal ratio from the
    // header.
    RatioReporter reporter({
        { "set from cloud / append", "BM_SetFromCloud", "BM_AppendToOneProfile", 2.0 },
        { "grid from set / read", "BM_ToMatrixCloud", "BM_ReadMembers", 10.0 },
        { "level histogram / array", "BM_LevelHistogram", "BM_CountBinsPlain", 2.0 },
        { "windowed means / plain", "BM_WindowedMeans", "BM_BlockSumsPlain", 2.0 },
        { "seeds / flood fill", "BM_ExtractSeeds", "BM_FloodFillPlain", 5.0 },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
