/*
 * Holds an Akima spline as one row of four cubic coefficients per knot, in two owned arrays that
 * clear() frees and that every build or assignment clears first. buildFromPointCloud sorts a copy
 * of the points and passes it through buildAkimaSpline to buildFromSortedPoints, which computes a
 * slope per knot and then the Hermite coefficients. calcY finds a knot's row by bisection and
 * evaluates its cubic at the offset from that knot, and generatePointCloud samples calcY over a
 * range.
 */
#include "KVInterpolant.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {

KVInterpolant::KVInterpolant()
    : knotX(nullptr), coeffs(nullptr), count(0), type(KVInterpolantEmpty)
{
}

KVInterpolant::KVInterpolant(const KVPointCloud<KVPointXY>& points, _KVInterpolantType_ kind)
    : KVInterpolant()
{
    buildFromPointCloud(points, kind);
}

KVInterpolant::KVInterpolant(const KVInterpolant& other)
    : KVInterpolant()
{
    *this = other;
}

KVInterpolant::~KVInterpolant()
{
    clear();
}

void KVInterpolant::clear()
{
    delete[] knotX;
    delete[] coeffs;
    knotX = nullptr;
    coeffs = nullptr;
    count = 0;
    type = KVInterpolantEmpty;
}

KVInterpolant& KVInterpolant::operator=(const KVInterpolant& other)
{
    // Without this early return, clear() would free the very arrays about to be copied from.
    if (this == &other)
        return *this;
    clear();
    if (other.count > 0) {
        knotX = new float[other.count];
        coeffs = new float[4 * std::size_t(other.count)];
        std::copy(other.knotX, other.knotX + other.count, knotX);
        std::copy(other.coeffs, other.coeffs + 4 * std::size_t(other.count), coeffs);
    }
    count = other.count;
    type = other.type;
    return *this;
}

int KVInterpolant::buildFromPointCloud(const KVPointCloud<KVPointXY>& points, _KVInterpolantType_ kind)
{
    if (kind == KVInterpolantEmpty)
        return 0;
    clear();
    if (kind != KVInterpolantAkima)
        return 0;
    KVPointCloud<KVPointXY> sorted;
    sorted = points;
    sorted.sort(Ascending, Ascending);
    return buildAkimaSpline(&sorted);
}

int KVInterpolant::buildAkimaSpline(KVPointCloud<KVPointXY>* sorted)
{
    const std::vector<KVPointXY> knots(sorted->points.cbegin(), sorted->points.cend());
    return buildFromSortedPoints(knots.data(), int(knots.size()));
}

int KVInterpolant::buildFromSortedPoints(const KVPointXY* p, int n)
{
    clear();
    if (n < 3)
        return 0;

    // m[i] is the chord slope from knot i to knot i + 1, so n knots give n − 1 slopes.
    std::vector<float> m(std::size_t(n) - 1);
    for (int i = 0; i + 1 < n; ++i)
        m[i] = (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x);

    // The two knots at each end take the slope of the parabola through the three
    // end knots; with n == 3 the spline is that parabola.
    std::vector<float> t(std::size_t(n), 0.0f);
    t[0] = diff3p(p[0].x, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
    t[1] = diff3p(p[1].x, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
    // Akima slope: each neighbouring chord slope is weighted by the slope change on the far side.
    // With m[j−2..j+1] = 0, 0, 1, 2, wL = 0 and wR = 1, so t[j] = 0 and the knot follows the flat
    // side. The loop runs only for n ≥ 5; with 4 knots every slope comes from an end parabola.
    for (int j = 2; j <= n - 3; ++j) {
        const float wL = std::fabs(m[j - 1] - m[j - 2]);
        const float wR = std::fabs(m[j + 1] - m[j]);
        // Both sides straight: this is the slope at p[j] of the parabola through knots j − 1, j
        // and j + 1.
        if (wL + wR == 0.0f)
            t[j] = ((p[j].x - p[j - 1].x) * m[j] + (p[j + 1].x - p[j].x) * m[j - 1]) / (p[j + 1].x - p[j - 1].x);
        else
            t[j] = (wR * m[j - 1] + wL * m[j]) / (wL + wR);
    }
    const KVPointXY& a = p[n - 3];
    const KVPointXY& b = p[n - 2];
    const KVPointXY& c = p[n - 1];
    t[n - 2] = diff3p(b.x, a.x, a.y, b.x, b.y, c.x, c.y);
    t[n - 1] = diff3p(c.x, a.x, a.y, b.x, b.y, c.x, c.y);

    knotX = new float[n];
    coeffs = new float[4 * std::size_t(n)];
    for (int i = 0; i < n; ++i) {
        float* row = coeffs + 4 * i;
        knotX[i] = p[i].x;
        row[0] = p[i].y;
        row[1] = t[i];
        // The last knot's row keeps c2 = c3 = 0; calcY reads it only for a NaN x.
        row[2] = 0.0f;
        row[3] = 0.0f;
        if (i + 1 < n) {
            // Cubic Hermite segment meeting both knots with both slopes.
            const float h = p[i + 1].x - p[i].x;
            // These make the cubic in d = x − p[i].x reach p[i+1].y with slope t[i+1] at d = h.
            // For h = 1, y going from 0 to 1 and both slopes 1, c2 = c3 = 0 and the segment is y =
            // d.
            row[2] = (3.0f * (p[i + 1].y - p[i].y) - 2.0f * t[i] * h - t[i + 1] * h) / (h * h);
            row[3] = (2.0f * (p[i].y - p[i + 1].y) + t[i] * h + t[i + 1] * h) / (h * h * h);
        }
    }
    count = n;
    type = KVInterpolantAkima;
    return n;
}

// Slope at x of the parabola y0 + b·(x − x0) + a·(x − x0)² through the three points. For (0,0),
// (1,1), (2,4): a = 1, b = 0, and the slope at x = 2 is 4.
float KVInterpolant::diff3p(float x, float x0, float y0, float x1, float y1, float x2, float y2)
{
    const float h1 = x1 - x0;
    const float h2 = x2 - x0;
    const float a = ((y2 - y0) - (h2 / h1) * (y1 - y0)) / (h2 * h2 - h1 * h2);
    const float b = ((y1 - y0) - a * (h1 * h1)) / h1;
    return b + 2.0f * a * (x - x0);
}

float KVInterpolant::calcY(float x) const
{
    if (type == KVInterpolantEmpty || count < 1)
        return kNaN;
    if (x < knotX[0] || x > knotX[count - 1])
        return kNaN;
    // Bisection ends with lo the last knot below x, or 0 when x is the first knot, so x on an
    // inner knot evaluates the segment ending there: knots 0, 1, 2 and x = 1 give lo = 0, d = 1.
    int lo = 0;
    if (count > 1) {
        // A NaN x ends in the last row, whose cubic is never meant to be read: NaN.
        int hi = count;
        while (lo != hi - 1) {
            const int mid = (lo + hi) / 2;
            if (knotX[mid] < x || std::isnan(x))
                lo = mid;
            else
                hi = mid;
        }
    }
    if (type != KVInterpolantAkima)
        return kNaN;
    const float* row = coeffs + 4 * lo;
    const float d = x - knotX[lo];
    return ((row[3] * d + row[2]) * d + row[1]) * d + row[0];
}

int KVInterpolant::generatePointCloud(KVPointCloud<KVPointXY>& out, float step, float x0, float x1) const
{
    if (step <= 0.0f || count < 1)
        return 0;
    if (!out.isEmpty())
        out.clear();
    const float start = std::isnan(x0) ? knotX[0] : std::max(x0, knotX[0]);
    const float end = std::isnan(x1) ? knotX[count - 1] : std::min(x1, knotX[count - 1]);
    float x = start;
    for (;;) {
        const float y = calcY(x);
        // An x0 beyond the last knot starts outside the knots; its NaN is skipped and out ends
        // empty.
        if (!std::isnan(y))
            out += KVPointXY(x, y);
        const float next = x + step;
        // Far from 0 a tiny step no longer moves x: stop instead of looping for ever.
        if (next == x || !(next < end))
            break;
        x = next;
    }
    return out.size();
}

int KVInterpolant::generatePointCloudH(KVPointCloud<KVPointXY>&, float, float, float, float) const
{
    return 0;
}

} // namespace KVMath
