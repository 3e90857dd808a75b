#pragma once
// Test helper: the decomposition written out loop for loop in its textbook
// order, one column or one rotation at a time. The library's svdcmp walks its
// matrices differently to be quick; it must give these results to the bit.

#include "numerics/KVSvd.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plain {

using KVMath::safeHypotenuse;

constexpr int kMaxSweeps = 30;

// |a| with the sign of b, +|a| for b = 0.
inline double withSignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// A value negligible against the matrix norm. Strict double comparison: the
// split points, and so the whole decomposition, depend on it.
inline bool negligible(double value, double anorm)
{
    return std::fabs(value) + anorm == anorm;
}

// Rotates columns i and j of the 1-based rows 1..rows.
inline void rotateColumns(double** x, int rows, int j, int i, double c, double s)
{
    for (int r = 1; r <= rows; ++r) {
        const double p = x[r][j];
        const double q = x[r][i];
        x[r][j] = p * c + q * s;
        x[r][i] = q * c - p * s;
    }
}

// Householder reduction of a to bidiagonal form: w receives the diagonal, e the
// super-diagonal (e[1] = 0). Returns the norm used by the convergence tests.
inline double bidiagonalize(double** a, int m, int n, double* w, double* e)
{
    double g = 0.0, scale = 0.0, anorm = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        e[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k)
                scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                double f = a[i][i];
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j <= n; ++j) {
                    double sum = 0.0;
                    for (int k = i; k <= m; ++k)
                        sum += a[k][i] * a[k][j];
                    f = sum / h;
                    for (int k = i; k <= m; ++k)
                        a[k][j] += f * a[k][i];
                }
                for (int k = i; k <= m; ++k)
                    a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k)
                scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k <= n; ++k)
                    e[k] = a[i][k] / h;
                for (int j = l; j <= m; ++j) {
                    double sum = 0.0;
                    for (int k = l; k <= n; ++k)
                        sum += a[j][k] * a[i][k];
                    for (int k = l; k <= n; ++k)
                        a[j][k] += sum * e[k];
                }
                for (int k = l; k <= n; ++k)
                    a[i][k] *= scale;
            }
        }
        const double columnNorm = std::fabs(w[i]) + std::fabs(e[i]);
        anorm = anorm > columnNorm ? anorm : columnNorm;
    }
    return anorm;
}

// Accumulates the right-hand transformations into v.
inline void accumulateRight(double** a, int n, double** v, const double* e)
{
    double g = 0.0;
    int l = 0;
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                for (int j = l; j <= n; ++j)
                    v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j <= n; ++j) {
                    double s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += a[i][k] * v[k][j];
                    for (int k = l; k <= n; ++k)
                        v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j <= n; ++j)
                v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = e[i];
        l = i;
    }
}

// Accumulates the left-hand transformations into a, which becomes U.
inline void accumulateLeft(double** a, int m, int n, const double* w)
{
    for (int i = std::min(m, n); i >= 1; --i) {
        const int l = i + 1;
        double g = w[i];
        for (int j = l; j <= n; ++j)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                double s = 0.0;
                for (int k = l; k <= m; ++k)
                    s += a[k][i] * a[k][j];
                const double f = (s / a[i][i]) * g;
                for (int k = i; k <= m; ++k)
                    a[k][j] += f * a[k][i];
            }
            for (int j = i; j <= m; ++j)
                a[j][i] *= g;
        } else {
            for (int j = i; j <= m; ++j)
                a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }
}

// Diagonalises the bidiagonal form by implicit-shift QR sweeps; false when a
// singular value does not converge.
inline bool diagonalize(double** a, int m, int n, double* w, double** v, double* e, double anorm)
{
    for (int k = n; k >= 1; --k) {
        for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
            // Split search. e[1] is 0 by construction, so the search always ends at
            // l = 1 at the latest; stopping there explicitly keeps a NaN norm (from
            // non-finite input) from walking below the 1-based arrays.
            bool cancel = true;
            int l = k;
            for (; l >= 1; --l) {
                if (l == 1 || negligible(e[l], anorm)) {
                    cancel = false;
                    break;
                }
                if (negligible(w[l - 1], anorm))
                    break;
            }
            if (cancel) {
                const int nm = l - 1;
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = c * e[i];
                    if (negligible(f, anorm))
                        break;
                    const double g = w[i];
                    const double h = safeHypotenuse(f, g);
                    w[i] = h;
                    c = g / h;
                    s = -f / h;
                    for (int j = 1; j <= m; ++j) {
                        const double y = a[j][nm];
                        const double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            const double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            if (sweep == kMaxSweeps)
                return false;

            // Shift from the bottom 2×2 minor.
            double x = w[l];
            double y = w[k - 1];
            double g = e[k - 1];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = safeHypotenuse(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;

            // Next QR transformation.
            double c = 1.0, s = 1.0;
            for (int j = l; j <= k - 1; ++j) {
                const int i = j + 1;
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                double zz = safeHypotenuse(f, h);
                e[j] = zz;
                c = f / zz;
                s = h / zz;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                rotateColumns(v, n, j, i, c, s);
                zz = safeHypotenuse(f, h);
                w[j] = zz;
                if (zz != 0.0) {
                    c = f / zz;
                    s = h / zz;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotateColumns(a, m, j, i, c, s);
            }
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
    return true;
}


inline bool svdcmp(double** a, int m, int n, double* const w, double** v)
{
    std::vector<double> e(static_cast<size_t>(n) + 1, 0.0);
    const double anorm = bidiagonalize(a, m, n, w, e.data());
    accumulateRight(a, n, v, e.data());
    accumulateLeft(a, m, n, w);
    return diagonalize(a, m, n, w, v, e.data(), anorm);
}

} // namespace plain
