/*
 * Free geometry helpers in double precision: segments given by two end points, lines in the form
 * A·x + B·y + C = 0, and point sequences. Segments are turned into lines with a unit normal to
 * measure point distances and sides; lines can be intersected, a point projected onto a line, and
 * a line fitted to points by orthogonal least squares. profile2contours splits an ordered sequence
 * of points into contours by a distance gap, returning arrays that the caller then owns.
 */
#include "KVLinePrimitives.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// pi/2 as a float constant, widened: the line fit's second candidate angle is
// defined with it, and results depend on it in the last digits.
constexpr double kHalfPiFromFloat = 1.5707963705062866;

double distance(const KVVector2D<double>& a, const KVVector2D<double>& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Signed value A·(x1 − px) + B·(y1 − py) with the segment's normalised normal.
double signedOffset(const LinePP& s, const KVVector2D<double>& p)
{
    // This equals −(A·px + B·py + C), the signed distance from the line: for the segment
    // (0,0)–(1,0) the point (0,1) gives −1, so points left of the direction p1→p2 (y up) are
    // negative.
    LineABC l;
    LinePP2LineABC(s, l);
    return l.A * (s.x1 - p.x) + l.B * (s.y1 - p.y);
}

double residual(const KVVector2D<double>* points, int n, double c, double s, double offset)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double r = c * points[i].x + offset + s * points[i].y;
        sum += r * r;
    }
    return sum;
}

} // namespace

void LinePP2LineABC(const LinePP& s, LineABC& l)
{
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    // Equal end points give length 0 and NaN coefficients.
    const double length = std::sqrt(dx * dx + dy * dy);
    l.A = -dy / length;
    l.B = dx / length;
    l.C = -(l.A * s.x1 + l.B * s.y1);
}

double dist(const LinePP& segment, KVVector2D<double> point)
{
    return std::fabs(signedOffset(segment, point));
}

double distWithDir(const LinePP& segment, KVVector2D<double> point, int* side)
{
    const double t = signedOffset(segment, point);
    if (side)
        *side = t > 0 ? 1 : (t < 0 ? -1 : 0);
    return std::fabs(t);
}

void linesIntersection(const LineABC& l1, const LineABC& l2, KVVector2D<double>& p)
{
    // Cramer's rule on A·x + B·y = −C; parallel lines give det = 0.
    const double det = l1.A * l2.B - l2.A * l1.B;
    p.x = (l2.C * l1.B - l1.C * l2.B) / det;
    p.y = (l1.C * l2.A - l2.C * l1.A) / det;
}

void nearestLinePointToPoint(const LineABC& l, const KVVector2D<double>& p, KVVector2D<double>& q)
{
    // Dividing by A² + B² lets the normal have any length; for A = 0, B = 1, C = 0 the point (3,5)
    // gives (3,0).
    const double n = l.A * l.A + l.B * l.B;
    const double t = l.A * p.y - l.B * p.x;
    const double qx = (-l.C * l.A - t * l.B) / n;
    const double qy = (t * l.A - l.C * l.B) / n;
    q.x = qx; // p and q may be the same vector
    q.y = qy;
}

void lsd(const KVVector2D<double>* points, int n, LineABC& line)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        const double x = points[i].x;
        const double y = points[i].y;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    const double count = n;
    const double mx = sx / count;
    const double my = sy / count;
    // Covariances of x and y about the means.
    const double vxx = sxx / count - mx * mx;
    const double vxy = sxy / count - my * mx;
    const double vyy = syy / count - my * my;

    // The two extremal directions of the residual; the arctangent of a quotient,
    // so theta1 lies in [-pi/4, pi/4].
    const double theta1 = 0.5 * std::atan(2 * vxy / (vxx - vyy));
    const double theta2 = theta1 + kHalfPiFromFloat;
    struct Candidate
    {
        double c, s, offset;
    };
    // Each candidate is a unit normal (c, s) through the mean point, and its residual is the sum
    // of squared distances. Points (0,0), (1,0), (2,0) give theta1 = 0 with residual 2, so the
    // near-vertical normal theta2 wins and the line is y ≈ 0.
    auto candidate = [mx, my](double theta) {
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        return Candidate{ c, s, -(c * mx + s * my) };
    };
    const Candidate first = candidate(theta1);
    const Candidate second = candidate(theta2);
    // Ties go to the second candidate.
    const bool takeFirst = residual(points, n, second.c, second.s, second.offset)
                           > residual(points, n, first.c, first.s, first.offset);
    const Candidate& chosen = takeFirst ? first : second;
    line.A = chosen.c;
    line.B = chosen.s;
    line.C = chosen.offset;
}

// A point joins the contour holding its predecessor when strictly closer than gap to it; otherwise
// it joins the contour whose last point is nearest within gap, or else a new one. With gap 1, the
// points (0,0), (5,0), (0.5,0) give {(0,0), (0.5,0)} and {(5,0)}.
void profile2contours(const KVVector2D<double>* points, int n, double gap, KVVector2D<double>**& contours,
                      int& contourCount, int*& contourSizes)
{
    contours = nullptr;
    contourCount = 0;
    contourSizes = nullptr;
    if (n < 1)
        return;

    std::vector<std::vector<KVVector2D<double>>> found(1);
    found[0].push_back(points[0]);
    // current indexes the contour whose last point is the previous point.
    size_t current = 0;
    for (int i = 1; i < n; ++i) {
        const KVVector2D<double>& p = points[i];
        if (distance(p, points[i - 1]) < gap) {
            found[current].push_back(p);
            continue;
        }
        // The nearest last point within gap; "<=" hands ties to the later contour.
        double best = gap;
        size_t chosen = found.size();
        for (size_t k = 0; k < found.size(); ++k) {
            const double d = distance(p, found[k].back());
            if (d <= best) {
                best = d;
                chosen = k;
            }
        }
        if (chosen == found.size())
            found.emplace_back();
        found[chosen].push_back(p);
        current = chosen;
    }

    // Outputs are set only once every array exists, so a failed allocation leaks
    // nothing and leaves the caller with no contours.
    const size_t count = found.size();
    std::vector<std::unique_ptr<KVVector2D<double>[]>> arrays(count);
    for (size_t k = 0; k < count; ++k) {
        arrays[k].reset(new KVVector2D<double>[found[k].size()]);
        std::copy(found[k].begin(), found[k].end(), arrays[k].get());
    }
    std::unique_ptr<int[]> sizes(new int[count]);
    std::unique_ptr<KVVector2D<double>*[]> table(new KVVector2D<double>*[count]);
    for (size_t k = 0; k < count; ++k) {
        sizes[k] = int(found[k].size());
        // The caller owns each contour array, the table and the sizes, all allocated with new[].
        table[k] = arrays[k].release();
    }
    contourSizes = sizes.release();
    contours = table.release();
    contourCount = int(count);
}
