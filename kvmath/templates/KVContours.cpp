#include "KVContours.h"

#include "TSFindTemplate.h"

#include "core/KVLine.h"
#include "core/KVVersion.h"
#include "numerics/KVCoinHull.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace KVMath {

namespace {

double cross(const KVVector2D<double>& p, const KVVector2D<double>& q)
{
    return p.x * q.y - p.y * q.x;
}

KVVector2D<double> minus(const KVVector2D<double>& p, const KVVector2D<double>& q)
{
    return KVVector2D<double>(p.x - q.x, p.y - q.y);
}

bool opposite(double s, double t)
{
    return (s > 0 && t < 0) || (s < 0 && t > 0);
}

TSFindTemplateParams outlineParams(double maxDistanceBetweenPoints, double maxWidth, double minimumLineLength,
                                   double cornerSplitFactor)
{
    TSFindTemplateParams params;
    params.contourGap = maxDistanceBetweenPoints;
    params.lineMaxDeviation = maxWidth;
    params.refitPasses = 10;
    params.minLineLength = minimumLineLength;
    params.bothDirections = false;
    params.cornerSplitFactor = cornerSplitFactor;
    return params;
}

// The runs of one member (see getSegments) appended to `runs` as index pairs; y(i)
// is the y of the member's point i.
template<typename Y>
void appendRuns(int count, const Y& y, double Lmax, double Lmin, std::vector<int>& runs)
{
    if (count < 2)
        return;
    int i = 1;
    while (i < count) {
        const int start = i - 1;
        while (i < count && double(y(i) - y(i - 1)) < Lmax)
            ++i;
        const int end = i - 1;
        if (std::fabs(double(y(end) - y(start))) > Lmin) {
            runs.push_back(start);
            runs.push_back(end);
        }
        ++i;
    }
}

// The runs of one member with the traces of getSegments.
template<typename Y>
void tracedRuns(int count, const Y& y, double Lmax, double Lmin, std::vector<int>& runs)
{
    writeTrace(1, QString("Contours::getSegments(prof(size=%1), Lmax=%2, Lmin=%3)").arg(count).arg(Lmax).arg(Lmin));
    const size_t before = runs.size();
    appendRuns(count, y, Lmax, Lmin, runs);
    writeTrace(1, QString("Contours::getSegments returning res(count=%1) <ok>").arg(int(runs.size() - before)));
}

// The border points of a set of members, with the traces of getEdgePoints. Members
// gives size(), count(m), x(m, i) and y(m, i).
template<typename Members>
void appendEdgePoints(const Members& set, double Lmax, double Lmin, QList<KVVector2D<double>>& points)
{
    const int n = set.size();
    writeTrace(1, QString("Contours::getEdgePoints(profSet(size=%1), Lmax=%2, Lmin=%3)").arg(n).arg(Lmax).arg(Lmin));
    // The runs of member m are runs[first[m]] up to runs[first[m + 1]].
    std::vector<int> runs;
    std::vector<size_t> first;
    first.reserve(size_t(n) + 1);
    for (int m = 0; m < n; ++m) {
        first.push_back(runs.size());
        tracedRuns(set.count(m), [&set, m](int i) { return set.y(m, i); }, Lmax, Lmin, runs);
    }
    first.push_back(runs.size());
    // Strictly inside one of the runs of member m.
    auto insideRun = [&](int m, float y) {
        for (size_t r = first[size_t(m)]; r + 1 < first[size_t(m) + 1]; r += 2) {
            if (set.y(m, runs[r]) < y && y < set.y(m, runs[r + 1]))
                return true;
        }
        return false;
    };
    for (int m = 0; m < n; ++m) {
        for (size_t r = first[size_t(m)]; r + 1 < first[size_t(m) + 1]; r += 2) {
            const int s = runs[r];
            const int e = runs[r + 1];
            points.append(KVVector2D<double>(set.x(m, s), set.y(m, s)));
            for (int j = s + 1; j < e; ++j) {
                const float y = set.y(m, j);
                const bool covered = m > 0 && m + 1 < n && insideRun(m - 1, y) && insideRun(m + 1, y);
                if (!covered)
                    points.append(KVVector2D<double>(set.x(m, j), y));
            }
            points.append(KVVector2D<double>(set.x(m, e), set.y(m, e)));
        }
    }
    writeTrace(1, QString("Contours::getEdgePoints: returning true <points.count=%1>").arg(points.size()));
}

// The members of a profile set, as appendEdgePoints reads them.
struct SetMembers
{
    const KVProfileZSet& set;
    int size() const { return set.size(); }
    int count(int m) const { return set.profiles[m].size(); }
    float x(int m, int i) const { return set.profiles[m].points[i].x; }
    float y(int m, int i) const { return set.profiles[m].points[i].y; }
};

// The columns of a scan when the caller keeps none: the positions across of all
// columns in one array instead of a heap object per point. Column c, once placed,
// is the point (z, across[begin + i]) for i below count.
struct FlatColumns
{
    struct Column
    {
        float z;
        size_t begin;
        int count;
    };
    std::vector<float> across;
    std::vector<Column> members; // in set order

    int size() const { return int(members.size()); }
    int count(int m) const { return members[size_t(m)].count; }
    float x(int m, int) const { return members[size_t(m)].z; }
    float y(int m, int i) const { return across[members[size_t(m)].begin + size_t(i)]; }
};

// What a stable sort ascending gives where no comparison with NaN is true: each run
// between NaNs sorted on its own.
void sortBetweenNaNs(float* first, float* last)
{
    while (first < last) {
        while (first < last && std::isnan(*first))
            ++first;
        float* end = first;
        while (end < last && !std::isnan(*end))
            ++end;
        if (!std::is_sorted(first, end))
            std::stable_sort(first, end);
        first = end;
    }
}

// Each point (x, y) of every member becomes (member z, x).
void toScanPlane(KVProfileZSet& set)
{
    for (KVProfileZ& member : set.profiles) {
        for (KVPointXY& p : member.points) {
            p.y = p.x;
            p.x = member.z;
        }
    }
}

// The outline of the listed points as a profile, in walk order; false when the walk
// does not close.
bool coinHullProfile(QList<KVVector2D<double>>& points, double Rmax, KVProfile& outline)
{
    QList<int> hull;
    if (!getCoinHull(points, Rmax, hull))
        return false;
    outline.points.reserve(outline.points.size() + hull.size());
    for (int index : hull)
        outline.points.append(KVPointXY(float(points[index].x), float(points[index].y)));
    return true;
}

// Calls take(point) for every istep-th point of a profile of count >= 1 points and
// its last one, when useLevel is not set or the point lies below minimumLevel.
template<typename Take>
void takeColumnPoints(const Profile3D& profile, int istep, bool useLevel, double minimumLevel, const Take& take)
{
    const int count = profile.size();
    auto consider = [&](int i) {
        const Vector3D* p = profile.at(i);
        if (!useLevel || p->z < minimumLevel)
            take(p);
    };
    for (int i = 0; i < count - istep; i += istep)
        consider(i);
    consider(count - 1);
}

// The column of one scanner profile: every istep-th point and the last one, as (x, z),
// sorted by x, at the y of the profile's first point. A profile without points gives
// an empty column with z NaN.
KVProfileZ columnOf(const Profile3D& profile, int istep, bool useLevel, double minimumLevel)
{
    KVProfileZ column;
    if (profile.size() < 1)
        return column;
    takeColumnPoints(profile, istep, useLevel, minimumLevel,
                     [&column](const Vector3D* p) { column.points.append(KVPointXY(p->x, p->z)); });
    column.sort(Ascending, Ascending);
    column.z = profile.at(0)->y;
    return column;
}

// The same column appended to the flat columns (its z only: the points' z is
// dropped when the columns turn into the scan plane), not yet placed.
FlatColumns::Column flatColumnOf(const Profile3D& profile, int istep, bool useLevel, double minimumLevel,
                                 std::vector<float>& across)
{
    FlatColumns::Column column{std::numeric_limits<float>::quiet_NaN(), across.size(), 0};
    if (profile.size() < 1)
        return column;
    takeColumnPoints(profile, istep, useLevel, minimumLevel, [&across](const Vector3D* p) { across.push_back(p->x); });
    column.count = int(across.size() - column.begin);
    sortBetweenNaNs(across.data() + column.begin, across.data() + across.size());
    column.z = profile.at(0)->y;
    return column;
}

// Before the last member whose z exceeds the column's, else at the end. maxZ, the
// greatest z of the members (NaN while none has one), spares the backward search
// when no member can exceed the column, as with columns arriving in order.
template<typename List, typename Column, typename Insert>
void placeColumn(List& members, const Column& column, float& maxZ, const Insert& insert)
{
    if (maxZ > column.z) {
        for (int m = int(members.size()) - 1; m >= 0; --m) {
            if (members[m].z > column.z) {
                writeTrace(2, QString("Contours::convertProfilesZ2Lines insert profile(z=%1) to %2")
                                  .arg(column.z)
                                  .arg(m));
                insert(m);
                return;
            }
        }
    }
    members.push_back(column);
    if (std::isnan(maxZ) || column.z > maxZ)
        maxZ = column.z;
}

} // namespace

bool segmentsCross(const KVVector2D<double>& a, const KVVector2D<double>& b, const KVVector2D<double>& c,
                   const KVVector2D<double>& d)
{
    const KVVector2D<double> dc = minus(d, c);
    const KVVector2D<double> ba = minus(b, a);
    const double s1 = cross(minus(a, c), dc);
    const double s2 = cross(minus(b, c), dc);
    const double t1 = cross(minus(c, a), ba);
    const double t2 = cross(minus(d, a), ba);
    return opposite(s1, s2) && opposite(t1, t2);
}

QList<int> getSegments(KVProfile& prof, double Lmax, double Lmin)
{
    std::vector<int> runs;
    tracedRuns(prof.size(), [&prof](int i) { return prof.points[i].y; }, Lmax, Lmin, runs);
    QList<int> result;
    result.reserve(int(runs.size()));
    for (int r : runs)
        result.append(r);
    return result;
}

bool getEdgePoints(KVProfileZSet& profSet, double Lmax, double Lmin, QList<KVVector2D<double>>& points)
{
    appendEdgePoints(SetMembers{profSet}, Lmax, Lmin, points);
    return true;
}

QList<KVVector2D<double>> getPseudoConvexHull(QList<KVVector2D<double>>& points, double Rmax, int maxPointsNumber)
{
    writeTrace(1, QString("Contours::getPseudoConvexHull(points(count=%1), Rmax=%2, maxPointsNumber=%3)")
                      .arg(points.size())
                      .arg(Rmax)
                      .arg(maxPointsNumber));
    const int n = points.size();
    if (n < 3) {
        writeTrace(1, QString("Contours::getPseudoConvexHull returning points(count=%1) <points.size <= 2>").arg(n));
        return points;
    }
    auto distance = [&](int i, int j) {
        const KVVector2D<double> d = minus(points[i], points[j]);
        return std::sqrt(d.x * d.x + d.y * d.y);
    };

    int start = 0;
    for (int i = 1; i < n; ++i) {
        const KVVector2D<double>& p = points[i];
        const KVVector2D<double>& s = points[start];
        if (p.y < s.y || (p.y == s.y && p.x < s.x))
            start = i;
    }
    QList<int> outline{start};

    int second = start;
    double bestValue = 0;
    double bestDistance = 0;
    for (int i = 0; i < n; ++i) {
        if (i == start)
            continue;
        const double d = distance(i, start);
        if (!(d <= Rmax))
            continue;
        const double value = (points[i].x - points[start].x) / d;
        if (second == start || value > bestValue || (value == bestValue && d < bestDistance)) {
            second = i;
            bestValue = value;
            bestDistance = d;
        }
    }
    outline.append(second);

    // A walk can retrace a loop for ever without coming back to its start: retraced
    // segments are no proper crossings.
    const long long hardLimit = 2LL * n + 1;
    int previous = start;
    int current = second;
    for (;;) {
        int candidate = previous;
        double best = 2.0;
        double bestD = 0;
        bool bestRight = false;
        const KVVector2D<double> u = minus(points[previous], points[current]);
        const double uLength = std::sqrt(u.x * u.x + u.y * u.y);
        for (int i = 0; i < n; ++i) {
            if (i == current || i == previous)
                continue;
            const KVVector2D<double> w = minus(points[i], points[current]);
            const double d = std::sqrt(w.x * w.x + w.y * w.y);
            if (d > Rmax)
                continue;
            bool crosses = false;
            for (int k = 0; k + 1 < outline.size() && !crosses; ++k)
                crosses = segmentsCross(points[current], points[i], points[outline[k]], points[outline[k + 1]]);
            if (crosses)
                continue;
            const double c = (w.x * u.x + w.y * u.y) / (d * uLength);
            const double k = u.x * w.y - u.y * w.x;
            const bool right = k > 0 || (k == 0 && c < 0);
            bool replace = false;
            if (right)
                replace = !bestRight || c > best || (c == best && d < bestD);
            else
                replace = !bestRight && (c < best || (c == best && d < bestD));
            if (replace) {
                candidate = i;
                best = c;
                bestD = d;
                bestRight = right;
            }
        }
        if (outline.size() >= maxPointsNumber || outline.size() >= hardLimit)
            break;
        outline.append(candidate);
        previous = current;
        current = candidate;
        if (candidate == start)
            break;
    }

    QList<KVVector2D<double>> result;
    result.reserve(outline.size());
    for (int index : outline)
        result.append(points[index]);
    writeTrace(1, QString("Contours::getPseudoConvexHull retuning res(count=%1) <ok>").arg(result.size()));
    return result;
}

QList<LinePP> convertProfilesZ2Lines(KVProfileZSet& set, double zStep, double minimumLevel, double Rmax,
                                     double maxWidth, double Lmax, double Lmin, int maxPointsNumber,
                                     double maxDistanceBetweenPoints, double minimumLineLength, bool useEdgePoints)
{
    (void)maxPointsNumber;
    KVProfileZSet copy(set);
    QList<KVVector2D<double>> points;
    const KVLine level(0.0f, float(minimumLevel));
    for (int i = 0; i < copy.size(); ++i) {
        KVProfileZ& member = copy.profiles[i];
        member.removeLowLevel(level);
        const float position = float(i * zStep);
        for (KVPointXY& p : member.points) {
            p = KVPointXY(position, p.x);
            if (!useEdgePoints)
                points.append(KVVector2D<double>(p.x, p.y));
        }
    }
    if (useEdgePoints)
        getEdgePoints(copy, Lmax, Lmin, points);

    KVProfile outline;
    if (!coinHullProfile(points, Rmax, outline))
        return QList<LinePP>();
    TSFindTemplateParams params = outlineParams(maxDistanceBetweenPoints, maxWidth, minimumLineLength, 1e300);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    findTemplate(outline, nullptr, params, segments, matches);
    return segments;
}

QList<LinePP> convertProfilesZ2Lines(const PointCloud& pc, double zStep, double minimumLevel, double Rmax,
                                     double maxWidth, double Lmax, double Lmin, int maxPointsNumber,
                                     double maxDistanceBetweenPoints, double minimumLineLength, int simplification,
                                     KVProfileZSet* profSet, KVProfile* pointsProfile, KVProfile* hullProfile,
                                     bool useEdgePoints)
{
    const QList<const Profile3D*>& profiles = *pc.profiles();
    writeTrace(1, QString("Contours::convertProfilesZ2Lines (pc(profiles.count=%1), zStep=%2, minimumLevel=%3, "
                          "Rmax=%4, maxWidth=%5, Lmax=%6, Lmin=%7, maxPointsNumber=%8, "
                          "maxDistanceBetweenPoints=%9, minimumLineLength=%10, simplification=%11)")
                      .arg(profiles.size())
                      .arg(zStep)
                      .arg(minimumLevel)
                      .arg(Rmax)
                      .arg(maxWidth)
                      .arg(Lmax)
                      .arg(Lmin)
                      .arg(maxPointsNumber)
                      .arg(maxDistanceBetweenPoints)
                      .arg(minimumLineLength)
                      .arg(simplification));
    // A negative thinning would step by 0 (or backwards) for ever.
    const int thinning = simplification < 0 ? 0 : simplification;
    const int istep = thinning + 1;
    const int istepy = thinning / 2 + 1;
    writeTrace(2, QString("Contours::convertProfilesZ2Lines istep=%1; istepy=%2").arg(istep).arg(istepy));
    if (profiles.isEmpty()) {
        writeTrace(1, QString("Contours::convertProfilesZ2Lines retuning lines(count=%1) <profiles.isEmpty=true>")
                          .arg(0));
        return QList<LinePP>();
    }

    const bool useLevel = useEdgePoints && !std::isnan(minimumLevel);
    float maxZ = std::numeric_limits<float>::quiet_NaN();
    QList<KVVector2D<double>> points;
    if (profSet) {
        KVProfileZSet& set = *profSet;
        for (const KVProfileZ& member : set.profiles)
            if (std::isnan(maxZ) || member.z > maxZ)
                maxZ = member.z;
        for (int k = 0; k < profiles.size(); k += istepy) {
            const KVProfileZ column = columnOf(*profiles[k], istep, useLevel, minimumLevel);
            placeColumn(set.profiles, column, maxZ, [&](int m) { set.profiles.insert(m, column); });
        }
        toScanPlane(set);
        if (useEdgePoints) {
            getEdgePoints(set, Lmax, Lmin, points);
        } else {
            for (const KVProfileZ& member : set.profiles)
                for (const KVPointXY& p : member.points)
                    points.append(KVVector2D<double>(p.x, p.y));
        }
    } else {
        // Nobody sees the columns: the same ones, flat.
        FlatColumns set;
        set.members.reserve(size_t(profiles.size() / istepy + 1));
        size_t most = 0;
        for (int k = 0; k < profiles.size(); k += istepy)
            most += size_t(profiles[k]->size() / istep + 1);
        set.across.reserve(most);
        for (int k = 0; k < profiles.size(); k += istepy) {
            const FlatColumns::Column column = flatColumnOf(*profiles[k], istep, useLevel, minimumLevel, set.across);
            placeColumn(set.members, column, maxZ,
                        [&](int m) { set.members.insert(set.members.begin() + m, column); });
        }
        if (useEdgePoints) {
            appendEdgePoints(set, Lmax, Lmin, points);
        } else {
            points.reserve(int(std::min<size_t>(set.across.size(), size_t(std::numeric_limits<int>::max()))));
            for (int m = 0; m < set.size(); ++m)
                for (int i = 0; i < set.count(m); ++i)
                    points.append(KVVector2D<double>(set.x(m, i), set.y(m, i)));
        }
    }
    if (pointsProfile) {
        pointsProfile->points.reserve(pointsProfile->points.size() + points.size());
        for (const KVVector2D<double>& p : points)
            pointsProfile->append(KVPointXY(float(p.x), float(p.y)), false);
    }

    KVProfile temporaryHull;
    KVProfile& outline = hullProfile ? *hullProfile : temporaryHull;
    if (!coinHullProfile(points, Rmax, outline))
        return QList<LinePP>();
    TSFindTemplateParams params = outlineParams(maxDistanceBetweenPoints, maxWidth, minimumLineLength, 3.0);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    findTemplate(outline, nullptr, params, segments, matches);

    if (segments.size() > 3) {
        LineABC first, last;
        LinePP2LineABC(segments.first(), first);
        LinePP2LineABC(segments.last(), last);
        KVVector2D<double> corner;
        linesIntersection(first, last, corner);
        // Parallel end segments meet nowhere; the outline then stays open rather than
        // taking NaN ends.
        if (std::isfinite(corner.x) && std::isfinite(corner.y)) {
            segments.first().x1 = corner.x;
            segments.first().y1 = corner.y;
            segments.last().x2 = corner.x;
            segments.last().y2 = corner.y;
        }
    }
    writeTrace(1, QString("Contours::convertProfilesZ2Lines returning lines(count=%1) <ok>").arg(segments.size()));
    return segments;
}

} // namespace KVMath
