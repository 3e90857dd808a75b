#include "KVSvd.h"

#include "KVOneBasedMatrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {

namespace {

constexpr int kMaxSweeps = 30;

// |a| with the sign of b, +|a| for b = 0.
double withSignOf(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// A value negligible against the matrix norm. Strict double comparison: the
// split points, and so the whole decomposition, depend on it.
bool negligible(double value, double anorm)
{
    return std::fabs(value) + anorm == anorm;
}

// Applies the rotations of one QR sweep, of columns (j, j + 1) with (c_j, s_j)
// for j = first … last − 1 in turn, to the 1-based rows 1..rows. Each row takes
// them in the sweep's order, so every element sees the same operations as when
// each rotation is applied to all rows before the next; a row at a time stays
// in cache.
// The element carried from one rotation to the next stays in a register, and
// four rows go at once so that their independent chains overlap.
void rotateAdjacentColumns(double** x, int rows, int first, int last, const double* c, const double* s)
{
    if (first >= last)
        return;
    int r = 1;
    for (; r + 3 <= rows; r += 4) {
        double* row0 = x[r];
        double* row1 = x[r + 1];
        double* row2 = x[r + 2];
        double* row3 = x[r + 3];
        double p0 = row0[first], p1 = row1[first], p2 = row2[first], p3 = row3[first];
        for (int j = first; j < last; ++j) {
            const double cj = c[j], sj = s[j];
            const double q0 = row0[j + 1], q1 = row1[j + 1], q2 = row2[j + 1], q3 = row3[j + 1];
            row0[j] = p0 * cj + q0 * sj;
            row1[j] = p1 * cj + q1 * sj;
            row2[j] = p2 * cj + q2 * sj;
            row3[j] = p3 * cj + q3 * sj;
            p0 = q0 * cj - p0 * sj;
            p1 = q1 * cj - p1 * sj;
            p2 = q2 * cj - p2 * sj;
            p3 = q3 * cj - p3 * sj;
        }
        row0[last] = p0;
        row1[last] = p1;
        row2[last] = p2;
        row3[last] = p3;
    }
    for (; r <= rows; ++r) {
        double* row = x[r];
        double p = row[first];
        for (int j = first; j < last; ++j) {
            const double q = row[j + 1];
            row[j] = p * c[j] + q * s[j];
            p = q * c[j] - p * s[j];
        }
        row[last] = p;
    }
}

// Scratch of one decomposition: the super-diagonal, a row of sums, and the
// rotations of a sweep for v and for a.
struct Scratch
{
    explicit Scratch(int n) : size(static_cast<size_t>(n) + 1), store(6 * size, 0.0) {}
    double* e() { return store.data(); }
    double* t() { return store.data() + size; }
    double* cV() { return store.data() + 2 * size; }
    double* sV() { return store.data() + 3 * size; }
    double* cA() { return store.data() + 4 * size; }
    double* sA() { return store.data() + 5 * size; }

    size_t size;
    std::vector<double> store;
};

// Householder reduction of a to bidiagonal form: w receives the diagonal, e the
// super-diagonal (e[1] = 0). Returns the norm used by the convergence tests.
// t is scratch of n + 1 doubles.
double bidiagonalize(double** a, int m, int n, double* w, double* e, double* t)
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
                const double f = a[i][i];
                g = -withSignOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                // Each later column j gets f_j = (Σ_k a(k, i)·a(k, j)) / h and then
                // a(k, j) += f_j·a(k, i); walked row by row, in the same order per j.
                for (int j = l; j <= n; ++j)
                    t[j] = 0.0;
                for (int k = i; k <= m; ++k) {
                    const double* row = a[k];
                    const double aki = row[i];
                    for (int j = l; j <= n; ++j)
                        t[j] += aki * row[j];
                }
                for (int j = l; j <= n; ++j)
                    t[j] = t[j] / h;
                for (int k = i; k <= m; ++k) {
                    double* row = a[k];
                    const double aki = row[i];
                    for (int j = l; j <= n; ++j)
                        row[j] += t[j] * aki;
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
        // A NaN column sum must reach the norm (std::max would drop it): every
        // later split test then fails, and the decomposition reports false.
        const double columnNorm = std::fabs(w[i]) + std::fabs(e[i]);
        anorm = anorm > columnNorm ? anorm : columnNorm;
    }
    return anorm;
}

// Accumulates the right-hand transformations into v; t is scratch of n + 1.
void accumulateRight(double** a, int n, double** v, const double* e, double* t)
{
    double g = 0.0;
    int l = 0;
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                for (int j = l; j <= n; ++j)
                    v[j][i] = (a[i][j] / a[i][l]) / g;
                // s_j = Σ_k a(i, k)·v(k, j), then v(k, j) += s_j·v(k, i), row by row.
                for (int j = l; j <= n; ++j)
                    t[j] = 0.0;
                for (int k = l; k <= n; ++k) {
                    const double* row = v[k];
                    const double aik = a[i][k];
                    for (int j = l; j <= n; ++j)
                        t[j] += aik * row[j];
                }
                for (int k = l; k <= n; ++k) {
                    double* row = v[k];
                    const double vki = row[i];
                    for (int j = l; j <= n; ++j)
                        row[j] += t[j] * vki;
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

// Accumulates the left-hand transformations into a, which becomes U; t is
// scratch of n + 1 doubles.
void accumulateLeft(double** a, int m, int n, const double* w, double* t)
{
    for (int i = std::min(m, n); i >= 1; --i) {
        const int l = i + 1;
        double g = w[i];
        for (int j = l; j <= n; ++j)
            a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            // f_j = ((Σ_k a(k, i)·a(k, j)) / a(i, i))·g, then a(k, j) += f_j·a(k, i),
            // row by row.
            for (int j = l; j <= n; ++j)
                t[j] = 0.0;
            for (int k = l; k <= m; ++k) {
                const double* row = a[k];
                const double aki = row[i];
                for (int j = l; j <= n; ++j)
                    t[j] += aki * row[j];
            }
            for (int j = l; j <= n; ++j)
                t[j] = (t[j] / a[i][i]) * g;
            for (int k = i; k <= m; ++k) {
                double* row = a[k];
                const double aki = row[i];
                for (int j = l; j <= n; ++j)
                    row[j] += t[j] * aki;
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
bool diagonalize(double** a, int m, int n, double* w, double** v, Scratch& scratch, double anorm)
{
    double* e = scratch.e();
    double* cV = scratch.cV();
    double* sV = scratch.sV();
    double* cA = scratch.cA();
    double* sA = scratch.sA();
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
                cV[j] = c;
                sV[j] = s;
                zz = safeHypotenuse(f, h);
                w[j] = zz;
                if (zz != 0.0) {
                    c = f / zz;
                    s = h / zz;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                cA[j] = c;
                sA[j] = s;
            }
            rotateAdjacentColumns(v, n, l, k, cV, sV);
            rotateAdjacentColumns(a, m, l, k, cA, sA);
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
    return true;
}

} // namespace

double safeHypotenuse(double a, double b)
{
    // Single precision on purpose, in locals so that concurrent decompositions
    // share nothing.
    const double absa = std::fabs(a);
    const double absb = std::fabs(b);
    if (absa > absb) {
        const float r = static_cast<float>(absb / absa);
        const float r2 = (r == 0.0f) ? 0.0f : r * r;
        return absa * std::sqrt(1.0 + static_cast<double>(r2));
    }
    if (absb == 0.0)
        return 0.0;
    const float r = static_cast<float>(absa / absb);
    const float r2 = (r == 0.0f) ? 0.0f : r * r;
    return absb * std::sqrt(1.0 + static_cast<double>(r2));
}

bool svdcmp(double** a, int m, int n, double* const w, double** v)
{
    if (m < 0 || n < 0)
        return false;
    Scratch scratch(n);
    const double anorm = bidiagonalize(a, m, n, w, scratch.e(), scratch.t());
    accumulateRight(a, n, v, scratch.e(), scratch.t());
    accumulateLeft(a, m, n, w, scratch.t());
    return diagonalize(a, m, n, w, v, scratch, anorm);
}

void svdBackSubstitution(double** u, const double* w, double** v, int m, int n, const double* b, double* x)
{
    if (m < 0 || n < 0)
        return;
    std::vector<double> t(static_cast<size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        if (w[j] != 0.0) {
            for (int i = 1; i <= m; ++i)
                s += u[i][j] * b[i];
            s /= w[j];
        }
        t[static_cast<size_t>(j)] = s;
    }
    for (int j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int k = 1; k <= n; ++k)
            s += v[j][k] * t[static_cast<size_t>(k)];
        x[j] = s;
    }
}

bool svdLeastSquares(const double* A, const double* b, int m, int n, double tol, double* x)
{
    if (m < 0 || n < 0)
        return false;
    KVOneBasedMatrix u(m, n);
    u.assign(A);
    KVOneBasedMatrix v(n, n);
    std::vector<double> w(static_cast<size_t>(n) + 1, 0.0);
    if (!svdcmp(u.rows(), m, n, w.data(), v.rows()))
        return false;

    double wmax = 0.0;
    for (int j = 1; j <= n; ++j)
        if (w[static_cast<size_t>(j)] > wmax)
            wmax = w[static_cast<size_t>(j)];
    const double threshold = tol * wmax;
    for (int j = 1; j <= n; ++j)
        if (w[static_cast<size_t>(j)] < threshold)
            w[static_cast<size_t>(j)] = 0.0;

    std::vector<double> b1(static_cast<size_t>(m) + 1, 0.0);
    std::copy(b, b + m, b1.begin() + 1);
    std::vector<double> x1(static_cast<size_t>(n) + 1, 0.0);
    svdBackSubstitution(u.rows(), w.data(), v.rows(), m, n, b1.data(), x1.data());
    std::copy(x1.begin() + 1, x1.end(), x);
    return true;
}

} // namespace KVMath
