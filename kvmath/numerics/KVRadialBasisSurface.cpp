#include "KVRadialBasisSurface.h"

#include "KVOneBasedMatrix.h"
#include "KVSvd.h"

#include <cmath>
#include <vector>

namespace KVMath {

namespace {

// φ(r) in the one arithmetic order the fit and the evaluation share.
inline double kernel(double r, double c)
{
    return (std::log(r) - c) * r * r;
}

inline double distance(double dx, double dy)
{
    return std::sqrt(dy * dy + dx * dx);
}

} // namespace

void radialBasisFitting(const double* x, const double* y, const double* z, int n, double c,
                        RadialBasisSurface& model)
{
    if (n <= 0)
        return;

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += z[i];
    const double mean = sum / n;
    model.mean = mean;

    // The kernel is symmetric to the bit (the differences only change sign before
    // squaring), so each pair is computed once.
    KVOneBasedMatrix a(n, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const double r = distance(x[j - 1] - x[i - 1], y[j - 1] - y[i - 1]);
            a[i][j] = a[j][i] = kernel(r, c);
        }
        a[i][i] = 0.0;
    }

    KVOneBasedMatrix v(n, n);
    std::vector<double> w(static_cast<size_t>(n) + 1, 0.0);
    // A decomposition that has not converged is used as it stands.
    (void)svdcmp(a.rows(), n, n, w.data(), v.rows());

    double* weights = new double[static_cast<size_t>(n)];
    if (model.count != 0)
        delete[] model.weights;
    model.weights = weights;
    model.count = n;
    model.logOffset = c;

    std::vector<double> centred(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        centred[static_cast<size_t>(j)] = z[j] - mean;

    // weights = P·(z − mean) with P = V·diag(1/w)·Uᵀ, one row of P at a time:
    // P(i, j) = Σ_k (V(i, k)/w_k)·U(j, k), a product of two rows.
    std::vector<double> scaledRow(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const double* vi = v[i];
        for (int k = 1; k <= n; ++k)
            scaledRow[static_cast<size_t>(k)] = vi[k] / w[static_cast<size_t>(k)];
        const double* s = scaledRow.data();
        double weight = 0.0;
        int j = 1;
        // Four elements of P at once: each keeps its own summation order, the
        // four chains only keep the processor busy.
        for (; j + 3 <= n; j += 4) {
            const double* u0 = a[j];
            const double* u1 = a[j + 1];
            const double* u2 = a[j + 2];
            const double* u3 = a[j + 3];
            double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
            for (int k = 1; k <= n; ++k) {
                p0 += s[k] * u0[k];
                p1 += s[k] * u1[k];
                p2 += s[k] * u2[k];
                p3 += s[k] * u3[k];
            }
            weight += p0 * centred[static_cast<size_t>(j - 1)];
            weight += p1 * centred[static_cast<size_t>(j)];
            weight += p2 * centred[static_cast<size_t>(j + 1)];
            weight += p3 * centred[static_cast<size_t>(j + 2)];
        }
        for (; j <= n; ++j) {
            const double* uj = a[j];
            double p = 0.0;
            for (int k = 1; k <= n; ++k)
                p += s[k] * uj[k];
            weight += p * centred[static_cast<size_t>(j - 1)];
        }
        weights[i - 1] = weight;
    }
}

double getRadialBasisValue(const double* x, const double* y, const double* z, double qx, double qy,
                           const RadialBasisSurface& model)
{
    if (model.count <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < model.count; ++i) {
        const double r = distance(x[i] - qx, y[i] - qy);
        if (r == 0.0)
            return z[i];
        sum += kernel(r, model.logOffset) * model.weights[i];
    }
    return sum + model.mean;
}

} // namespace KVMath
