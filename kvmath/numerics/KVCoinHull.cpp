#include "KVCoinHull.h"

#include "KVAngles.h"

#include "core/KVCellGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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

// The running choice of the next contact: the smallest angle from the direction
// to the disc's centre, the nearer point among equal angles, the first candidate
// always taken. Candidates must be offered in index order.
class ContactChoice
{
public:
    ContactChoice(const KVVector2D<double>& current, const KVVector2D<double>& toCentre, double radius)
        : pc(current), toCentre(toCentre), radius(radius)
    {
    }

    // The distance test of a candidate: true when it is in reach and not a duplicate.
    // Written as "not within" so that a NaN distance or radius is out of reach too.
    bool inReach(const KVVector2D<double>& p, double& dist) const
    {
        const double vx = p.x - pc.x, vy = p.y - pc.y;
        dist = std::sqrt(vx * vx + vy * vy);
        return (dist <= 2.0 * radius) && dist != 0.0;
    }

    // Offers point j at p, which passed inReach with distance dist.
    void offer(int j, const KVVector2D<double>& p, double dist)
    {
        const KVVector2D<double> v(p.x - pc.x, p.y - pc.y);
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

    int winner() const { return best; }

private:
    KVVector2D<double> pc;
    KVVector2D<double> toCentre;
    double radius;
    int best = -1;
    double bestSine = 0.0, bestCosine = 1.0, bestDist = 0.0;
};

// The points sorted into square cells a little wider than the disc's diameter, so
// that every point within reach of a point lies in its own cell or a neighbouring
// one. Only built where rounding cannot defeat that: finite coordinates and a reach
// whose squares neither overflow nor lose precision to underflow.
class ReachCells
{
public:
    bool build(const QList<KVVector2D<double>>& points, double radius)
    {
        const int n = points.size();
        const double reach = 2.0 * radius;
        if (n < kMinPoints || !(reach >= 1e-150 && reach <= 1e150))
            return false;
        double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
        for (const KVVector2D<double>& p : points) {
            if (!(std::fabs(p.x) <= 1e150 && std::fabs(p.y) <= 1e150))
                return false; // also NaN and infinite coordinates
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        size = reach * 1.001;
        const double spanX = std::floor((maxX - minX) / size) + 1.0;
        const double spanY = std::floor((maxY - minY) / size) + 1.0;
        if (!(spanX <= kMaxCellsPerAxis && spanY <= kMaxCellsPerAxis))
            return false;
        originX = minX;
        originY = minY;
        columns = int64_t(spanX);
        rows = int64_t(spanY);

        std::vector<detail::KeyedIndex> entries(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            int64_t cx, cy;
            cellOf(points[i], cx, cy);
            entries[size_t(i)] = detail::KeyedIndex{uint64_t(cy * columns + cx), int32_t(i)};
        }
        std::vector<uint32_t> counts;
        std::vector<detail::KeyedIndex> scratch;
        detail::stableSortByKey(entries, uint64_t(columns * rows), counts, scratch);
        keys.resize(size_t(n));
        indexes.resize(size_t(n));
        for (size_t i = 0; i < entries.size(); ++i) {
            keys[i] = entries[i].key;
            indexes[i] = entries[i].index;
        }
        return true;
    }

    // Appends the indexes of the points in the cells around p, unordered.
    void around(const KVVector2D<double>& p, std::vector<int>& out) const
    {
        int64_t cx, cy;
        cellOf(p, cx, cy);
        const int64_t firstColumn = std::max<int64_t>(cx - 1, 0);
        const int64_t lastColumn = std::min<int64_t>(cx + 1, columns - 1);
        for (int64_t r = std::max<int64_t>(cy - 1, 0); r <= std::min<int64_t>(cy + 1, rows - 1); ++r) {
            const uint64_t lo = uint64_t(r * columns + firstColumn);
            const uint64_t hi = uint64_t(r * columns + lastColumn);
            for (auto k = std::lower_bound(keys.begin(), keys.end(), lo); k != keys.end() && *k <= hi; ++k)
                out.push_back(indexes[size_t(k - keys.begin())]);
        }
    }

private:
    // Below this a plain scan is as quick.
    static constexpr int kMinPoints = 48;
    // Keeps the rounding of a cell position far below a cell's width.
    static constexpr double kMaxCellsPerAxis = 16777216.0;

    void cellOf(const KVVector2D<double>& p, int64_t& cx, int64_t& cy) const
    {
        cx = std::min<int64_t>(int64_t((p.x - originX) / size), columns - 1);
        cy = std::min<int64_t>(int64_t((p.y - originY) / size), rows - 1);
    }

    double size = 0.0, originX = 0.0, originY = 0.0;
    int64_t columns = 0, rows = 0;
    std::vector<uint64_t> keys;
    std::vector<int> indexes;
};

// The point touched next by the disc that rests on `current` with its centre in the
// direction `toCentre`: the one the disc meets first when it rolls counter-clockwise
// round `current`; the nearer one among equal angles. -1 when none is in reach.
// With cells, only the points of the neighbouring cells are looked at, in index
// order as in the plain scan, so the choice is the same.
int nextContact(const QList<KVVector2D<double>>& points, const ReachCells* cells, int current,
                KVVector2D<double> toCentre, double radius, std::vector<int>& near,
                std::vector<std::pair<int, double>>& inReach)
{
    ContactChoice choice(points[current], toCentre, radius);
    double dist;
    if (!cells) {
        for (int j = 0; j < points.size(); ++j)
            if (j != current && choice.inReach(points[j], dist))
                choice.offer(j, points[j], dist);
        return choice.winner();
    }
    near.clear();
    inReach.clear();
    cells->around(points[current], near);
    for (int j : near)
        if (j != current && choice.inReach(points[j], dist))
            inReach.emplace_back(j, dist);
    std::sort(inReach.begin(), inReach.end());
    for (const std::pair<int, double>& c : inReach)
        choice.offer(c.first, points[c.first], c.second);
    return choice.winner();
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
    ReachCells cells;
    const ReachCells* index = cells.build(points, radius) ? &cells : nullptr;
    std::vector<int> near;
    std::vector<std::pair<int, double>> inReach;
    int current = start;
    KVVector2D<double> toCentre(0.0, -1.0); // the disc starts below the lowest point
    for (;;) {
        const int next = nextContact(points, index, current, toCentre, radius, near, inReach);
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
