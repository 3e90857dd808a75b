// Speed of the radial-basis surface in the shape of the triangle-target table
// build: 400 nodes on 20 frame rows, logarithm offset 1000, evaluated on every
// cell of a 648 × 512 table. References: Eigen's BDCSVD (thin U and V) of the
// same kernel matrix for the fit, and a loop of one sqrt and one log per node
// and cell for the evaluation. The ratios to watch are
//   BM_RadialBasisFitting / BM_EigenBDCSVD   (goal: within 4×)
//   BM_RadialBasisGrid / BM_SqrtLogGrid      (goal: within 1.6×)

#include "numerics/KVRadialBasisSurface.h"

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kColumns = 648;
constexpr int kRows = 512;
constexpr double kLogOffset = 1000.0;

struct Nodes {
    std::vector<double> x, y, z;
    int size() const { return int(x.size()); }
};

// Twenty frames of twenty tooth tips each: columns at a pitch across the image,
// pixel rows rising frame by frame with a slight tilt, values the frame's height.
const Nodes& nodes()
{
    static const Nodes n = [] {
        Nodes n;
        std::mt19937 engine(7);
        std::uniform_real_distribution<double> jitter(-0.5, 0.5);
        for (int frame = 0; frame < 20; ++frame) {
            for (int tooth = 0; tooth < 20; ++tooth) {
                const double c = 15.0 + 31.0 * tooth + jitter(engine);
                const double r = 20.0 + 23.5 * frame + 0.02 * c + jitter(engine);
                n.x.push_back(c);
                n.y.push_back(r);
                n.z.push_back(frame * 50 * 0.1 * 16384.0 / 80.0);
            }
        }
        return n;
    }();
    return n;
}

Eigen::MatrixXd kernelMatrix(const Nodes& n)
{
    Eigen::MatrixXd a(n.size(), n.size());
    for (int i = 0; i < n.size(); ++i)
        for (int j = 0; j < n.size(); ++j) {
            const double dx = n.x[size_t(j)] - n.x[size_t(i)], dy = n.y[size_t(j)] - n.y[size_t(i)];
            const double r = std::sqrt(dy * dy + dx * dx);
            a(i, j) = i == j ? 0.0 : (std::log(r) - kLogOffset) * r * r;
        }
    return a;
}

void BM_RadialBasisFitting(benchmark::State& state)
{
    const Nodes& n = nodes();
    KVMath::RadialBasisSurface model;
    for (auto _ : state) {
        KVMath::radialBasisFitting(n.x.data(), n.y.data(), n.z.data(), n.size(), kLogOffset, model);
        benchmark::DoNotOptimize(model.weights[0]);
    }
    delete[] model.weights;
}
BENCHMARK(BM_RadialBasisFitting)->Unit(benchmark::kMillisecond);

void BM_EigenBDCSVD(benchmark::State& state)
{
    const Eigen::MatrixXd a = kernelMatrix(nodes());
    for (auto _ : state) {
        Eigen::BDCSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
}
BENCHMARK(BM_EigenBDCSVD)->Unit(benchmark::kMillisecond);

void BM_RadialBasisGrid(benchmark::State& state)
{
    const Nodes& n = nodes();
    KVMath::RadialBasisSurface model;
    KVMath::radialBasisFitting(n.x.data(), n.y.data(), n.z.data(), n.size(), kLogOffset, model);
    for (auto _ : state) {
        double sum = 0.0;
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r)
                sum += KVMath::getRadialBasisValue(n.x.data(), n.y.data(), n.z.data(), c, r, model);
        benchmark::DoNotOptimize(sum);
    }
    delete[] model.weights;
}
BENCHMARK(BM_RadialBasisGrid)->Unit(benchmark::kMillisecond);

void BM_SqrtLogGrid(benchmark::State& state)
{
    const Nodes& n = nodes();
    for (auto _ : state) {
        double sum = 0.0;
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r)
                for (int i = 0; i < n.size(); ++i) {
                    const double dx = n.x[size_t(i)] - c, dy = n.y[size_t(i)] - r;
                    sum += std::log(std::sqrt(dy * dy + dx * dx));
                }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SqrtLogGrid)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
