/*
 * Reduces one profile's ordered points to corner polylines. extract first splits the points into
 * contours at gaps, then cuts each contour into spans at the points farthest from their chords. It
 * then runs five passes, each of which fits a total least-squares line per span, places vertices
 * where neighbouring lines meet, and slides the inner breaks. Contour carries points, breaks and
 * vertices between these stages. splitSpans must run before fitVertices, which sizes the vertices
 * from the breaks, and moveBreaks reads the vertices that the preceding fit left.
 */
#include "KVCornerPolylines.h"

#include <cmath>

namespace KVMath {
namespace cornerPolylines {

namespace {

double distance(const KVVector2D<double>& a, const KVVector2D<double>& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Points keep their input order inside each contour. For example, with gap 1 and points (0,0),
// (0.5,0), (5,0), (1,0), the third point opens contour 1. The fourth is 4 from (5,0), so the
// search finds contour 0, whose end (0.5,0) lies 0.5 away, and the point continues contour 0
// there.
std::vector<Contour> splitIntoContours(const std::vector<KVVector2D<double>>& points, double gap)
{
    std::vector<Contour> contours;
    if (points.empty())
        return contours;
    // The first point always opens contour 0, so every returned contour holds at least one point,
    // which splitSpans and fitVertices rely on.
    contours.emplace_back();
    contours[0].points.push_back(points[0]);
    // This is the contour that points[i - 1] joined, which need not be the newest one.
    size_t previousContour = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const KVVector2D<double>& p = points[i];
        // The test is strict, so a step of exactly gap counts as a gap.
        if (distance(p, points[i - 1]) < gap) {
            contours[previousContour].points.push_back(p);
            continue;
        }
        // The newest contour that ends near p continues.
        size_t target = contours.size();
        for (size_t c = contours.size(); c-- > 0;) {
            if (distance(contours[c].points.back(), p) < gap) {
                target = c;
                break;
            }
        }
        if (target == contours.size())
            contours.emplace_back();
        contours[target].points.push_back(p);
        previousContour = target;
    }
    return contours;
}

// Rebuilds breaks from scratch, starting from the two ends. While the farthest inner point of span
// k lies at least tolerance from its chord, that point is inserted and the shortened left span is
// examined again; otherwise k advances. A one-point contour keeps breaks {0}.
void splitSpans(Contour& contour, double tolerance)
{
    const int last = int(contour.points.size()) - 1;
    contour.breaks.clear();
    contour.breaks.push_back(0);
    if (last < 1)
        return;
    contour.breaks.push_back(last);
    size_t k = 0;
    while (k + 1 < contour.breaks.size()) {
        int index = -1;
        double d = 0;
        farthestPointFromChord(contour.points, contour.breaks[k], contour.breaks[k + 1], index, d);
        // farthestPointFromChord leaves index at -1 for a span without inner points, and d then
        // stays 0.
        if (index >= 0 && d >= tolerance)
            contour.breaks.insert(contour.breaks.begin() + long(k) + 1, index);
        else
            ++k;
    }
}

// Lines are fitted over whole spans, ends included, so neighbouring spans share their break point.
// The end vertices are the first and last points projected onto the first and last line. Each
// inner vertex is where the lines on either side of it meet; with breaks {0, 4, 9}, vertex 1 is
// the intersection of the fits over 0..4 and 4..9.
void fitVertices(Contour& contour)
{
    const size_t nb = contour.breaks.size();
    contour.vertices.assign(nb, KVVector2D<double>());
    // A one-point contour has the single break 0, and its vertex is the point itself, with no fit.
    if (contour.points.size() < 2) {
        contour.vertices[0] = contour.points[0];
        return;
    }
    std::vector<LineABC> lines(nb - 1);
    for (size_t s = 0; s + 1 < nb; ++s)
        lines[s] = fitLineRange(contour.points, contour.breaks[s], contour.breaks[s + 1]);
    nearestLinePointToPoint(lines.front(), contour.points[size_t(contour.breaks.front())], contour.vertices.front());
    nearestLinePointToPoint(lines.back(), contour.points[size_t(contour.breaks.back())], contour.vertices.back());
    for (size_t k = 1; k + 1 < nb; ++k)
        linesIntersection(lines[k - 1], lines[k], contour.vertices[k]);
}

// Slides each inner break to where the bisector of its two neighbouring lines
// crosses the points.
void moveBreaks(Contour& contour)
{
    const size_t nb = contour.breaks.size();
    if (nb < 3)
        return;
    // lineThroughPoints gives unit normals, so a x + b y + c is the difference of the two signed
    // distances and changes sign across a bisector. A break on the other side from break k steps
    // back while the point before it is also on the other side, stopping just after break k.
    // Otherwise it steps forward while the next point keeps the side, stopping just before break k
    // + 2.
    for (size_t k = 0; k + 2 < nb; ++k) {
        LineABC l1, l2;
        lineThroughPoints(contour.vertices[k], contour.vertices[k + 1], l1);
        lineThroughPoints(contour.vertices[k + 1], contour.vertices[k + 2], l2);
        const double a = l1.A - l2.A;
        const double b = l1.B - l2.B;
        const double c = l1.C - l2.C;
        auto side = [&](int i) {
            const KVVector2D<double>& p = contour.points[size_t(i)];
            return a * p.x + b * p.y + c > 0;
        };
        // When k > 0, break k has already been moved in this pass.
        const bool s = side(contour.breaks[k]);
        int br = contour.breaks[k + 1];
        if (side(br) != s) {
            while (br - 1 > contour.breaks[k] && side(br - 1) != s)
                --br;
        } else {
            while (br + 1 < contour.breaks[k + 2] && side(br + 1) == s)
                ++br;
        }
        contour.breaks[k + 1] = br;
    }
}

} // namespace

// The angle theta1 is the principal-axis angle from the second moments, and theta2 is
// perpendicular to it. Each angle gives a unit normal (cos, sin) of a line through the centroid,
// and the line with the smaller sum of squared distances is kept. For example, for points (0,0),
// (2,0), (4,0): sxx = 8 and syy = sxy = 0, so theta1 = 0 gives the line x = 2 with sum 8, while
// theta2 gives about y = 0 with a sum near 0, and that line is returned.
LineABC fitLineRange(const std::vector<KVVector2D<double>>& points, int from, int to)
{
    const int n = to - from + 1;
    double mx = 0, my = 0;
    for (int i = from; i <= to; ++i) {
        mx += points[size_t(i)].x;
        my += points[size_t(i)].y;
    }
    mx /= n;
    my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (int i = from; i <= to; ++i) {
        const double dx = points[size_t(i)].x - mx;
        const double dy = points[size_t(i)].y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double theta1 = std::atan(2 * sxy / (sxx - syy)) / 2;
    const double theta2 = theta1 + 1.5707963705062866; // pi/2 as a float
    auto lineAt = [&](double theta) {
        LineABC l;
        l.A = std::cos(theta);
        l.B = std::sin(theta);
        l.C = -(l.A * mx + l.B * my);
        return l;
    };
    auto squares = [&](const LineABC& l) {
        double sum = 0;
        for (int i = from; i <= to; ++i) {
            const double d = l.A * points[size_t(i)].x + l.B * points[size_t(i)].y + l.C;
            sum += d * d;
        }
        return sum;
    };
    const LineABC l1 = lineAt(theta1);
    const LineABC l2 = lineAt(theta2);
    return squares(l1) < squares(l2) ? l1 : l2;
}

void farthestPointFromChord(const std::vector<KVVector2D<double>>& points, int i0, int i1, int& index,
                            double& distance)
{
    index = -1;
    if (i1 - i0 < 2)
        return;
    // Distances come from dist against this chord segment.
    LinePP chord;
    chord.x1 = points[size_t(i0)].x;
    chord.y1 = points[size_t(i0)].y;
    chord.x2 = points[size_t(i1)].x;
    chord.y2 = points[size_t(i1)].y;
    double best = 0;
    for (int i = i0 + 1; i < i1; ++i) {
        const double d = dist(chord, points[size_t(i)]);
        // Taking the first inner point while index < 0 records it even at distance 0; later points
        // replace it only when strictly farther.
        if (index < 0 || d > best) {
            index = i;
            best = d;
        }
    }
    distance = best;
}

// Dividing by the length makes (A, B) a unit normal, so A x + B y + C is the signed distance,
// positive to the left of the direction p1 to p2.
void lineThroughPoints(const KVVector2D<double>& p1, const KVVector2D<double>& p2, LineABC& line)
{
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    line.A = -dy / length;
    line.B = dx / length;
    line.C = -(line.A * p1.x + line.B * p1.y);
}

std::vector<Contour> extract(const std::vector<KVVector2D<double>>& points, double gap, double tolerance)
{
    std::vector<Contour> contours = splitIntoContours(points, gap);
    for (Contour& contour : contours)
        splitSpans(contour, tolerance);
    // Every contour is fitted before any break moves, and the moves of a pass read the vertices
    // from the same pass.
    for (int pass = 0; pass < 5; ++pass) {
        for (Contour& contour : contours)
            fitVertices(contour);
        for (Contour& contour : contours)
            moveBreaks(contour);
    }
    return contours;
}

std::vector<Contour> extract(const KVProfile& profile, double gap, double tolerance)
{
    std::vector<KVVector2D<double>> points;
    points.reserve(size_t(profile.size()));
    // The profile's points are copied to doubles in their order.
    for (const KVPointXY& p : profile.points)
        points.emplace_back(p.x, p.y);
    return extract(points, gap, tolerance);
}

} // namespace cornerPolylines
} // namespace KVMath
