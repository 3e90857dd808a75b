/*
 * Tests the simplex search fminsearch and simulatedAnnealingMinimization through a recording
 * objective, so the exact points each method evaluates can be checked, not only the final answer.
 * fminsearch is checked for its start simplex, convergence, iteration count and failure results.
 * The annealer is replayed step by step with the same std::rand draws, which pins down its draw
 * order, step formula and acceptance rule. The annealing tests reseed std::srand before each run
 * and compare generator positions afterwards, since the annealer draws from the global std::rand
 * state.
 */
#include "numerics/KVMinimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace KVMath;

namespace {

// Records every point the objective is asked for.
struct Recorder
{
    // Must be set before the first evaluation, because recorded copies exactly n entries of x.
    int n = 0;
    std::vector<std::vector<double>> calls;
    double (*g)(const double*) = nullptr;
};

// Adapter with the objective signature the minimisers take. It stores a copy of the point before
// evaluating g, so calls holds every evaluation in order.
double recorded(double* x, void* data)
{
    Recorder* r = static_cast<Recorder*>(data);
    r->calls.emplace_back(x, x + r->n);
    return r->g(x);
}

double bowl(const double* x) { return (x[0] - 1.0) * (x[0] - 1.0) + (x[1] + 2.0) * (x[1] + 2.0); }
double shiftedSquare(const double* x) { return (x[0] + 1.0) * (x[0] + 1.0); }
double rosenbrock(const double* x)
{
    return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}

// Low 15 bits of std::rand. replayU and replayN rebuild the annealer's uniform and roughly normal
// draws from these, so the replay consumes the generator exactly as the annealer must.
int next15() { return std::rand() & 0x7FFF; }
double replayU() { return next15() / 32768.0; }
double replayN()
{
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += next15();
    // Each of the 12 scaled terms is below 1, so the sum lies in [0, 12) and the result in [−6,
    // 6).
    return sum / 32768.0 - 6.0;
}

} // namespace

struct StartSimplexCase
{
    double x0, x1;
    bool withStep;
    double v[3][2];
};

TEST(KVMinimize, StartSimplex)
{
    // Without a step, a zero coordinate moves by 0.00025 and a nonzero one is scaled by 1.05 (10 →
    // 10.5, −4 → −4.2). With a step, the step is added. Each vertex after the first changes one
    // coordinate only.
    const StartSimplexCase cases[] = {
        {0, 0, false, {{0, 0}, {0.00025, 0}, {0, 0.00025}}},
        {10, 10, false, {{10, 10}, {10.5, 10}, {10, 10.5}}},
        {0, 0, true, {{0, 0}, {1, 0}, {0, 1}}},
        {-4, 0, false, {{-4, 0}, {-4 * 1.05, 0}, {-4, 0.00025}}},
    };
    for (const StartSimplexCase& c : cases) {
        Recorder r;
        r.n = 2;
        r.g = bowl;
        double x[2] = {c.x0, c.x1};
        double step[2] = {1, 1};
        int iterations = -1;
        // With maxIter 0, only the n + 1 start vertices are evaluated, so the three recorded calls
        // are exactly the start simplex.
        fminsearch(recorded, &r, 2, x, c.withStep ? step : nullptr, 1e-10, 0, iterations);
        ASSERT_EQ(r.calls.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.calls[size_t(i)][0], c.v[i][0]) << c.x0 << " vertex " << i;
            EXPECT_EQ(r.calls[size_t(i)][1], c.v[i][1]) << c.x0 << " vertex " << i;
        }
    }
}

TEST(KVMinimize, ConvergesAndCountsEvaluationsAfterTheStartSimplex)
{
    struct Case
    {
        double (*g)(const double*);
        double start[2];
        double expect[2];
        double accuracy;
    };
    const Case cases[] = {
        {bowl, {0, 0}, {1, -2}, 1e-4},
        {bowl, {10, 10}, {1, -2}, 1e-4},
        {rosenbrock, {-1.2, 1}, {1, 1}, 1e-3},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.n = 2;
        r.g = c.g;
        double x[2] = {c.start[0], c.start[1]};
        int iterations = -1;
        ASSERT_TRUE(fminsearch(recorded, &r, 2, x, nullptr, 1e-10, 100000, iterations));
        EXPECT_NEAR(x[0], c.expect[0], c.accuracy);
        EXPECT_NEAR(x[1], c.expect[1], c.accuracy);
        // The n + 1 start evaluations are not counted, and every later evaluation counts as one
        // iteration.
        EXPECT_EQ(iterations, int(r.calls.size()) - 3);
        // The result is the best vertex: no point tried was better.
        const double best = c.g(x);
        for (const std::vector<double>& p : r.calls)
            EXPECT_LE(best, c.g(p.data()));
    }
}

TEST(KVMinimize, MaxIterZeroFailsAtOnceWithTheStartPoint)
{
    Recorder r;
    r.n = 2;
    r.g = bowl;
    double x[2] = {0.5, 0.25};
    int iterations = -1;
    // The start simplex is still evaluated, but the result is false and x keeps the start point.
    EXPECT_FALSE(fminsearch(recorded, &r, 2, x, nullptr, 1e-10, 0, iterations));
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(x[1], 0.25);
}

TEST(KVMinimize, FailureReturnsTheFirstVertexNotTheBest)
{
    // From 0 on (x + 1)^2: vertex 2 (0.00025) is the worst; the reflection and the
    // expansion both improve it, so after one step vertex 2 is -0.0005, the best,
    // while vertex 1 still holds the start point.
    Recorder r;
    r.n = 1;
    r.g = shiftedSquare;
    double x[1] = {0.0};
    int iterations = -1;
    // The reflection and the expansion use up maxIter 2, so the run fails with 2 + 2 = 4 recorded
    // calls.
    EXPECT_FALSE(fminsearch(recorded, &r, 1, x, nullptr, 1e-12, 2, iterations));
    EXPECT_EQ(iterations, 2);
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_LT(shiftedSquare(r.calls.back().data()), shiftedSquare(x));
}

TEST(KVMinimize, NoVariablesIsRefusedWithoutCallingTheObjective)
{
    for (int n : {0, -1}) {
        Recorder r;
        r.g = bowl;
        double x[2] = {3, 4};
        int iterations = 17;
        // Both minimisers refuse a non-positive n up front: iterations is reset to 0, x is left
        // alone and the objective is never called.
        EXPECT_FALSE(fminsearch(recorded, &r, n, x, nullptr, 1e-10, 100, iterations));
        EXPECT_EQ(iterations, 0);
        iterations = 17;
        EXPECT_FALSE(simulatedAnnealingMinimization(recorded, &r, n, x, 10, 1, 0.9, 100, iterations));
        EXPECT_EQ(iterations, 0);
        EXPECT_TRUE(r.calls.empty());
        EXPECT_EQ(x[0], 3);
        EXPECT_EQ(x[1], 4);
    }
}

TEST(KVAnnealing, RunEqualsAStepByStepReplay)
{
    const double t0 = 5.0, tMin = 0.01, cooling = 0.95;
    for (int maxIter : {200, 100000}) {
        std::srand(2024);
        Recorder r;
        r.n = 2;
        r.g = bowl;
        double x[2] = {4, 4};
        int iterations = -1;
        const bool ok = simulatedAnnealingMinimization(recorded, &r, 2, x, t0, tMin, cooling, maxIter, iterations);
        // Records the generator position, so the replay below must consume exactly as many draws.
        const int after = std::rand();

        std::srand(2024);
        double rx[2] = {4, 4};
        double f0 = bowl(rx);
        double t = t0;
        int moves = 0;
        bool replayOk = true;
        size_t call = 1; // call 0 is f0
        // The temperature is tested before the iteration limit, so a run that cools below tMin on
        // its last allowed move still succeeds.
        while (t > tMin) {
            if (moves >= maxIter) {
                replayOk = false;
                break;
            }
            double trial[2];
            // For each coordinate the annealer draws one uniform, then twelve more for the normal.
            // With B = (moves + 1)/t + 1, g lies in [1/B, B), so the step g − 1 can have either
            // sign.
            for (int j = 0; j < 2; ++j) {
                const double u = replayU();
                const double g = std::pow((moves + 1) / t + 1.0, 2.0 * u - 1.0);
                trial[j] = rx[j] + replayN() * t * (g - 1.0);
            }
            ASSERT_LT(call, r.calls.size());
            EXPECT_EQ(r.calls[call][0], trial[0]);
            EXPECT_EQ(r.calls[call][1], trial[1]);
            ++call;
            const double f1 = bowl(trial);
            const double delta = f1 - f0;
            // The || short-circuits, so an improving move draws no acceptance uniform. Only a
            // rejected move cools the temperature.
            if (delta <= 0.0 || std::exp(-delta / t) > replayU()) {
                rx[0] = trial[0];
                rx[1] = trial[1];
                f0 = f1;
            } else {
                t *= cooling;
            }
            ++moves;
        }
        EXPECT_EQ(ok, replayOk);
        EXPECT_EQ(iterations, moves);
        EXPECT_EQ(call, r.calls.size());
        EXPECT_EQ(x[0], rx[0]);
        EXPECT_EQ(x[1], rx[1]);
        EXPECT_EQ(after, std::rand()) << "generator not at the same position";
    }
}

TEST(KVAnnealing, NoMoveDrawsNothing)
{
    struct Case
    {
        double temperature;
        int maxIter;
        bool result;
    };
    // A start temperature equal to or below tMin (1.0) skips the loop, and the run succeeds. With
    // t0 = 2 but maxIter 0, the run fails at once. In every case only the start value is
    // evaluated.
    for (const Case& c : {Case{1.0, 100, true}, Case{0.5, 100, true}, Case{2.0, 0, false}}) {
        std::srand(11);
        Recorder r;
        r.n = 2;
        r.g = bowl;
        double x[2] = {7, -7};
        int iterations = -1;
        EXPECT_EQ(simulatedAnnealingMinimization(recorded, &r, 2, x, c.temperature, 1.0, 0.9, c.maxIter, iterations),
                  c.result);
        const int after = std::rand();
        std::srand(11);
        // Reseeding and drawing once shows the annealer took nothing from std::rand.
        EXPECT_EQ(after, std::rand());
        EXPECT_EQ(iterations, 0);
        EXPECT_EQ(x[0], 7);
        EXPECT_EQ(x[1], -7);
        EXPECT_EQ(r.calls.size(), 1u);
    }
}
