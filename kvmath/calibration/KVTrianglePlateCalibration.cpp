/*
 * Calibrates a scanner against the triangle plate in two stages. A seven-line template is matched
 * in the first profile, and its six line corners, paired with reference coordinates and heights
 * from the plate faces, give a primed sensor rule. That rule's axes, made orthonormal and turned
 * into axis and angle, plus a randomly shifted translation, start an fminsearch over six placement
 * values minimising the summed squared distances from all filtered profile points, mapped into
 * space, to the twelve plate triangles. Atomic counters record objective calls and distance
 * evaluations.
 */
#include "KVTrianglePlateCalibration.h"

#include "calibration/KVPlaneTargets.h"
#include "numerics/KVAlgebra3D.h"
#include "numerics/KVMinimize.h"
#include "numerics/KVRandom.h"
#include "templates/TSCEndPointDistance.h"
#include "templates/TSCLength.h"
#include "templates/TSCRotationAngle.h"
#include "templates/TSConstraint.h"
#include "templates/TSFindTemplate.h"
#include "templates/TSLinesIndecies.h"
#include "templates/TSMeasurementList.h"
#include "templates/TSUMLinesIntersection.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace KVMath {

namespace {

// Cumulative over all runs and threads; nothing here resets them.
std::atomic<long long> objectiveCalls(0);
std::atomic<long long> distanceCount(0);

} // namespace

void buildTrianglePlateTemplate(TSTemplate& tmpl, double innerMinLength, double outerMinLength, double turnLimitA,
                                double turnLimitB, double gapLimit)
{
    tmpl.setTemplateLinesNumber(7);
    for (int i = 0; i < 7; ++i) {
        const bool outer = i == 0 || i == 3 || i == 6;
        tmpl.addConstraint(new TSCLength(i, outer ? outerMinLength : innerMinLength, TSC_UNSET));
    }
    for (int i = 0; i < 6; ++i) {
        // Down into a groove and out of it turn one way, across its bottom the other.
        const bool bottom = i == 1 || i == 4;
        tmpl.addConstraint(new TSCRotationAngle(i, i + 1, TSC_UNSET, bottom ? turnLimitA : turnLimitB,
                                                bottom ? TSCRotationAngle::Positive : TSCRotationAngle::Negative));
    }
    for (int i = 0; i < 6; ++i)
        tmpl.addConstraint(new TSCEndPointDistance(i, i + 1, TSC_UNSET, gapLimit));
}

// rule is written only on success, starting from its own value; segments is cleared, then holds
// the matched lines in template order, fewer than seven if an index is invalid.
bool getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
    KVProfile& profile, TSFindTemplateParams& params, double innerMinLength, double outerMinLength,
    double turnLimitA, double turnLimitB, double gapLimit, bool reverse, double* origin, double* inverseAxes,
    double* xValues, double* yValues, double* heights, _KVKESTA_SensorCoordROT_& rule, QList<LinePP>& segments)
{
    segments.clear();
    TSTemplate tmpl;
    buildTrianglePlateTemplate(tmpl, innerMinLength, outerMinLength, turnLimitA, turnLimitB, gapLimit);
    TSMeasurementList list;
    for (int i = 0; i < 6; ++i)
        list.measurements.append(new TSUMLinesIntersection(i, i + 1, QString("")));

    QList<LinePP> found;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(profile, &tmpl, params, found, matches) || matches.isEmpty())
        return false;

    // Only the first match is used.
    TSLinesIndecies& match = matches[0];
    for (int k = 0; k < 7; ++k) {
        int index = -1;
        if (match.getLineIndex(k, index) && index >= 0 && index < found.size())
            segments.append(found.at(index));
    }
    evalLinesSet(found, match, list);
    KVVector2D<double> corners[6];
    for (int i = 0; i < 6; ++i)
        corners[i] = static_cast<TSUMLinesIntersection*>(list.measurements.at(i))->getIntersectionPoint();
    // Mirrors the corner order, 0↔5, 1↔4, 2↔3, before the pairing below.
    if (reverse)
        for (int i = 0; i < 3; ++i)
            std::swap(corners[i], corners[5 - i]);

    // Corners 3–5 pair with xValues, 0–2 with yValues, and corners 1, 2, 4 with heights 1, 2, 4;
    // calcRule fits the rule to these nine pairs.
    const KVVector2D<double> points[9] = {corners[3], corners[4], corners[5], corners[0], corners[1],
                                          corners[2], corners[1], corners[2], corners[4]};
    const double values[9] = {xValues[0], xValues[1], xValues[2], yValues[0], yValues[1],
                              yValues[2], heights[1], heights[2], heights[4]};
    _KVKESTA_SensorCoordROT_ primed = rule;
    calcRule(points, values, primed);
    adjustRule(primed, inverseAxes, origin);
    rule = primed;
    return true;
}

namespace {

// x[0..2] is the translation, x[3] the rotation angle and x[4], x[5] the spherical angles of its
// unit axis; only the first two columns of the rotation go into rule.m.
void placementToRule(const double* x, _KVKESTA_SensorCoordROT_& rule)
{
    double axis[3], R[9];
    spherical2cartesian(x[4], x[5], 1.0, axis);
    getRotationMatrixByAxisAndAngle(axis, x[3], R);
    for (int r = 0; r < 3; ++r) {
        rule.t[r] = x[r];
        rule.m[r][0] = R[3 * r];
        rule.m[r][1] = R[3 * r + 1];
    }
}

} // namespace

bool getScannerOrthogonalCalibrationByTriangles(const PlaneInfo* faces, double depthOffset, double heightOffset,
                                                KVProfileZSet& set, TSFindTemplateParams& params,
                                                double innerMinLength, double outerMinLength, double turnLimitA,
                                                double turnLimitB, double gapLimit, bool reverse,
                                                double maxDistance, double minEndDistance, int maxIterations,
                                                double tolerance, int& iterations, _KVKESTA_SensorCoordROT_& rule,
                                                double startShift, double /*lastAngle*/)
{
    if (set.isEmpty())
        return false;
    double origin[3], inverseAxes[9], second[3], first[3], heights[6], rotation[9];
    // second and first are later passed as the x and y reference values of the corner fit.
    getAdjustmentDataPlanesMethod(faces, 7, origin, inverseAxes, second, first, heights, rotation);
    Triangle triangles[12];
    reconstructTriangles(faces, depthOffset, heightOffset, triangles);

    KVProfile firstProfile(set.profiles[0]);
    _KVKESTA_SensorCoordROT_ primed = rule;
    QList<LinePP> segments;
    if (!getScannerIndependentPrimedCoordinatesCalibrationByTriangles(
            firstProfile, params, innerMinLength, outerMinLength, turnLimitA, turnLimitB, gapLimit, reverse,
            origin, inverseAxes, second, first, heights, primed, segments))
        return false;

    // Start rotation: the primed axes made orthonormal.
    double a[3] = {primed.m[0][0], primed.m[1][0], primed.m[2][0]};
    double b[3] = {primed.m[0][1], primed.m[1][1], primed.m[2][1]};
    mulV3byScalar(a, 1.0 / v3Norm(a));
    const double ab = mul13with31(a, b);
    for (int i = 0; i < 3; ++i)
        b[i] -= ab * a[i];
    mulV3byScalar(b, 1.0 / v3Norm(b));
    double c[3];
    crossProduct(a, b, c);
    double M[9];
    for (int r = 0; r < 3; ++r) {
        M[3 * r] = a[r];
        M[3 * r + 1] = b[r];
        M[3 * r + 2] = c[r];
    }
    double theta = 0, phi = 0, psi = 0;
    // theta, phi and psi fill x[3], x[4], x[5], which placementToRule reads as angle and axis.
    getAxisAndAngleByRotationMatrix(M, theta, phi, psi);

    std::vector<double> points;
    for (int i = 0; i < set.profiles.size(); ++i) {
        // Profiles in the caller's set are replaced by their filtered points, then flattened into
        // x, y pairs for the objective.
        set.profiles[i] = filterProfilePointsOutsideLines(set.profiles[i], segments, maxDistance, minEndDistance);
        const KVProfileZ& p = set.profiles.at(i);
        for (int k = 0; k < p.points.size(); ++k) {
            points.push_back(p.points.at(k).x);
            points.push_back(p.points.at(k).y);
        }
    }
    int count = 12;
    int n = int(points.size() / 2);
    // data points at locals, so it is valid only within this call.
    TrianglesCalibrationData data{triangles, &count, points.data(), &n};

    const double pi = 3.1415927410125732, halfPi = 1.5707963705062866;
    const double r1 = randu();
    const double r2 = randu();
    double shift[3];
    // The start translation moves by startShift in a random direction: azimuth 2π·r1 and elevation
    // π·r2 − π/2 from randu.
    spherical2cartesian(2.0 * pi * r1, pi * r2 - halfPi, startShift, shift);
    double x[6] = {primed.t[0] + shift[0], primed.t[1] + shift[1], primed.t[2] + shift[2], theta, phi, psi};
    iterations = 0;
    // The evaluations before and after fminsearch only add to the counters; their sums are
    // discarded.
    trianglesCalibrationObjective(x, &data);
    fminsearch(trianglesCalibrationObjective, &data, 6, x, nullptr, tolerance, maxIterations, iterations);
    trianglesCalibrationObjective(x, &data);

    // Only t and the first two columns of rule.m are overwritten; the result is true even when no
    // profile point survived filtering.
    placementToRule(x, rule);
    return true;
}

// Maps each point by plane2space through the placement in x and sums squared distances to the
// nearest triangle; 0 with no points, in which case distanceCount is not advanced.
double trianglesCalibrationObjective(double* x, void* data)
{
    ++objectiveCalls;
    const TrianglesCalibrationData* d = static_cast<const TrianglesCalibrationData*>(data);
    _KVKESTA_SensorCoordROT_ rule;
    placementToRule(x, rule);
    rule.reserved = 0.0;
    const int n = *d->pointCount;
    if (n < 1)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double p[3];
        plane2space(rule, d->points + 2 * i, p);
        const double dist = getDistanceToTriangles(d->triangles, *d->triangleCount, p);
        sum += dist * dist;
    }
    distanceCount += static_cast<long long>(n) * *d->triangleCount;
    return sum;
}

long long trianglesCalibrationObjectiveCalls()
{
    return objectiveCalls.load();
}

long long trianglesCalibrationDistanceCount()
{
    return distanceCount.load();
}

} // namespace KVMath
