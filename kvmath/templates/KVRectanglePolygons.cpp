/*
 * Finds where a closed outline of segments passes through an axis-aligned rectangle and replaces
 * that stretch. getSegmentsInRectangle counts the segments that cross any rectangle edge and, when
 * there are exactly two, lists the indices from one crossing segment to the other along the inside
 * stretch. Both editing functions start from that list and take its first and last entries as the
 * crossing segments. makeOneIntersectionInRectangle joins them at the meeting point of their
 * lines, while makePolynomInRectangle swaps the inner segments for a sampled Bezier curve. When
 * the outline starts inside, the list wraps, and the edits then keep the index range from the last
 * entry to the first.
 */
#include "KVRectanglePolygons.h"

#include "KVContours.h"

#include "numerics/KVBezierTrajectory.h"

#include <algorithm>
#include <cmath>

namespace KVMath {

namespace {

KVVector2D<double> startOf(const LinePP& s)
{
    return KVVector2D<double>(s.x1, s.y1);
}

KVVector2D<double> endOf(const LinePP& s)
{
    return KVVector2D<double>(s.x2, s.y2);
}

double distance(const KVVector2D<double>& a, const KVVector2D<double>& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// Segments l to f of a polygon whose inside part runs across its start.
QList<LinePP> keepFromTo(const QList<LinePP>& polygon, int l, int f)
{
    // Both bounds are included, so the two crossing segments stay at the ends; with l = 2 and f =
    // 6 the result holds segments 2 to 6.
    QList<LinePP> kept;
    for (int i = l; i <= f; ++i)
        kept.append(polygon[i]);
    return kept;
}

} // namespace

bool getSegmentsInRectangle(QList<LinePP>& polygon, KVVector2D<double> corner1, KVVector2D<double> corner2,
                            QList<int>& indices)
{
    if (polygon.size() < 3)
        return false;
    // Normalising the corners lets the caller pass them in any order; the four edges then run
    // around the rectangle.
    const double xMin = std::min(corner1.x, corner2.x), xMax = std::max(corner1.x, corner2.x);
    const double yMin = std::min(corner1.y, corner2.y), yMax = std::max(corner1.y, corner2.y);
    const KVVector2D<double> topLeft(xMin, yMax), topRight(xMax, yMax);
    const KVVector2D<double> bottomRight(xMax, yMin), bottomLeft(xMin, yMin);
    const KVVector2D<double> edges[4][2] = {
        {topLeft, topRight}, {topRight, bottomRight}, {bottomRight, bottomLeft}, {bottomLeft, topLeft}};

    int crossings = 0;
    int first = -1, second = -1;
    // A segment counts once even when it crosses two edges, for example when it cuts off a corner.
    for (int i = 0; i < polygon.size(); ++i) {
        const KVVector2D<double> a = startOf(polygon[i]), b = endOf(polygon[i]);
        bool crosses = false;
        for (const auto& edge : edges)
            crosses = crosses || segmentsCross(a, b, edge[0], edge[1]);
        if (!crosses)
            continue;
        ++crossings;
        if (first < 0)
            first = i;
        else if (second < 0)
            second = i;
    }
    // Zero, one or more than two crossings leave the inside stretch undefined.
    if (crossings != 2 || first == polygon.size() - 1)
        return false;

    indices.clear();
    const LinePP& s0 = polygon[0];
    // The bounds are strict, so a start exactly on the border counts as outside. Example: six
    // segments, crossings at 1 and 4, start inside: the indices are 4, 5, 0, 1, and the crossing
    // segments are still first and last.
    if (s0.x1 > xMin && s0.x1 < xMax && s0.y1 > yMin && s0.y1 < yMax) {
        for (int i = second; i < polygon.size(); ++i)
            indices.append(i);
        for (int i = 0; i <= first; ++i)
            indices.append(i);
    } else {
        // Here the inside stretch runs from first to second, for example 1, 2, 3, 4.
        for (int i = first; i <= second; ++i)
            indices.append(i);
    }
    return true;
}

bool makeOneIntersectionInRectangle(QList<LinePP>& polygon, KVVector2D<double> corner1, KVVector2D<double> corner2)
{
    QList<int> indices;
    if (!getSegmentsInRectangle(polygon, corner1, corner2, indices))
        return false;
    const int f = indices.first();
    const int l = indices.last();

    LineABC lf, ll;
    LinePP2LineABC(polygon[f], lf);
    LinePP2LineABC(polygon[l], ll);
    KVVector2D<double> p;
    linesIntersection(lf, ll, p);
    // Parallel crossing segments meet nowhere; writing their NaN meeting point would
    // destroy the outline.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;

    // The closest pair of endpoints decides which ends move: index 0 is start/start, 1 start/end,
    // 2 end/start, 3 end/end. So which < 2 moves the start of f, and an even which moves the start
    // of l.
    const double d[4] = {distance(startOf(polygon[f]), startOf(polygon[l])),
                         distance(startOf(polygon[f]), endOf(polygon[l])),
                         distance(endOf(polygon[f]), startOf(polygon[l])),
                         distance(endOf(polygon[f]), endOf(polygon[l]))};
    const double smallest = *std::min_element(d, d + 4);
    const int smallestCount = int(std::count(d, d + 4, smallest));
    // On a tie no endpoint is moved, and only the segments between the two are dropped.
    if (smallestCount == 1) {
        const int which = int(std::find(d, d + 4, smallest) - d);
        LinePP& sf = polygon[f];
        LinePP& sl = polygon[l];
        if (which < 2) {
            sf.x1 = p.x;
            sf.y1 = p.y;
        } else {
            sf.x2 = p.x;
            sf.y2 = p.y;
        }
        if (which % 2 == 0) {
            sl.x1 = p.x;
            sl.y1 = p.y;
        } else {
            sl.x2 = p.x;
            sl.y2 = p.y;
        }
    }

    // For f <= l, segments f+1..l-1 lie inside and are erased; with indices 1..4, segments 2 and 3
    // go. In the wrapped case only l..f survive: the outside part with both crossing segments.
    if (f <= l) {
        polygon.erase(polygon.begin() + f + 1, polygon.begin() + l);
    } else {
        polygon = keepFromTo(polygon, l, f);
    }
    return true;
}

bool makePolynomInRectangle(QList<LinePP>& polygon, KVVector2D<double> corner1, KVVector2D<double> corner2)
{
    QList<int> indices;
    // Fewer than three indices means no segment lies between the crossing ones, so there is
    // nothing to smooth.
    if (!getSegmentsInRectangle(polygon, corner1, corner2, indices) || indices.size() < 3)
        return false;
    const int f = indices.first();
    const int l = indices.last();

    QList<KVVector2D<double>> knots;
    // The knots are the ends of every listed segment but the last. With indices 3, 4, 5 they are
    // the end of 3 and the end of 4, which is where 5 starts on a connected outline. The crossing
    // segments' directions give the end tangents.
    for (int k = 0; k + 1 < indices.size(); ++k)
        knots.append(endOf(polygon[indices[k]]));
    const LinePP& sf = polygon[f];
    const LinePP& sl = polygon[l];
    const KVVector2D<double> startDirection(sf.x2 - sf.x1, sf.y2 - sf.y1);
    const KVVector2D<double> endDirection(sl.x2 - sl.x1, sl.y2 - sl.y1);
    const QList<CubicBezierCurve> curves = interpolateTrajectory(knots, startDirection, endDirection, 1.0, 1.0);

    QList<LinePP> curve;
    int samples = 20;
    // Sampling tries 20, 40, 80, 160 and 320 points and stops at the first curve whose shortest
    // piece is below 0.2; otherwise the 320-point curve stays.
    for (int sampling = 0; sampling < 5; ++sampling, samples *= 2) {
        const KVProfile sampled = cubicBezierSpline2KVProfile(curves, samples);
        curve.clear();
        double shortest = 1e300;
        for (int i = 0; i + 1 < sampled.size(); ++i) {
            LinePP s;
            s.x1 = sampled.points[i].x;
            s.y1 = sampled.points[i].y;
            s.x2 = sampled.points[i + 1].x;
            s.y2 = sampled.points[i + 1].y;
            shortest = std::min(shortest, std::sqrt((s.x2 - s.x1) * (s.x2 - s.x1) + (s.y2 - s.y1) * (s.y2 - s.y1)));
            curve.append(s);
        }
        if (shortest < 0.2)
            break;
    }

    QList<LinePP> edited;
    // The curve takes the place of segments f+1..l-1. In the wrapped case it follows the kept part
    // and runs from the end of f, which closes the list.
    if (f <= l) {
        for (int i = 0; i <= f; ++i)
            edited.append(polygon[i]);
        edited.append(curve);
        for (int i = l; i < polygon.size(); ++i)
            edited.append(polygon[i]);
    } else {
        edited = keepFromTo(polygon, l, f);
        edited.append(curve);
    }
    polygon = edited;
    return true;
}

} // namespace KVMath
