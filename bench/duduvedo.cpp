// Speed of the equivalent-conicity computation on the EN 15302 case E1: the whole
// calculation from four profiles, and the conicity stage alone from its Δr.

#include "../tests/kvmath/duduvedo/DuduvedoOutputs.h"
#include "../tests/kvmath/duduvedo/EN15302Data.h"

#include <benchmark/benchmark.h>

namespace {

const en15302::Case& caseE1()
{
    return en15302::cases().front();
}

void BM_EquivalentDuduvedo(benchmark::State& state)
{
    const en15302::Case& c = caseE1();
    const KVMath::KVProfile wheel = en15302::wheel(c.wheelL);
    const KVMath::KVProfile rail = en15302::rail();
    DuduvedoOutputs out;
    for (auto _ : state) {
        const int n = out.run(wheel, wheel, rail, rail, c.rollRadiusL, c.rollRadiusR, en15302::kGauge,
                              en15302::kBackToBack);
        benchmark::DoNotOptimize(n);
        // Slopes are appended to; keep them from growing across iterations.
        out.slopeL.clear();
        out.slopeR.clear();
    }
}
BENCHMARK(BM_EquivalentDuduvedo)->Unit(benchmark::kMillisecond);

void BM_ConicityStage(benchmark::State& state)
{
    const KVMath::KVProfile d = en15302::radiusDiff(caseE1());
    KVMath::KVProfile curve;
    for (auto _ : state) {
        const int n = KVMath::duduvedoFromRadiusDiff(d, en15302::kAmplitudeCount, en15302::kEdgeGap, curve);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ConicityStage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
