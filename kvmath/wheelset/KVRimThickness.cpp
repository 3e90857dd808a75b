/*
 * Measures a wheel rim from a point cloud turned into a radial profile around the wheel's circle
 * centre. calcRimRefPoint builds that profile and locates a corner with a short-then-steep
 * template. The two thickness functions take the profile it built, find the rim corner with a
 * two-segment template turning one way or the other, and subtract from the corner's height a
 * reference level taken at the flange tip or on the tread. Heights are negated radii, so a lower y
 * lies farther from the axis, and every band check below is in those negated units.
 */
#include "KVRimThickness.h"

#include "templates/TSCEndPointDistance.h"
#include "templates/TSCInclinationAngle.h"
#include "templates/TSCLength.h"
#include "templates/TSCRotationAngle.h"
#include "templates/TSFindTemplate.h"
#include "templates/TSMeasurementList.h"
#include "templates/TSUMLinesIntersection.h"
#include "templates/TSUMRotationAngle.h"

#include <algorithm>
#include <cmath>

namespace KVMath {

namespace {

constexpr double kSteepLow = 1.3962634616427951;  // 80°
constexpr double kSteepHigh = 1.7453292846679687; // 100°

TSTemplate rimCornerTemplate()
{
    // The same corner shape as the reference-point search: short segment, steep segment, positive
    // turn, ends within 2.
    TSTemplate t(2);
    t.addConstraint(new TSCLength(0, 1.0, 8.0));
    t.addConstraint(new TSCInclinationAngle(1, kSteepLow, kSteepHigh));
    t.addConstraint(
        new TSCRotationAngle(0, 1, 0.5235987769232856, 2.356194559733073, TSCRotationAngle::Positive));
    t.addConstraint(new TSCEndPointDistance(0, 1, 0.0, 2.0));
    return t;
}

// turn selects the rotation sign: Negative for calcRimThFlng, Positive for calcRimThSurf.
TSTemplate rimThicknessTemplate(TSCRotationAngle::Direction turn)
{
    TSTemplate t(2);
    t.addConstraint(new TSCLength(0, 1.0, 8.0));
    t.addConstraint(new TSCInclinationAngle(1, kSteepLow, kSteepHigh));
    t.addConstraint(new TSCLength(1, 3.0, -1e100));
    // A wider turn band and a larger end-point gap than the corner template above.
    t.addConstraint(new TSCRotationAngle(0, 1, 0.2617993884616428, 1.6580629136827256, turn));
    t.addConstraint(new TSCEndPointDistance(0, 1, 0.0, 4.0));
    return t;
}

// The lowest line-0/line-1 intersection inside the rim band; false when none.
bool findRimCorner(KVProfile& radial, TSFindTemplateParams params, TSCRotationAngle::Direction turn,
                   KVVector2D<double>& corner)
{
    params.bothDirections = true;
    TSTemplate tmpl = rimThicknessTemplate(turn);
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(radial, &tmpl, params, segments, matches) || segments.isEmpty() || matches.isEmpty())
        return false;
    bool found = false;
    for (TSLinesIndecies& m : matches) {
        TSMeasurementList list;
        // Kept as a raw pointer so the intersection can be read after evalLinesSet has evaluated
        // the list.
        TSUMLinesIntersection* crossing = new TSUMLinesIntersection(0, 1, QString());
        list.measurements.append(crossing);
        list.measurements.append(new TSUMRotationAngle(0, 1, QString()));
        if (!evalLinesSet(segments, m, list))
            continue;
        const KVVector2D<double> p = crossing->getIntersectionPoint();
        // Relies on the caller seeding corner; both callers seed y 0, so the first crossing in
        // (-255, -235) always beats it, and later ones replace it only if lower, e.g. -250
        // replaces -240.
        if (p.y > -255.0 && p.y < -235.0 && p.y < corner.y) {
            corner = p;
            found = true;
        }
    }
    return found;
}

} // namespace

bool calcRimRefPoint(KVPointCloud<KVPointXYZ>& cloud, KVCircle circle, TSFindTemplateParams params,
                     KVProfile& radial, double& cornerY, double& smallestAngle, double& largestAngle)
{
    radial.points.clear();
    smallestAngle = 1e300;
    largestAngle = -1e300;
    for (const KVPointXYZ& p : cloud.points) {
        // circle.y serves as the centre's z: the radius is measured in the x–z plane, and the
        // cloud's y becomes the profile's lateral x.
        const double dx = double(p.x - circle.x);
        const double dz = double(p.z - circle.y);
        const double r = std::sqrt(dz * dz + dx * dx);
        // atan2 yields angles in (-π, π], so the extremes stay in that range.
        const double a = std::atan2(dz, dx);
        if (a > largestAngle)
            largestAngle = a;
        if (a < smallestAngle)
            smallestAngle = a;
        radial.points.append(KVPointXY(p.y, -float(r)));
    }

    params.bothDirections = true;
    TSTemplate tmpl = rimCornerTemplate();
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    // Unlike the thickness searches, a failed match still ends in true, leaving cornerY as given.
    if (findTemplate(radial, &tmpl, params, segments, matches) && !segments.isEmpty()) {
        for (const TSLinesIndecies& m : matches) {
            int s = 0;
            if (!m.getLineIndex(0, s) || s < 0 || s >= segments.size())
                continue;
            const double y2 = segments[s].y2;
            if (y2 > -260.0 && y2 < -240.0)
                cornerY = y2;
        }
    }
    return true;
}

double calcRimThFlng(KVProfile& radial, TSFindTemplateParams params, KVVector2D<double>& corner,
                     KVVector2D<double>& reference)
{
    corner = KVVector2D<double>(0, 0);
    reference = KVVector2D<double>(0, 0);
    if (!findRimCorner(radial, params, TSCRotationAngle::Negative, corner))
        return -1.0;

    float xMin, yMin, xMax, yMax;
    int idx[4] = {-1, -1, -1, -1};
    const QList<KVPointXY>& P = radial.points;
    // Slot 2 of idx, as filled by calcRange, names the point whose height is taken as the tip
    // level.
    if (!radial.calcRange(&xMin, &yMin, &xMax, &yMax, idx) || idx[2] < 0 || idx[2] >= P.size())
        return -1.0;
    const int k = idx[2];
    const float tip = P[k].y;
    float sum = 0.0f;
    int count = 0;
    // Walks left from the tip, then right, over contiguous points whose y stays below tip + 1,
    // stopping at the first that does not; the tip itself always counts, so count is at least 1.
    for (int i = k; i >= 0 && P[i].y - tip < 1.0f; --i) {
        sum += P[i].y;
        ++count;
    }
    for (int i = k + 1; i < P.size() && P[i].y - tip < 1.0f; ++i) {
        sum += P[i].y;
        ++count;
    }
    const float level = sum / float(count);
    reference = KVVector2D<double>(P[k].x, level);
    // Example: corner y -250 and level -280 give a thickness of 30.
    return corner.y - double(level);
}

double calcRimThSurf(KVProfile& radial, TSFindTemplateParams params, KVVector2D<double>& corner,
                     KVVector2D<double>& reference)
{
    corner = KVVector2D<double>(0, 0);
    reference = KVVector2D<double>(0, 0);
    if (!findRimCorner(radial, params, TSCRotationAngle::Positive, corner))
        return -1.0;

    const QList<KVPointXY>& P = radial.points;
    const int n = P.size();
    int k = -1;
    for (int i = 0; i + 1 < n; ++i) {
        const double a = std::fabs(double(P[i].x) - corner.x);
        const double b = std::fabs(double(P[i + 1].x) - corner.x);
        // The first neighbour pair whose x distances from the corner straddle 62 fixes k; either
        // order counts, so the profile may run in either direction.
        if ((a <= 62.0 && 62.0 <= b) || (b <= 62.0 && 62.0 <= a)) {
            k = i;
            break;
        }
    }
    if (k >= 0) {
        float sum = 0.0f;
        int count = 0;
        // Averages up to 11 heights, k - 5 .. k + 5, clipped at the profile's ends.
        for (int i = std::max(k - 5, 0); i <= std::min(k + 5, n - 1); ++i) {
            sum += P[i].y;
            ++count;
        }
        reference = KVVector2D<double>(P[k].x, sum / float(count));
    }
    return corner.y - reference.y;
}

} // namespace KVMath
