// Speed of the export writers on the 4,000,000-point scan of the own-format
// benchmark (2000 scan lines of 2000 points), each against a floor:
//   PCD binary                     vs  one write(2) of its 48 MB          goal <= 2x
//                                  and vs the same bytes saved as a whole
//                                  file must be: a temporary beside the
//                                  target, synced, renamed over it        (the floor)
//   text, PCD ascii, PLY           vs  snprintf("%.6g") of the same
//                                      coordinates into a memory buffer   goal <= 3x
// The ratios are printed after the table.

#include "PointCloud.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int profileCount = 2000;
constexpr int pointsPerProfile = 2000;

struct Scan
{
    Scan()
    {
        // As the own-format benchmark's scan reads back: y from the line number.
        quint32 noise = 1;
        for (int line = 0; line < profileCount; ++line) {
            for (int i = 0; i < pointsPerProfile; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const float x = float(i) * 0.05f;
                const float z = 100.0f + 10.0f * std::sin(float(i) * 0.01f + float(line) * 0.003f)
                    + float(noise >> 20) * 1e-5f;
                cloud.append(x, float(line) * 0.5f, z);
            }
        }
    }

    QTemporaryDir dir;
    PointCloud cloud;
};

Scan& scan()
{
    static Scan s;
    return s;
}

void writeAs(benchmark::State& state, const char* name, PointCloud::FileFormat format)
{
    const QString path = scan().dir.filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        if (scan().cloud.write(path, format) != 1) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFile(path).size());
}

void BM_WritePcdBinary(benchmark::State& state)
{
    writeAs(state, "out-binary.pcd", PointCloud::FormatPcdBinary);
}
BENCHMARK(BM_WritePcdBinary)->Unit(benchmark::kMillisecond);

void BM_RawWrite(benchmark::State& state)
{
    const std::vector<char> bytes(std::size_t(12) * profileCount * pointsPerProfile, 'x');
    const std::string path = QFile::encodeName(scan().dir.filePath(QStringLiteral("raw.bin"))).toStdString();
    for (auto _ : state) {
        const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const ssize_t written = ::write(f, bytes.data(), bytes.size());
        ::close(f);
        if (written != ssize_t(bytes.size())) {
            state.SkipWithError("raw write failed");
            return;
        }
    }
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

// What replacing a file costs at the least, whatever the format: the saves keep the
// previous file until the new one is on disk.
void BM_RawReplace(benchmark::State& state)
{
    const std::vector<char> bytes(std::size_t(12) * profileCount * pointsPerProfile, 'x');
    const std::string path = QFile::encodeName(scan().dir.filePath(QStringLiteral("raw-replace.bin"))).toStdString();
    const std::string temporary = path + ".new";
    for (auto _ : state) {
        const int f = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const ssize_t written = ::write(f, bytes.data(), bytes.size());
        const bool synced = ::fsync(f) == 0;
        ::close(f);
        if (written != ssize_t(bytes.size()) || !synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
            state.SkipWithError("raw replace failed");
            return;
        }
    }
}
BENCHMARK(BM_RawReplace)->Unit(benchmark::kMillisecond);

void BM_WriteText(benchmark::State& state)
{
    writeAs(state, "out.txt", PointCloud::FormatText);
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_WritePcdAscii(benchmark::State& state)
{
    writeAs(state, "out-ascii.pcd", PointCloud::FormatPcdAscii);
}
BENCHMARK(BM_WritePcdAscii)->Unit(benchmark::kMillisecond);

void BM_WritePly(benchmark::State& state)
{
    writeAs(state, "out.ply", PointCloud::FormatPly);
}
BENCHMARK(BM_WritePly)->Unit(benchmark::kMillisecond);

// The formatting alone: every coordinate through snprintf("%.6g") into a
// memory buffer that is reused when full.
void BM_FormatFloor(benchmark::State& state)
{
    const QList<const Vector3D*>& points = *scan().cloud.points();
    std::vector<char> buffer(std::size_t(1) << 20);
    for (auto _ : state) {
        std::size_t used = 0;
        for (const Vector3D* p : points) {
            if (buffer.size() - used < 64)
                used = 0;
            for (float v : { p->x, p->y, p->z })
                used += std::size_t(std::snprintf(buffer.data() + used, 16, "%.6g", double(v)));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The library's debug lines would only slow the runs and clutter the table.
    QLoggingCategory::setFilterRules(QStringLiteral("pcs.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({
        { "PCD binary / raw write", "BM_WritePcdBinary", "BM_RawWrite", 2.0 },
        { "PCD binary / raw replace", "BM_WritePcdBinary", "BM_RawReplace", 2.0 },
        { "text / formatting", "BM_WriteText", "BM_FormatFloor", 3.0 },
        { "PCD ascii / formatting", "BM_WritePcdAscii", "BM_FormatFloor", 3.0 },
        { "PLY / formatting", "BM_WritePly", "BM_FormatFloor", 3.0 },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
