#include "KVCoinHull.h"

#include "KVAngles.h"

#include <cmath>

namespace KVMath {

namespace {

bool samePoint(const KVVector2D<double>& a, const KVVector2D<double>& b)
{
    return a.x == b.x && a.y == b.y;
}

int lowestPoint(const QList<KVVector2D<double>>& points)
{
    int start = 0;
    for (int i = 1; i < points.size(); ++i) {
        const KVVector2D<double>& p = points[i];
        const KVVector2D<double>& s = points[start];
        if (p.y < s.y || (p.y == s.y && p.x < s.x))
            start = i;
    }
    return start;
}

// The point touched next by the disc that rests on `current` with its centre in the
// direction `toCentre`: the one the disc meets first when it rolls counter-clockwise
// round `current`; the nearer one among equal angles. -1 when none is in reach.
int nextContact(const QList<KVVector2D<double>>& points, int current, KVVector2D<double> toCentre, double radius)
{
    const KVVector2D<double>& pc = points[current];
    int best = -1;
    double bestSine = 0.0, bestCosine = 1.0, bestDist = 0.0;
    for (int j = 0; j < points.size(); ++j) {
        if (j == current)
            continue;
        const KVVector2D<double> v(points[j].x - pc.x, points[j].y - pc.y);
        const double dist = std::sqrt(v.x * v.x + v.y * v.y);
        // Written as "not within" so that a NaN distance or radius is out of reach too.
        if (!(dist <= 2.0 * radius) || dist == 0.0)
            continue;
        const double s = dist / (2.0 * radius);
        const double q = std::sqrt(1.0 - s * s);
        // v turned clockwise by acos(s): towards the centre of the disc touching both.
        const KVVector2D<double> w(v.x * s + q * v.y, v.y * s - q * v.x);
        double sine, cosine;
        getSineCosineBetweenTwoVectors(toCentre, w, sine, cosine);
        bool take = best < 0;
        if (!take) {
            const int cmp = isFirstAngleSmallerThanSecond(sine, cosine, bestSine, bestCosine);
            take = cmp == 1 || (cmp == 0 && dist < bestDist);
        }
        if (take) {
            best = j;
            bestSine = sine;
            bestCosine = cosine;
            bestDist = dist;
        }
    }
    return best;
}

} // namespace

bool getCoinHull(QList<KVVector2D<double>>& points, double radius, QList<int>& hull)
{
    hull.clear();
    if (points.isEmpty())
        return true;
    if (points.size() == 1) {
        hull.append(0);
        return true;
    }

    const int start = lowestPoint(points);
    hull.append(start);
    int current = start;
    KVVector2D<double> toCentre(0.0, -1.0); // the disc starts below the lowest point
    for (;;) {
        const int next = nextContact(points, current, toCentre, radius);
        if (next < 0) {
            hull.append(start);
            return true;
        }
        hull.append(next);
        // The disc now rests on `next`: v turned counter-clockwise by acos(s).
        const KVVector2D<double> v(points[current].x - points[next].x, points[current].y - points[next].y);
        const double s = std::sqrt(v.x * v.x + v.y * v.y) / (2.0 * radius);
        const double q = std::sqrt(1.0 - s * s);
        toCentre = KVVector2D<double>(v.x * s - q * v.y, v.y * s + q * v.x);
        current = next;

        // Closed when the walk repeats its first step.
        const int k = hull.size();
        if (k != 2 && samePoint(points[hull[k - 1]], points[hull[1]])
            && samePoint(points[hull[k - 2]], points[hull[0]])) {
            hull.removeLast();
            return true;
        }
        if (k > 2 * points.size())
            return false;
    }
}

} // namespace KVMath
