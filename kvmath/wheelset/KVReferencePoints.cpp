/*
 * Finds wheel reference points on one sensor's 2-D profile by matching line templates against it.
 * The face search picks a near-vertical segment; the reference search then looks below that face,
 * offset to one side, and reads the height of a local line fit there. The corner search instead
 * intersects the two segments of each corner match and keeps one inside a height band. The 3-D
 * forms build or take the plane profile, run the matching 2-D search, and lift its result into
 * station coordinates with stationPointOf, which inverts the sensor's rule for the given y and z.
 */
#include "KVReferencePoints.h"

#include "numerics/KVAlgebra3D.h"
#include "templates/TSCEndPointDistance.h"
#include "templates/TSCInclinationAngle.h"
#include "templates/TSCLength.h"
#include "templates/TSCRotationAngle.h"
#include "templates/TSFindTemplate.h"

#include <cmath>
#include <limits>
#include <vector>

namespace KVMath {

namespace {

// Marks the 2-D reference point as not found until a fit succeeds.
const double kNaNd = std::numeric_limits<double>::quiet_NaN();

TSTemplate faceTemplate()
{
    TSTemplate t(1);
    // One segment, held to a narrow band of steep inclinations and to a length of 5..300.
    t.addConstraint(new TSCInclinationAngle(0, 1.4835298326280382, 1.6580629136827256));
    t.addConstraint(new TSCLength(0, 5.0, 300.0));
    return t;
}

TSTemplate cornerTemplate()
{
    // Two segments: a short one (1..8 long) then a steep one, turning positively between them,
    // with their end points at most 2 apart.
    TSTemplate t(2);
    t.addConstraint(new TSCLength(0, 1.0, 8.0));
    t.addConstraint(new TSCInclinationAngle(1, 1.3962634616427951, 1.7453292846679687));
    t.addConstraint(
        new TSCRotationAngle(0, 1, 0.5235987769232856, 2.356194559733073, TSCRotationAngle::Positive));
    t.addConstraint(new TSCEndPointDistance(0, 1, 0.0, 2.0));
    return t;
}

} // namespace

KVPointXYZ stationPointOf(const _KVKESTA_SensorCoordROT_& rule, double y, double z)
{
    // Rows 1 and 2 of m map plane (u, v) onto y and z; inverting that 2x2 block recovers (u, v)
    // from the given y and z, and row 0 then gives the X that lies on the sensor plane.
    double M[4] = {rule.m[1][0], rule.m[1][1], rule.m[2][0], rule.m[2][1]};
    inverseMatrix22(M);
    const double d[2] = {y - rule.t[1], z - rule.t[2]};
    double uv[2];
    mul22with21(M, d, uv);
    const double X = rule.t[0] + rule.m[0][0] * uv[0] + rule.m[0][1] * uv[1];
    return KVPointXYZ(float(X), float(y), float(z));
}

bool findNearVerticalLine(KVProfile profile, TSFindTemplateParams& params, LinePP& face)
{
    // Writes through the reference, so the caller's params keep bothDirections set afterwards.
    params.bothDirections = true;
    TSTemplate tmpl = faceTemplate();
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(profile, &tmpl, params, segments, matches) || segments.isEmpty() || matches.isEmpty())
        return false;
    profile.calcRange();
    // Half of the x extent, not its midpoint: with minX 40 and maxX 200 the bound is 80, so only
    // segments whose first end lies beyond x = 80 qualify.
    const float half = (profile.maxX - profile.minX) * 0.5f;
    int kept = -1;
    double lowest = 1e300;
    for (const TSLinesIndecies& m : matches) {
        int s = 0;
        if (!m.getLineIndex(0, s) || s < 0 || s >= segments.size())
            continue;
        const LinePP& seg = segments[s];
        // The negated test also rejects a NaN x1.
        if (!(seg.x1 > double(half)))
            continue;
        // Among qualifying faces the one whose lower end is lowest wins; ties keep the earlier
        // match.
        const double low = std::fmin(seg.y1, seg.y2);
        if (low < lowest) {
            lowest = low;
            kept = s;
        }
    }
    if (kept < 0)
        return false;
    face = segments[kept];
    return true;
}

bool fitLineNearPoint(KVProfile& profile, int index, double halfWindow, double x, KVVector2D<double>& point)
{
    if (index < 0 || index >= profile.size())
        return false;
    const KVPointXY P = profile.points[index];
    std::vector<KVVector2D<double>> near;
    for (const KVPointXY& q : profile.points) {
        // A square window, strict on both axes, around point index; the point itself always
        // qualifies.
        if (std::fabs(double(q.x) - double(P.x)) < halfWindow && std::fabs(double(q.y) - double(P.y)) < halfWindow)
            near.emplace_back(q.x, q.y);
    }
    // One point (or none) fixes no line.
    if (near.size() < 2)
        return false;
    LineABC line;
    lsd(near.data(), int(near.size()), line);
    // Evaluates the fitted line A·x + B·y + C = 0 at x, solved for y.
    point = KVVector2D<double>(x, -(line.A * x + line.C) / line.B);
    return true;
}

bool calcRefPoint(KVProfile& profile, TSFindTemplateParams params, double offset, double window,
                  KVVector2D<double>& point, LinePP& face)
{
    point = KVVector2D<double>(kNaNd, kNaNd);
    LinePP found;
    // The face search works on a copy, while the point search below reads the caller's profile.
    KVProfile copy = profile;
    if (!findNearVerticalLine(copy, params, found))
        return false;
    face = found;
    const double yLow = std::fmin(found.y1, found.y2);
    // Example: a face from (120, 10) to (121, 40) with offset 20 gives xRef 100.5 and yLow 10, so
    // only points below y 10 are searched.
    const double xRef = (found.x1 + found.x2) * 0.5 - offset;
    int nearest = -1;
    double best = 1e300;
    for (int i = 0; i < profile.size(); ++i) {
        const KVPointXY& p = profile.points[i];
        if (!(double(p.y) < yLow))
            continue;
        const double d = std::fabs(double(p.x) - xRef);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // The nearest point must lie within 1.0 of xRef in x, else no line fit is attempted.
    if (nearest < 0 || best > 1.0)
        return false;
    KVVector2D<double> fitted;
    if (!fitLineNearPoint(profile, nearest, window, xRef, fitted))
        return false;
    point = fitted;
    return true;
}

bool calcRefPoint(KVPointCloud<KVPointXYZ>& cloud, TSFindTemplateParams params, double offset, double window,
                  _KVKESTA_SensorCoordROT_& rule, KVPointXYZ& point, LinePP& face, KVProfileZ& profile)
{
    point = KVPointXYZ();
    // Plane x is the cloud point's y and plane y its z.
    for (const KVPointXYZ& p : cloud.points)
        profile.points.append(KVPointXY(p.y, p.z));
    KVProfile plane;
    plane.points = profile.points;
    KVVector2D<double> found;
    if (!calcRefPoint(plane, params, offset, window, found, face)) {
        point = KVPointXYZ();
        return false;
    }
    point = stationPointOf(rule, found.x, found.y);
    return true;
}

bool calcRefPointWithConstR(KVProfile& profile, TSFindTemplateParams params, KVVector2D<double> centre,
                            double lower, double upper, KVVector2D<double>& point)
{
    point = KVVector2D<double>(0, 0);
    params.bothDirections = true;
    TSTemplate tmpl = cornerTemplate();
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(profile, &tmpl, params, segments, matches) || segments.isEmpty() || matches.isEmpty())
        return false;
    for (const TSLinesIndecies& m : matches) {
        int s0 = 0, s1 = 0;
        if (!m.getLineIndex(0, s0) || !m.getLineIndex(1, s1) || s0 < 0 || s1 < 0 || s0 >= segments.size()
            || s1 >= segments.size())
            continue;
        LineABC l0, l1;
        LinePP2LineABC(segments[s0], l0);
        LinePP2LineABC(segments[s1], l1);
        KVVector2D<double> p;
        linesIntersection(l0, l1, p);
        // Example: centre.y -500 and an intersection at y -250 give h 250, kept when lower < 250 <
        // upper.
        const double h = p.y - centre.y;
        // The first qualifying match returns at once, so match order decides between several
        // corners.
        if (lower < h && h < upper) {
            point = p;
            return true;
        }
    }
    return false;
}

bool calcRefPointWithConstR3D(KVProfile& profile, TSFindTemplateParams params, _KVKESTA_SensorCoordROT_& rule,
                              KVVector2D<double> centre, double lower, double upper, KVPointXYZ& point)
{
    point = KVPointXYZ();
    KVVector2D<double> found;
    if (!calcRefPointWithConstR(profile, params, centre, lower, upper, found))
        return false;
    point = stationPointOf(rule, found.x, found.y);
    return true;
}

} // namespace KVMath
