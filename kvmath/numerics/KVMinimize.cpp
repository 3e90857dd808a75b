/*
 * Minimises a function of n variables without derivatives, by Nelder-Mead or by simulated
 * annealing. fminsearch fills a Simplex from x, evaluates its n + 1 vertices and hands it to
 * nelderMeadLoop. Each pass of that loop ranks the vertices and moves the worst one through
 * nelderMeadTrial. The annealer keeps only x and one trial point and draws from randu/randn.
 */
#include "KVMinimize.h"

#include "KVRandom.h"

#include <cmath>
#include <utility>
#include <vector>

namespace KVMath {

namespace {

// The simplex: vertices 1 to n + 1 of variables 1 to n, row 0 and column 0
// unused, so the objective sees a vertex as the address of its variable 1.
class Simplex
{
public:
    // There are n + 2 rows of n + 1 doubles, so vertices 1..n+1 and variables 1..n index directly;
    // values[i] is the objective at vertex i.
    explicit Simplex(int n) : n(n), points(size_t(n + 2) * size_t(n + 1), 0.0), values(size_t(n + 2), 0.0) {}

    double* vertex(int i) { return &points[size_t(i) * size_t(n + 1)]; }

    const int n;
    std::vector<double> points;
    std::vector<double> values;
};

struct NelderMead
{
    KVObjective f;
    void* data;
    Simplex& s;
    // columnSums[j] sums variable j over all n + 1 vertices and must follow every vertex change:
    // nelderMeadTrial updates it incrementally, the shrink step calls sumColumns.
    std::vector<double> columnSums; // 1-based, like the vertices
    std::vector<double> trial;

    void sumColumns()
    {
        for (int j = 1; j <= s.n; ++j) {
            double sum = 0.0;
            for (int i = 1; i <= s.n + 1; ++i)
                sum += s.vertex(i)[j];
            columnSums[size_t(j)] = sum;
        }
    }
};

// Tries the point (1 - factor) * centroid of the others + factor * worst vertex
// and keeps it in place of the worst vertex when it is better.
double nelderMeadTrial(NelderMead& nm, int hi, double factor)
{
    const int n = nm.s.n;
    // With a = (1 − factor)/n and b = a − factor, sum·a − worst·b is (1 − factor)·centroid +
    // factor·worst. For example, factor −1 gives 2·centroid − worst.
    const double a = (1.0 - factor) / n;
    const double b = a - factor;
    double* worst = nm.s.vertex(hi);
    for (int j = 1; j <= n; ++j)
        nm.trial[size_t(j)] = nm.columnSums[size_t(j)] * a - worst[j] * b;
    const double v = nm.f(&nm.trial[1], nm.data);
    if (v < nm.s.values[size_t(hi)]) {
        nm.s.values[size_t(hi)] = v;
        for (int j = 1; j <= n; ++j) {
            // The sums change by the difference before worst is overwritten, so they stay equal to
            // a fresh sumColumns.
            nm.columnSums[size_t(j)] += nm.trial[size_t(j)] - worst[j];
            worst[j] = nm.trial[size_t(j)];
        }
    }
    return v;
}

bool nelderMeadLoop(KVObjective f, void* data, Simplex& s, double tol, int maxIter, int& iterations)
{
    const int n = s.n;
    std::vector<double>& y = s.values;
    NelderMead nm{f, data, s, std::vector<double>(size_t(n + 1), 0.0), std::vector<double>(size_t(n + 1), 0.0)};
    iterations = 0;
    nm.sumColumns();
    for (;;) {
        int lo = 1;
        int hi, nhi;
        // hi and nhi are seeded from vertices 1 and 2, so nhi never equals hi; the <= makes lo the
        // last of equal lowest values.
        if (y[1] > y[2]) {
            hi = 1;
            nhi = 2;
        } else {
            hi = 2;
            nhi = 1;
        }
        for (int i = 1; i <= n + 1; ++i) {
            if (y[size_t(i)] <= y[size_t(lo)])
                lo = i;
            if (y[size_t(i)] > y[size_t(hi)]) {
                nhi = hi;
                hi = i;
            } else if (y[size_t(i)] > y[size_t(nhi)] && i != hi) {
                nhi = i;
            }
        }

        // The 1e-10 keeps the denominator nonzero when both values are 0. Example: 1.001 and 1.0
        // give 2·0.001/2.001 ≈ 0.0009995.
        const double spread = 2.0 * std::fabs(y[size_t(hi)] - y[size_t(lo)])
                              / (std::fabs(y[size_t(hi)]) + std::fabs(y[size_t(lo)]) + 1e-10);
        if (spread < tol) {
            // The best vertex and its value move to position 1, where fminsearch reads the result.
            std::swap(y[1], y[size_t(lo)]);
            double* best = s.vertex(lo);
            double* first = s.vertex(1);
            for (int j = 1; j <= n; ++j)
                std::swap(first[j], best[j]);
            return true;
        }
        if (iterations >= maxIter)
            return false;

        iterations += 2;
        const double reflected = nelderMeadTrial(nm, hi, -1.0);
        if (reflected <= y[size_t(lo)]) {
            // The reflection beat the best value, so it was stored at hi; factor 2 then gives
            // 2·reflected − centroid, further along the same line.
            nelderMeadTrial(nm, hi, 2.0);
        } else if (reflected >= y[size_t(nhi)]) {
            // This is read after the reflection, which replaced vertex hi if it improved on it, so
            // the contraction starts from whatever now sits there.
            const double worstValue = y[size_t(hi)];
            const double contracted = nelderMeadTrial(nm, hi, 0.5);
            if (contracted >= worstValue) {
                const double* best = s.vertex(lo);
                // Neither move helped, so every vertex but the best moves halfway toward it and is
                // re-evaluated.
                for (int i = 1; i <= n + 1; ++i) {
                    if (i == lo)
                        continue;
                    double* v = s.vertex(i);
                    for (int j = 1; j <= n; ++j)
                        v[j] = 0.5 * (v[j] + best[j]);
                    y[size_t(i)] = f(&v[1], data);
                }
                iterations += n;
                nm.sumColumns();
            }
        } else {
            iterations -= 1; // only the reflection was evaluated
        }
    }
}

} // namespace

bool fminsearch(KVObjective f, void* data, int n, double* x, double* step, double tol, int maxIter,
                int& iterations)
{
    iterations = 0;
    if (n < 1)
        return false;

    Simplex s(n);
    for (int i = 1; i <= n + 1; ++i) {
        double* v = s.vertex(i);
        for (int j = 1; j <= n; ++j)
            v[j] = x[j - 1];
    }
    for (int k = 1; k <= n; ++k) {
        // Vertex k + 1 differs from x only in variable k. Example: x = (2, 0) without step gives
        // (2, 0), (2.1, 0) and (2, 0.00025).
        double& v = s.vertex(k + 1)[k];
        if (step)
            v = x[k - 1] + step[k - 1];
        else
            v = x[k - 1] == 0.0 ? 0.00025 : x[k - 1] * 1.05;
    }
    for (int i = 1; i <= n + 1; ++i)
        s.values[size_t(i)] = f(&s.vertex(i)[1], data);

    const bool converged = nelderMeadLoop(f, data, s, tol, maxIter, iterations);
    const double* first = s.vertex(1);
    for (int j = 1; j <= n; ++j)
        x[j - 1] = first[j];
    return converged;
}

bool simulatedAnnealingMinimization(KVObjective f, void* data, int n, double* x, double temperature,
                                    double minTemperature, double coolingFactor, int maxIter, int& iterations)
{
    iterations = 0;
    if (n < 1)
        return false;

    std::vector<double> trial(size_t(n), 0.0);
    double f0 = f(x, data);
    double t = temperature;
    while (t > minTemperature) {
        if (iterations >= maxIter)
            return false;
        for (int j = 0; j < n; ++j) {
            // The generator is drawn in this order on purpose: randu, then randn.
            const double u = randu();
            // With b = (iterations + 1)/t + 1 and 2u − 1 in [−1, 1), g lies in [1/b, b). Example:
            // t = 1 on the first move gives b = 2, so g − 1 is in [−0.5, 1).
            const double g = std::pow((iterations + 1) / t + 1.0, 2.0 * u - 1.0);
            trial[size_t(j)] = x[j] + randn() * t * (g - 1.0);
        }
        const double f1 = f(trial.data(), data);
        const double delta = f1 - f0;
        bool accept = delta <= 0.0;
        if (!accept)
            accept = std::exp(-delta / t) > randu();
        if (accept) {
            for (int j = 0; j < n; ++j)
                x[j] = trial[size_t(j)];
            f0 = f1;
        } else {
            t *= coolingFactor;
        }
        iterations += 1;
    }
    return true;
}

} // namespace KVMath
