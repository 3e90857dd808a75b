/*
 * Holds helpers for profiles and small dense systems: dropping short profile pieces, LU solving,
 * Savitzky-Golay coefficients and cyclic convolution. savitzkyGolayCoefficients builds the normal
 * equations of a polynomial fit. It solves them with luDecomposition and then luBackSubstitution,
 * on the same matrix and permutation in that order.
 */
#include "KVSmoothing.h"

#include "core/KVLinePrimitives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace KVMath {

KVProfile filterProfile(const KVProfile& profile, double maxGap, int minPoints)
{
    const int n = profile.size();
    std::vector<KVVector2D<double>> points(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        points[size_t(i)] = KVVector2D<double>(profile.points[i].x, profile.points[i].y);

    KVVector2D<double>** contours = nullptr;
    int contourCount = 0;
    int* sizes = nullptr;
    // The pieces come back as arrays freed here with delete[], each one whether kept or not, then
    // the two tables.
    profile2contours(points.data(), n, maxGap, contours, contourCount, sizes);

    KVProfile result;
    for (int c = 0; c < contourCount; ++c) {
        if (sizes[c] >= minPoints) {
            for (int i = 0; i < sizes[c]; ++i)
                result.append(KVPointXY(float(contours[c][i].x), float(contours[c][i].y)), true);
        }
        delete[] contours[c];
    }
    delete[] contours;
    delete[] sizes;
    return result;
}

bool luDecomposition(double* a, int n, int* permutation, double& parity)
{
    const double tiny = 1e-20;
    std::vector<double> scale(static_cast<size_t>(n));
    // Each row is scaled by its largest magnitude, so the pivot choice ignores row scale; an
    // all-zero row returns false before a is changed.
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(a[i * n + j]));
        if (big == 0.0)
            return false;
        scale[size_t(i)] = 1.0 / big;
    }
    parity = 1.0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i * n + j];
            for (int k = 0; k < i; ++k)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i * n + j];
            for (int k = 0; k < j; ++k)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            // Ties go to the later row because of >=; a column of zeros on and below the diagonal
            // picks row n − 1.
            const double merit = scale[size_t(i)] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < n; ++k)
                std::swap(a[pivot * n + k], a[j * n + k]);
            parity = -parity;
            // Row j's scale moves with it to position pivot; scale[j] is not read again.
            scale[size_t(pivot)] = scale[size_t(j)];
        }
        permutation[j] = pivot;
        // a ends with L below the diagonal (its unit diagonal not stored) and U on and above it; a
        // zero pivot becomes 1e-20 to keep the divisions finite.
        if (a[j * n + j] == 0.0)
            a[j * n + j] = tiny;
        if (j != n - 1) {
            const double inv = 1.0 / a[j * n + j];
            for (int i = j + 1; i < n; ++i)
                a[i * n + j] *= inv;
        }
    }
    return true;
}

void luBackSubstitution(const double* a, int n, const int* permutation, double* b)
{
    // Rows before the first nonzero sum contribute nothing, so the inner loop starts at
    // firstNonZero.
    int firstNonZero = -1;
    for (int i = 0; i < n; ++i) {
        const int p = permutation[i];
        double sum = b[p];
        b[p] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j)
                sum -= a[i * n + j] * b[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= a[i * n + j] * b[j];
        b[i] = sum / a[i * n + i];
    }
}

bool savitzkyGolayCoefficients(double* c, int np, int nl, int nr, int derivative, int order)
{
    if (nl < 0 || nr < 0 || derivative < 0 || derivative > order)
        return false;
    // Widened to 64 bits so nl + nr + 1 cannot overflow; order ≤ window − 1 leaves at least as
    // many points as coefficients.
    const qint64 window = qint64(nl) + nr + 1;
    if (np < window || order > window - 1)
        return false;

    const int m = order + 1;
    // Power sums sum_k k^p for p = 0 .. 2 * order, with 0^0 = 1.
    std::vector<double> powerSums(size_t(2 * order + 1), 0.0);
    for (int k = -nl; k <= nr; ++k) {
        double power = 1.0;
        for (int p = 0; p <= 2 * order; ++p) {
            powerSums[size_t(p)] += power;
            power *= k;
        }
    }
    std::vector<double> a(size_t(m) * size_t(m));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            a[size_t(i * m + j)] = powerSums[size_t(i + j)];

    std::vector<int> permutation(static_cast<size_t>(m));
    double parity = 1.0;
    // The power-sum matrix of accepted arguments is never singular.
    luDecomposition(a.data(), m, permutation.data(), parity);
    std::vector<double> b(size_t(m), 0.0);
    b[size_t(derivative)] = 1.0;
    luBackSubstitution(a.data(), m, permutation.data(), b.data());

    // c[0] belongs to offset −nl; entries from window to np − 1 stay 0. Example: nl = nr = 1,
    // order 0, derivative 0 give b = 1/3 and c = 1/3, 1/3, 1/3.
    for (int i = 0; i < np; ++i)
        c[i] = 0.0;
    int out = 0;
    // Each c_k = Σ_j b_j·k^j, so Σ c_k·y_k is the fitted polynomial's coefficient of k^derivative.
    for (int k = -nl; k <= nr; ++k) {
        double sum = b[0];
        double power = 1.0;
        for (int j = 1; j <= order; ++j) {
            power *= k;
            sum += b[size_t(j)] * power;
        }
        c[out++] = sum;
    }
    return true;
}

bool SavitzkyGolay1dCoefficients(double* coeffs, int order, int halfWidth, int derivative)
{
    if (halfWidth < 0 || halfWidth > (INT_MAX - 1) / 2)
        return false; // 2 * halfWidth + 1 would not be a window
    return savitzkyGolayCoefficients(coeffs, 2 * halfWidth + 1, halfWidth, halfWidth, derivative, order);
}

void convoluteCyclicaly(double* data, int n, double* kernel, int halfWidth)
{
    if (n < 1)
        return;
    // The sums read the copy so that already smoothed samples do not feed later ones. Example: n =
    // 5, halfWidth = 1, i = 0 reads samples 4, 0, 1. A negative halfWidth gives no terms, so every
    // sample becomes 0.
    const std::vector<double> copy(data, data + n);
    const qint64 width = 2 * qint64(halfWidth) + 1;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (qint64 j = 0; j < width; ++j) {
            // A true modulo: the same sample as (i + j - halfWidth + n) % n wherever
            // that is in range, and no read outside the copy when halfWidth > n.
            qint64 k = (i + j - halfWidth) % n;
            if (k < 0)
                k += n;
            sum += kernel[j] * copy[size_t(k)];
        }
        data[i] = sum;
    }
}

} // namespace KVMath
