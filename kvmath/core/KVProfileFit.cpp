#include "KVCircle.h"
#include "KVLine.h"
#include "KVLinePrimitives.h"
#include "KVProfile.h"
#include "KVProfileValueAt.h"

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace KVMath {

namespace {

// Fixed storage for the largest degree: power sums up to x^100, a 51 x 51 system.
constexpr int kMaxDegree = 50;
constexpr double kMinPivot = 1e-100;

// Result of the rotation search: the held angle, and the bounds of the profile
// turned by it about the search centre.
struct RectSearch
{
    float angle;
    KVPointXY centre;
    float minX, maxX, minY, maxY;
};

// False for a step that examines no angle or is not a number; the search turns
// the copy by the step about the origin, so after pass i it stands at i * step.
bool searchRect(const KVProfile& profile, float step, RectSearch& out)
{
    if (!(step > 0.0f) || !(step <= 180.0f))
        return false;
    const float passes = 180.0f / step;
    if (!(passes < float(INT_MAX)))
        return false;
    const int n = int(passes);

    KVProfile copy(profile);
    copy.calcRange();
    KVPointXY centre;
    copy.calcCenterPoint(centre);

    bool held = false;
    float heldWidth = kNaN;
    float heldAngle = 0.0f;
    for (int i = 0; i < n; ++i) {
        copy.calcRange();
        const float w = copy.size_x();
        // Strictly narrower only: the first angle wins a tie.
        if (!held || heldWidth > w) {
            held = true;
            heldWidth = w;
            heldAngle = float(i) * step;
        }
        copy.rotateEvklid(step);
    }

    KVProfile turned(profile);
    turned.shift(-centre.x, -centre.y, 0.0f);
    turned.rotateEvklid(heldAngle);
    turned.shift(centre.x, centre.y, 0.0f);
    turned.calcRange();
    out.angle = heldAngle;
    out.centre = centre;
    out.minX = turned.minX;
    out.maxX = turned.maxX;
    out.minY = turned.minY;
    out.maxY = turned.maxY;
    return true;
}

} // namespace

bool KVProfile::calcPolynomCoeffs(int degree, double* coeffs)
{
    if (degree < 1 || degree > kMaxDegree || !coeffs)
        return false;
    const int m = degree;
    double s[2 * kMaxDegree + 1] = {};
    double t[kMaxDegree + 1] = {};
    for (const KVPointXY& p : points) {
        const double x = p.x;
        const double y = p.y;
        double power = 1.0;
        for (int k = 0; k <= 2 * m; ++k) {
            s[k] += power;
            if (k <= m)
                t[k] += y * power;
            power *= x;
        }
    }

    // Unknowns in descending powers: entry i is the coefficient of x^(m - i).
    double a[kMaxDegree + 1][kMaxDegree + 1];
    double* b = coeffs;
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j <= m; ++j)
            a[i][j] = s[2 * m - i - j];
        b[i] = t[m - i];
    }

    // Plain elimination without row exchange; a pivot that is tiny or not a number
    // (from a NaN or infinite coordinate) means no usable fit.
    for (int p = 0; p <= m; ++p) {
        const double pivot = a[p][p];
        if (!(std::fabs(pivot) >= kMinPivot) || !std::isfinite(pivot))
            return false;
        for (int j = p; j <= m; ++j)
            a[p][j] /= pivot;
        b[p] /= pivot;
        for (int r = p + 1; r <= m; ++r) {
            const double f = a[r][p];
            for (int j = p; j <= m; ++j)
                a[r][j] -= f * a[p][j];
            b[r] -= f * b[p];
        }
    }
    for (int q = m; q >= 0; --q)
        for (int r = 0; r < q; ++r)
            b[r] -= b[q] * a[r][q];

    for (int k = 0; k <= m / 2; ++k)
        std::swap(b[k], b[m - k]);
    for (int k = 0; k <= m; ++k)
        if (!std::isfinite(coeffs[k]))
            return false;
    return true;
}

bool KVProfile::polynomFit(int degree)
{
    double c[kMaxDegree + 1];
    if (!calcPolynomCoeffs(degree, c))
        return false;
    for (KVPointXY& p : points) {
        const double x = p.x;
        double sum = 0.0;
        double power = 1.0;
        for (int k = 0; k <= degree; ++k) {
            sum += c[k] * power;
            power *= x;
        }
        p.y = float(sum);
    }
    return true;
}

bool KVProfile::calcLine(KVLine& line)
{
    return line.calcFromPointCloud(*this);
}

bool KVProfile::calcCircle(KVCircle& circle, float* relErr)
{
    return circle.calcFromPointCloud(*this, relErr);
}

void KVProfile::fitByLine(LineABC& line)
{
    std::vector<KVVector2D<double>> xy;
    xy.reserve(std::size_t(points.size()));
    for (const KVPointXY& p : points)
        xy.emplace_back(double(p.x), double(p.y));
    lsd(xy.data(), int(xy.size()), line);
}

float KVProfile::calcCorrelation()
{
    // Products in single precision, sums in double.
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const KVPointXY& p : points) {
        sx += double(p.x);
        sy += double(p.y);
        sxx += double(p.x * p.x);
        syy += double(p.y * p.y);
        sxy += double(p.x * p.y);
    }
    const double n = points.size();
    const double mx = sx / n;
    const double my = sy / n;
    return float(((sxy / n - my * mx) / std::sqrt(syy / n - my * my)) / std::sqrt(sxx / n - mx * mx));
}

KVProfile KVProfile::derivative()
{
    KVProfile slopes;
    for (int i = 0; i + 1 < points.size(); ++i) {
        const KVPointXY& a = points.at(i);
        const KVPointXY& b = points.at(i + 1);
        slopes.append(KVPointXY(a.x, (b.y - a.y) / (b.x - a.x)), false);
    }
    return slopes;
}

float KVProfile::calcY(float x, float tolerance, int* index)
{
    const int n = points.size();
    if (n < 1)
        return kNaN;
    if (n == 1) {
        // A NaN tolerance fails this test: one point says nothing about its neighbourhood.
        const KVPointXY& p = points.at(0);
        return (tolerance >= std::fabs(p.x - x)) ? p.y : kNaN;
    }

    int i = 0;
    for (; i < n; ++i) {
        const KVPointXY& p = points.at(i);
        if (p.x == x) {
            if (index)
                *index = i;
            return p.y;
        }
        if (p.x > x)
            break;
    }
    KVPointXY a, b;
    const int bracket = detail::bracketPair(points, i, a, b);
    if (index)
        *index = bracket;
    float decided;
    if (detail::pairDecidesValue(a, b, x, tolerance, decided))
        return decided;

    KVPointCloud<KVPointXY> pair;
    pair.append(a, false);
    pair.append(b, false);
    KVLine line;
    line.calcFromPointCloud(pair);
    // Outside the profile only a gentle slope is trusted for extrapolation.
    if ((bracket == -1 || bracket == n - 1) && std::fabs(line.k) > 1.0f)
        return kNaN;
    return line.y(x);
}


float KVProfile::calcCenterX()
{
    KVPointXY centre;
    return calcCenterPoint(centre) ? centre.x : kNaN;
}

float KVProfile::calcCenterY()
{
    KVPointXY centre;
    return calcCenterPoint(centre) ? centre.y : kNaN;
}

void KVProfile::calcRect(float* width, float* height, float* angle, float step)
{
    RectSearch r;
    if (!searchRect(*this, step, r))
        return;
    if (width)
        *width = r.maxX - r.minX;
    if (height)
        *height = r.maxY - r.minY;
    if (angle)
        *angle = r.angle;
}

void KVProfile::calcRect(KVPointCloud<KVPointXY>& rect, float* angle, float step)
{
    RectSearch r;
    if (!searchRect(*this, step, r))
        return;
    if (angle)
        *angle = r.angle;
    // The bounds are those of the turned profile: turning their corners back about
    // the same centre puts the rectangle around the profile's own points.
    KVProfile corners;
    corners.append(KVPointXY(r.minX, r.minY), false);
    corners.append(KVPointXY(r.minX, r.maxY), false);
    corners.append(KVPointXY(r.maxX, r.maxY), false);
    corners.append(KVPointXY(r.maxX, r.minY), false);
    corners.shift(-r.centre.x, -r.centre.y, 0.0f);
    corners.rotateEvklid(-r.angle);
    corners.shift(r.centre.x, r.centre.y, 0.0f);
    rect = corners;
}

} // namespace KVMath
