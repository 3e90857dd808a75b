/*
 * Implements contour2lines. The points are split at the points farthest from their chords, and
 * refit passes then alternate with moves of the inner breaks. Finally, corners lying far from
 * their break are split in two. The breaks and corners vectors stay parallel, with one corner per
 * break, through every step, and only at the end are they copied into arrays allocated with new[].
 */
#include "KVPolyline.h"

#include "core/KVLinePrimitives.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Point = KVVector2D<double>;

Point minus(const Point& a, const Point& b)
{
    return Point(a.x - b.x, a.y - b.y);
}

double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y;
}

double squared(const Point& a)
{
    return dot(a, a);
}

Point foot(const LineABC& line, const Point& p)
{
    Point f;
    nearestLinePointToPoint(line, p, f);
    return f;
}

LineABC lineThrough(const Point& from, const Point& to)
{
    LinePP s;
    s.x1 = from.x;
    s.y1 = from.y;
    s.x2 = to.x;
    s.y2 = to.y;
    LineABC l;
    LinePP2LineABC(s, l);
    return l;
}

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The inner point of [first, last] farthest from the infinite line through the ends;
// -1 when there is none. Ties keep the lowest index; coincident ends give NaN
// distances, so the first inner point is taken.
int farthestFromChord(const Point* p, int first, int last, double& distance)
{
    if (first + 1 >= last)
        return -1;
    const double dx = p[last].x - p[first].x;
    const double dy = p[last].y - p[first].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double nx = -dy / length;
    const double ny = dx / length;
    auto distanceOf = [&](int k) {
        // This is the distance from the line, through the unit normal (nx, ny).
        return std::fabs(nx * (p[first].x - p[k].x) + ny * (p[first].y - p[k].y));
    };
    int best = first + 1;
    distance = distanceOf(best);
    for (int k = first + 2; k < last; ++k) {
        const double d = distanceOf(k);
        if (d > distance) {
            distance = d;
            best = k;
        }
    }
    return best;
}

// For example, with points (0,0), (1,0), (2,1), (3,0), (4,0) and maxDeviation 0.5, point 2 lies 1
// from the chord y = 0 and becomes a break. In span 0..2, point 1 lies 1/√5 ≈ 0.447 from its
// chord, and the same holds in span 2..4, so the breaks end as {0, 2, 4}.
std::vector<int> splitAtFarthestPoints(const Point* p, int n, double maxDeviation)
{
    std::vector<int> breaks{ 0, n - 1 };
    size_t i = 0;
    while (i + 1 < breaks.size()) {
        double d = 0;
        const int k = farthestFromChord(p, breaks[i], breaks[i + 1], d);
        // A distance equal to maxDeviation splits, and so does a NaN distance from coincident
        // ends, since NaN < maxDeviation is false.
        if (k == -1 || d < maxDeviation)
            ++i;
        else
            breaks.insert(breaks.begin() + long(i) + 1, k); // the left part is examined again first
    }
    return breaks;
}

// A corner the fits cannot place (parallel or degenerate fits) stays at its break.
Point orBreakPoint(const Point& corner, const Point& breakPoint)
{
    return finite(corner) ? corner : breakPoint;
}

// One refit pass: fits every piece, intersects neighbouring fits and merges pieces
// whose corner falls beyond the extent of one of them.
void refit(const Point* p, int n, std::vector<int>& breaks, std::vector<Point>& corners)
{
    // Piece j covers breaks[j]..breaks[j + 1] inclusive. lines has one spare entry so that it can
    // be indexed like breaks.
    std::vector<LineABC> lines(breaks.size());
    size_t j = 0;
    while (j + 1 < breaks.size()) {
        lsd(p + breaks[j], breaks[j + 1] - breaks[j] + 1, lines[j]);
        if (j == 0) {
            // The first corner is p[0] projected onto the first fit.
            corners[0] = orBreakPoint(foot(lines[0], p[0]), p[0]);
            ++j;
            continue;
        }
        const LineABC& before = lines[j - 1];
        const LineABC& after = lines[j];
        const Point q = p[breaks[j]];
        Point corner;
        linesIntersection(before, after, corner);
        corner = orBreakPoint(corner, q);
        // u runs along the earlier fit back to the previous break, v runs along the later fit
        // forward to the next break, and w runs from the break point to the corner. For example,
        // with v = (4,0) and w = (5,0.3), w·v = 20 ≥ 16 = |v|², so the corner lies beyond the next
        // piece and the pieces merge.
        const Point u = minus(foot(before, p[breaks[j - 1]]), foot(before, q));
        const Point v = minus(foot(after, p[breaks[j + 1]]), foot(after, q));
        const Point w = minus(corner, q);
        if (dot(w, v) >= squared(v) || dot(w, u) >= squared(u)) {
            // Removing break j joins pieces j - 1 and j. Break 0 and the last break are never
            // removed, so at least two breaks always remain.
            breaks.erase(breaks.begin() + long(j));
            corners.erase(corners.begin() + long(j));
            lines.erase(lines.begin() + long(j));
            --j; // the merged piece is fitted again
            continue;
        }
        corners[j] = corner;
        ++j;
    }
    const size_t last = breaks.size() - 1;
    // The last corner is p[n - 1] projected onto the last fit.
    corners[last] = orBreakPoint(foot(lines[last - 1], p[n - 1]), p[n - 1]);
}

// Slides each inner break to the bisector of the lines through its neighbouring
// corners; the previous break, already moved, tells which side is "before".
void moveBreaksToBisectors(const Point* p, std::vector<int>& breaks, const std::vector<Point>& corners)
{
    // Each break moves only within the open interval between its neighbours, so the breaks stay
    // strictly increasing.
    for (size_t m = 0; m + 2 < breaks.size(); ++m) {
        const LineABC l1 = lineThrough(corners[m], corners[m + 1]);
        const LineABC l2 = lineThrough(corners[m + 1], corners[m + 2]);
        const double ga = l1.A - l2.A;
        const double gb = l1.B - l2.B;
        const double gc = l1.C - l2.C;
        auto positive = [&](int k) { return ga * p[k].x + gb * p[k].y + gc > 0; };
        const bool s0 = positive(breaks[m]);
        int k = breaks[m + 1];
        if (positive(k) == s0) {
            while (k < breaks[m + 2] - 1 && positive(k + 1) == s0)
                ++k;
        } else {
            while (k > breaks[m] + 1 && positive(k - 1) != s0)
                --k;
        }
        breaks[m + 1] = k;
    }
}

// a and b are the feet of the break point on its two lines. length1 and length2 are the squared
// lengths of the neighbouring pieces along them, and d1 and d2 are the squared distances from the
// corner to the feet. For example, with factor 2, a shorter piece of length 1 and a corner 3 from
// a foot, 9 > 1 · 4, so the corner becomes a and a new vertex b is added on the same break index.
// With factor 1e300, factor2 overflows to infinity and the test never holds.
void splitFarCorners(const Point* p, double factor, std::vector<int>& breaks, std::vector<Point>& corners)
{
    const double factor2 = factor * factor;
    for (size_t j = 0; j + 2 < breaks.size(); ++j) {
        const LineABC l1 = lineThrough(corners[j], corners[j + 1]);
        const LineABC l2 = lineThrough(corners[j + 1], corners[j + 2]);
        const Point q = p[breaks[j + 1]];
        const Point a = foot(l1, q);
        const Point b = foot(l2, q);
        const double length1 = squared(minus(a, foot(l1, p[breaks[j]])));
        const double length2 = squared(minus(foot(l2, p[breaks[j + 2]]), b));
        const double d1 = squared(minus(corners[j + 1], a));
        const double d2 = squared(minus(corners[j + 1], b));
        if (std::max(d1, d2) > std::min(length1, length2) * factor2) {
            breaks.insert(breaks.begin() + long(j) + 2, breaks[j + 1]);
            corners[j + 1] = a;
            corners.insert(corners.begin() + long(j) + 2, b);
            // Together with the loop's own increment, this steps over the new vertex pair.
            ++j; // over the new vertex
        }
    }
}

template<typename T>
T* newArrayOf(const std::vector<T>& v)
{
    // The unique_ptr frees the array if the copy throws, and release hands the array over to the
    // caller.
    std::unique_ptr<T[]> a(new T[v.size()]);
    std::copy(v.begin(), v.end(), a.get());
    return a.release();
}

} // namespace

void contour2lines(const KVVector2D<double>* points, int n, double maxDeviation, int refitPasses,
                   double cornerSplitFactor, int*& breakIndices, int& count, KVVector2D<double>*& corners)
{
    // The outputs are reset first, so the early returns leave 0 and nulls.
    breakIndices = nullptr;
    count = 0;
    corners = nullptr;
    if (n < 1)
        return;
    if (n == 1) {
        breakIndices = new int[1]{ 0 };
        count = 1;
        return;
    }

    std::vector<int> breaks = splitAtFarthestPoints(points, n, maxDeviation);
    std::vector<Point> vertices(breaks.size());
    // Without refit passes, each corner is its break point itself.
    if (refitPasses <= 0) {
        for (size_t i = 0; i < breaks.size(); ++i)
            vertices[i] = points[breaks[i]];
    }
    for (int pass = 0; pass < refitPasses; ++pass) {
        refit(points, n, breaks, vertices);
        // No move follows the last pass, so the returned corners are the fits for the returned
        // breaks.
        if (pass + 1 < refitPasses && breaks.size() > 2)
            moveBreaksToBisectors(points, breaks, vertices);
    }
    splitFarCorners(points, cornerSplitFactor, breaks, vertices);

    // The break array is held in a unique_ptr while the corner array is allocated, so a failing
    // allocation does not leak it.
    std::unique_ptr<int[]> outBreaks(newArrayOf(breaks));
    corners = newArrayOf(vertices);
    breakIndices = outBreaks.release();
    count = int(breaks.size());
}
