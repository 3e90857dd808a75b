// Speed of the running median (window 31 over 1,000,000 points of a noisy smooth
// curve) against taking every window's median with std::nth_element on a plain
// array of the same heights. The goal is a ratio of at most 1.

#include "core/KVProfile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Times a running median of window 31 over a million-point profile against a per-window
// std::nth_element pass over the same heights. heights() builds the shared curve once, and
// noisyProfile() copies it into a KVProfile. Each benchmark redoes its whole pass on every
// iteration and hands the result to DoNotOptimize so the work is not discarded.
constexpr int kPoints = 1000000;
constexpr int kWindow = 31;

const std::vector<float>& heights()
{
    // The static lambda runs once, on the first call, with the fixed seed 7, so both benchmarks
    // see identical heights on every run.
    static const std::vector<float> ys = [] {
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        std::vector<float> v(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const float x = float(i) * 0.001f;
            v[std::size_t(i)] = 3.0f * std::sin(x * 0.7f) + 0.2f * x + noise(rng);
        }
        return v;
    }();
    return ys;
}

KVMath::KVProfile noisyProfile()
{
    KVMath::KVProfile p;
    p.points.reserve(kPoints);
    const std::vector<float>& ys = heights();
    for (int i = 0; i < kPoints; ++i)
        p.points.append(KVMath::KVPointXY(float(i) * 0.001f, ys[std::size_t(i)]));
    return p;
}

void BM_MedFilt(benchmark::State& state)
{
    KVMath::KVProfile profile = noisyProfile();
    // out starts as a copy of the input and is made outside the timed loop.
    KVMath::KVProfile out(profile);
    for (auto _ : state) {
        profile.medFilt(out, kWindow);
        benchmark::DoNotOptimize(out.points.at(0).y);
    }
}
BENCHMARK(BM_MedFilt)->Unit(benchmark::kMillisecond);

void BM_NthElementPerWindow(benchmark::State& state)
{
    const std::vector<float>& ys = heights();
    std::vector<float> out(ys.size());
    float window[kWindow];
    for (auto _ : state) {
        for (int i = 0; i < kPoints - kWindow; ++i) {
            // The window is copied first because nth_element reorders its range; with 31 values,
            // index 15 is the middle one.
            std::copy(ys.begin() + i, ys.begin() + i + kWindow, window);
            std::nth_element(window, window + kWindow / 2, window + kWindow);
            out[std::size_t(i)] = window[kWindow / 2];
        }
        benchmark::DoNotOptimize(out.data());
        // ClobberMemory makes the writes to out count as observed, so the loop that fills it is
        // not dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NthElementPerWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
