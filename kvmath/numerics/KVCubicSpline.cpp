/*
 * Builds spline coefficient tables by solving for the second derivatives M at the knots, then
 * turning each interval's two end values of M into a table row. cubicInterpolation sets up a
 * tridiagonal system whose first and last rows carry the end slopes; periodicCubicInterpolation
 * sets up a cyclic one whose corners link the first and last unknowns. Both solvers eliminate
 * without pivoting and leave M in the diag array, from which writeRow fills each row.
 * getCubicInterpolatedValue finds the row by a forward scan of the knots.
 */
#include "KVCubicSpline.h"

#include <limits>
#include <vector>

namespace KVMath {

namespace {

// Every row is set to NaN first, so any row that a later early return leaves unwritten reads as
// NaN.
void fillWithNaN(int rows, double** coeffs)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < 4; ++k)
            coeffs[i][k] = nan;
}

// Row of the interval from knot `left` to knot `right`, from the second
// derivatives mLeft and mRight at its ends.
void writeRow(double* row, double yLeft, double yRight, double h, double mLeft, double mRight)
{
    // S'' runs linearly from mLeft to mRight, which gives the constant third derivative and the
    // right-end slope. For y = x^2 on [0, 1] with M = 2 at both ends and h = 1, the slope is 1 +
    // (4 + 2) / 6 = 2 and the third derivative is 0.
    row[0] = yRight;
    row[1] = (2.0 * mRight + mLeft) * h / 6.0 + (yRight - yLeft) / h;
    row[2] = mRight;
    row[3] = (mRight - mLeft) / h;
}

} // namespace

void solveTridiagonal(int n, const double* sub, double* diag, const double* super, double* rhs)
{
    if (n < 1)
        return;
    for (int i = 1; i < n; ++i) {
        // Forward elimination: m scales row i - 1 so that row i loses its sub-diagonal entry; a
        // zero pivot gives infinities or NaN.
        const double m = sub[i] / diag[i - 1];
        diag[i] -= m * super[i - 1];
        rhs[i] -= m * rhs[i - 1];
    }
    // Back substitution writes each solution into diag[i] once diag[i + 1] already holds the next
    // one. For example, diag (2, 2), sub[1] = super[0] = 1 and rhs (3, 3) reduce to diag[1] = 1.5
    // and rhs[1] = 1.5, giving x = (1, 1).
    diag[n - 1] = rhs[n - 1] / diag[n - 1];
    for (int i = n - 2; i >= 0; --i)
        diag[i] = (rhs[i] - super[i] * diag[i + 1]) / diag[i];
}

void solveCyclicTridiagonal(int n, const double* sub, double* diag, const double* super, double upper,
                            double lower, double* rhs)
{
    if (n < 3)
        return;
    const int last = n - 1;
    // Fill-in of the last column (rows 0 .. n-2) and of the last row (columns 0 .. n-2).
    std::vector<double> lastColumn(size_t(n), 0.0);
    std::vector<double> lastRow(size_t(n), 0.0);
    // Row 0 gets upper, and row n - 2 gets its super-diagonal entry, which lies in the last
    // column; the last row gets lower and sub[n - 1] the same way.
    lastColumn[0] = upper;
    lastColumn[size_t(last - 1)] += super[last - 1];
    lastRow[0] = lower;
    lastRow[size_t(last - 1)] += sub[last];

    // Step i uses the finished row i twice: first to clear row i + 1's sub-diagonal entry (skipped
    // when row i + 1 is the last row), then to clear the last row's entry in column i, which
    // pushes fill-in one column right through super[i].
    for (int i = 0; i < last; ++i) {
        if (i + 1 < last) {
            const double m = sub[i + 1] / diag[i];
            diag[i + 1] -= m * super[i];
            lastColumn[size_t(i + 1)] -= m * lastColumn[size_t(i)];
            rhs[i + 1] -= m * rhs[i];
        }
        const double g = lastRow[size_t(i)] / diag[i];
        diag[last] -= g * lastColumn[size_t(i)];
        rhs[last] -= g * rhs[i];
        if (i + 1 < last)
            lastRow[size_t(i + 1)] -= g * super[i];
    }

    // Back substitution starts at the last unknown, since every other row refers to it through
    // lastColumn.
    const double xLast = rhs[last] / diag[last];
    diag[last] = xLast;
    diag[last - 1] = (rhs[last - 1] - lastColumn[size_t(last - 1)] * xLast) / diag[last - 1];
    for (int i = last - 2; i >= 0; --i)
        diag[i] = (rhs[i] - super[i] * diag[i + 1] - lastColumn[size_t(i)] * xLast) / diag[i];
}

void cubicInterpolation(int n, double* x, double* y, double startSlope, double endSlope, double** coeffs)
{
    if (n < 2)
        return;
    fillWithNaN(n - 1, coeffs);

    // h[i] = x_i - x_(i-1); the unknowns M (0-based here) are the second
    // derivatives at x_0 .. x_(n-1).
    std::vector<double> h(size_t(n), 0.0);
    for (int i = 1; i < n; ++i)
        h[size_t(i)] = x[i] - x[i - 1];
    std::vector<double> sub(size_t(n), 0.0), diag(size_t(n), 0.0), super(size_t(n), 0.0), rhs(size_t(n), 0.0);

    diag[0] = 2.0 * h[1];
    super[0] = h[1];
    rhs[0] = 6.0 * ((y[1] - y[0]) / h[1] - startSlope);
    for (int k = 1; k < n - 1; ++k) {
        sub[size_t(k)] = h[size_t(k)];
        diag[size_t(k)] = 2.0 * (h[size_t(k)] + h[size_t(k + 1)]);
        super[size_t(k)] = h[size_t(k + 1)];
        rhs[size_t(k)] = 6.0 * ((y[k + 1] - y[k]) / h[size_t(k + 1)] - (y[k] - y[k - 1]) / h[size_t(k)]);
    }
    sub[size_t(n - 1)] = h[size_t(n - 1)];
    diag[size_t(n - 1)] = 2.0 * h[size_t(n - 1)];
    rhs[size_t(n - 1)] = 6.0 * (endSlope - (y[n - 1] - y[n - 2]) / h[size_t(n - 1)]);

    solveTridiagonal(n, sub.data(), diag.data(), super.data(), rhs.data());
    const std::vector<double>& m = diag;

    for (int i = 1; i < n; ++i)
        writeRow(coeffs[i - 1], y[i - 1], y[i], h[size_t(i)], m[size_t(i - 1)], m[size_t(i)]);
}

void periodicCubicInterpolation(int n, double* x, double* y, double** coeffs)
{
    if (n < 2)
        return;
    fillWithNaN(n - 1, coeffs);
    const int m = n - 1; // intervals, and unknowns M_1 .. M_m at x_1 .. x_m (x_m closes onto x_0)
    // With fewer than three unknowns the corner elements would fall on the
    // off-diagonals; the cyclic solver does not handle that.
    if (m < 3)
        return;

    // 1-based h as in the formulas; h[m + 1] is h[1].
    std::vector<double> h(size_t(m + 2), 0.0);
    for (int i = 1; i <= m; ++i)
        h[size_t(i)] = x[i] - x[i - 1];
    h[size_t(m + 1)] = h[1];

    // 0-based system: unknown k - 1 is M_k.
    std::vector<double> sub(size_t(m), 0.0), diag(size_t(m), 0.0), super(size_t(m), 0.0), rhs(size_t(m), 0.0);
    for (int i = 1; i <= m; ++i) {
        const double yPrev = y[i - 1];
        // At the closing knot, y_0 stands for y_m and y_1 for the value one knot beyond, wrapping
        // round.
        const double yHere = i == m ? y[0] : y[i];
        const double yNext = i == m ? y[1] : y[i + 1];
        sub[size_t(i - 1)] = h[size_t(i)];
        diag[size_t(i - 1)] = 2.0 * (h[size_t(i)] + h[size_t(i + 1)]);
        super[size_t(i - 1)] = h[size_t(i + 1)];
        rhs[size_t(i - 1)] = 6.0 * ((yNext - yHere) / h[size_t(i + 1)] - (yHere - yPrev) / h[size_t(i)]);
    }
    // Both corners are h_1: the first equation couples M_1 to M_m (as M_0), and the last couples
    // M_m to M_1 (as M_(m+1)), each across the first interval.
    solveCyclicTridiagonal(m, sub.data(), diag.data(), super.data(), h[1], h[1], rhs.data());

    for (int k = 1; k <= m; ++k) {
        // M_0 equals M_m, which is found in the last slot.
        const double mLeft = k == 1 ? diag[size_t(m - 1)] : diag[size_t(k - 2)];
        writeRow(coeffs[k - 1], y[k - 1], y[k], h[size_t(k)], mLeft, diag[size_t(k - 1)]);
    }
}

double getCubicInterpolatedValue(double t, int n, double* x, double** coeffs)
{
    if (n < 2)
        return std::numeric_limits<double>::quiet_NaN();
    int i = 0;
    // The scan stops at n - 2, so a t before x_1 uses row 0 and a t past the last knot uses the
    // last row. For knots 0, 1, 2 and t = 1.5, this gives row 1 and d = -0.5.
    while (i < n - 2 && x[i + 1] <= t)
        ++i;
    const double d = t - x[i + 1];
    const double* c = coeffs[i];
    return ((c[3] / 6.0 * d + c[2] * 0.5) * d + c[1]) * d + c[0];
}

} // namespace KVMath
