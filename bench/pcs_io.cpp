// Speed of the own point-cloud format on a scan of 2000 profiles of 2000 points
// (4,000,000 points), each against what zlib or the file system alone needs for
// the same bytes:
//   reading the compressed file   vs  gzread of it (zcat)             goal <= 3x
//   writing the compressed file   vs  gzwrite at level 6 of its plain
//                                     form, read from its file (gzip -6) goal <= 1.3x
//   reading the plain file        vs  read(2) of its bytes             goal <= 3x
// The ratios are printed after the table. Two more, for reference, set the
// plain read beside its model's floor: the least any reader of this model must
// do, read(2) of the bytes plus, per point, a 12-byte point and its pointer in
// the cloud's and the profile's list, written into storage made before timing.
// Most of the plain read's time is that memory traffic, not parsing.

#include "PointCloud.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int profileCount = 2000;
constexpr int pointsPerProfile = 2000;
constexpr std::size_t chunkSize = std::size_t(1) << 16;

// The scan, written once in both forms.
struct Scan
{
    Scan()
    {
        plainPath = dir.filePath(QStringLiteral("scan.pcs"));
        compressedPath = dir.filePath(QStringLiteral("scan.pcs.gz"));
        // Profiles as a scanner hands them over, through the streamed writer.
        PointCloud writer;
        writer.insertXmlParam(QStringLiteral("x_step"), 0.05);
        writer.insertXmlParam(QStringLiteral("y_step"), 0.5);
        bool written = writer._open(plainPath) && writer._writeHeader();
        quint32 noise = 1;
        for (int line = 0; line < profileCount && written; ++line) {
            Profile3D p;
            p.position[0] = line;
            for (int i = 0; i < pointsPerProfile; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const float x = float(i) * 0.05f;
                const float z = 100.0f + 10.0f * std::sin(float(i) * 0.01f + float(line) * 0.003f)
                    + float(noise >> 20) * 1e-5f;
                p.append(new Vector3D(x, 0.0f, z));
            }
            written = writer._writeProfile(&p);
        }
        written = writer._close() && written;
        ok = written && cloud.read(plainPath, PointCloud::FormatPcs) == profileCount
            && cloud.write(compressedPath, PointCloud::FormatPcsCompressed) == profileCount;
    }

    QTemporaryDir dir;
    PointCloud cloud;
    QString plainPath;
    QString compressedPath;
    bool ok = false;
};

Scan& scan()
{
    static Scan s;
    return s;
}

std::string local8(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// False, with the benchmark skipped, when the scan could not be written.
bool scanReady(benchmark::State& state)
{
    if (!scan().ok)
        state.SkipWithError("scan not written");
    return scan().ok;
}

void readInto(benchmark::State& state, const QString& path, PointCloud::FileFormat format)
{
    if (!scanReady(state))
        return;
    // One untimed read first, so that every timed one finds the allocator warm.
    PointCloud cloud;
    cloud.read(path, format);
    for (auto _ : state) {
        state.PauseTiming();
        cloud.clear();
        state.ResumeTiming();
        if (cloud.read(path, format) != profileCount) {
            state.SkipWithError("read failed");
            return;
        }
    }
    state.counters["points"] = double(cloud.points()->size());
}

void BM_ReadCompressed(benchmark::State& state)
{
    readInto(state, scan().compressedPath, PointCloud::FormatPcsCompressed);
}
BENCHMARK(BM_ReadCompressed)->Unit(benchmark::kMillisecond);

void BM_ZcatCompressed(benchmark::State& state)
{
    if (!scanReady(state))
        return;
    const std::string path = local8(scan().compressedPath);
    std::vector<char> buffer(chunkSize);
    for (auto _ : state) {
        gzFile f = gzopen(path.c_str(), "rb");
        long long total = 0;
        int got;
        while ((got = gzread(f, buffer.data(), unsigned(buffer.size()))) > 0)
            total += got;
        gzclose(f);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ZcatCompressed)->Unit(benchmark::kMillisecond);

void writeTo(benchmark::State& state, const QString& name, PointCloud::FileFormat format)
{
    if (!scanReady(state))
        return;
    const QString path = scan().dir.filePath(name);
    for (auto _ : state) {
        if (scan().cloud.write(path, format) != profileCount) {
            state.SkipWithError("write failed");
            return;
        }
    }
}

void BM_WriteCompressed(benchmark::State& state)
{
    writeTo(state, QStringLiteral("out.pcs.gz"), PointCloud::FormatPcsCompressed);
}
BENCHMARK(BM_WriteCompressed)->Unit(benchmark::kMillisecond);

void BM_GzipPlain(benchmark::State& state)
{
    if (!scanReady(state))
        return;
    const std::string from = local8(scan().plainPath);
    const std::string to = local8(scan().dir.filePath(QStringLiteral("out.gz")));
    std::vector<char> buffer(chunkSize);
    for (auto _ : state) {
        const int in = ::open(from.c_str(), O_RDONLY);
        gzFile out = gzopen(to.c_str(), "wb6");
        ssize_t got;
        while ((got = ::read(in, buffer.data(), buffer.size())) > 0)
            gzwrite(out, buffer.data(), unsigned(got));
        gzclose(out);
        ::close(in);
    }
}
BENCHMARK(BM_GzipPlain)->Unit(benchmark::kMillisecond);

void BM_ReadPlain(benchmark::State& state)
{
    readInto(state, scan().plainPath, PointCloud::FormatPcs);
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);

void BM_RawReadPlain(benchmark::State& state)
{
    if (!scanReady(state))
        return;
    const std::string path = local8(scan().plainPath);
    std::vector<char> buffer(chunkSize);
    for (auto _ : state) {
        const int f = ::open(path.c_str(), O_RDONLY);
        long long total = 0;
        ssize_t got;
        while ((got = ::read(f, buffer.data(), buffer.size())) > 0)
            total += got;
        ::close(f);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RawReadPlain)->Unit(benchmark::kMillisecond);

// The floor described at the top: no parsing, record heads are taken as points
// too, and nothing is allocated while timed.
void BM_ModelFloorPlain(benchmark::State& state)
{
    if (!scanReady(state))
        return;
    const std::string path = local8(scan().plainPath);
    const std::size_t pointCount = std::size_t(profileCount) * pointsPerProfile;
    std::vector<Vector3D> madePoints(pointCount);
    std::vector<const Vector3D*> cloudList(pointCount);
    std::vector<std::vector<const Vector3D*>> profileLists(profileCount,
                                                           std::vector<const Vector3D*>(pointsPerProfile));
    std::vector<unsigned char> buffer(chunkSize);
    for (auto _ : state) {
        const int f = ::open(path.c_str(), O_RDONLY);
        std::size_t k = 0;
        ssize_t got;
        while ((got = ::read(f, buffer.data(), buffer.size())) > 0) {
            const std::size_t pairs = std::size_t(got) / 8;
            for (std::size_t i = 0; i < pairs && k < pointCount; ++i, ++k) {
                float x, z;
                std::memcpy(&x, &buffer[i * 8], 4);
                std::memcpy(&z, &buffer[i * 8 + 4], 4);
                Vector3D* p = &madePoints[k];
                *p = Vector3D(x, 0.5f, z);
                cloudList[k] = p;
                profileLists[k / pointsPerProfile][k % pointsPerProfile] = p;
            }
        }
        ::close(f);
        benchmark::DoNotOptimize(madePoints.data());
        benchmark::DoNotOptimize(cloudList.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ModelFloorPlain)->Unit(benchmark::kMillisecond);

void BM_WritePlain(benchmark::State& state)
{
    writeTo(state, QStringLiteral("out.pcs"), PointCloud::FormatPcs);
}
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The library's debug lines (a parameter line per write) would clutter the table.
    QLoggingCategory::setFilterRules(QStringLiteral("pcs.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter({
        { "read compressed / zcat", "BM_ReadCompressed", "BM_ZcatCompressed", 3.0 },
        { "write compressed / gzip -6", "BM_WriteCompressed", "BM_GzipPlain", 1.3 },
        { "read plain / raw read", "BM_ReadPlain", "BM_RawReadPlain", 3.0 },
        { "model floor / raw read", "BM_ModelFloorPlain", "BM_RawReadPlain", 0.0 },
        { "read plain / model floor", "BM_ReadPlain", "BM_ModelFloorPlain", 0.0 },
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
