// Speed of splitting a train recording into wheels against plain reading of the
// same records into one profile (2-D reader, then the reader of profiles with z).
// The recording (~20,000 profiles of ~500 points, ~40 wheels) is generated once
// and read from the page cache; the two are timed in interleaved rounds and their
// medians compared.

#include "../tests/kvmath/wheelset/TrainRecording.h"

#include "wheelset/KVWheelDetection.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// In memory where the system offers it: rewriting the per-wheel files in place on
// a disk file system can cost a flush per file, which would drown the computation.
QString scratchTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/bench_wheelset-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/bench_wheelset-XXXXXX");
}

struct Recording
{
    QTemporaryDir dir{scratchTemplate()};
    QString name = QStringLiteral("train_7.bin");
    train::Truth truth;
    bool ok = false;

    Recording()
    {
        train::Layout layout;
        layout.wheels = 40;
        layout.minGap = 400;
        layout.maxGap = 520;
        layout.railStride = 3;
        layout.bodyPoints = 170;
        train::Generator gen(layout);
        ok = dir.isValid() && gen.write(dir.filePath(name), truth);
    }
};

Recording& recording()
{
    static Recording r;
    return r;
}

int readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    KVMath::KVProfile p;
    int n = 0;
    for (;;) {
        if (p.readFromFile(f) >= 0) {
            ++n;
            continue;
        }
        KVMath::KVProfileZ z;
        if (z.readFromFile(f, false) >= 0) {
            p.points.swap(z.points);
            ++n;
            continue;
        }
        break;
    }
    return n;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_DetectWheelsAgainstReading(benchmark::State& state)
{
    Recording& r = recording();
    if (!r.ok) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    const QString previous = QDir::currentPath();
    QDir::setCurrent(r.dir.path());
    QSettings settings(r.dir.filePath("settings.ini"), QSettings::IniFormat);
    train::configure(settings, 7);
    const int mode = int(state.range(0));
    std::vector<double> readMs, splitMs;
    for (auto _ : state) {
        readAll(r.name); // warm the page cache
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(readAll(r.name));
            readMs.push_back(t.nsecsElapsed() / 1e6);
            int count = 0;
            t.restart();
            const bool ok = KVMath::KESTA_detectWheels(r.name, &settings, mode, &count);
            splitMs.push_back(t.nsecsElapsed() / 1e6);
            if (!ok || count != int(r.truth.starts.size()))
                state.SkipWithError("the split did not find the wheels");
        }
        state.SetIterationTime(median(splitMs) / 1e3);
    }
    state.counters["read_ms"] = median(readMs);
    state.counters["split_ms"] = median(splitMs);
    state.counters["ratio"] = median(splitMs) / median(readMs);
    state.counters["records"] = r.truth.records;
    QDir::setCurrent(previous);
}

BENCHMARK(BM_DetectWheelsAgainstReading)->Arg(0)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
