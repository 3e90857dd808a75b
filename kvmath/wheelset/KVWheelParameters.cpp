/*
 * Fits a wheel's circle through the lowest points of three clouds and measures the flange on the
 * cross-section rebuilt about a given circle. KESTA_calcWheelParameters normalises that
 * cross-section so that its smallest x and y are 0, then runs the searches of KVWheelProfileSearch
 * in a chain. The crossings start after the flange tip, and the depth search starts after the
 * 2-level crossing. A failed step returns at once, leaving its own field and all later ones at
 * NaN.
 */
#include "KVWheelParameters.h"

#include "KVWheelProfileSearch.h"

#include <cmath>

namespace KVMath {

namespace {

constexpr int kFewestCloudPoints = 50;

// Index of the first point of smallest z, -1 when no z is a number.
int lowestPointIndex(const KVPointCloud<KVPointXYZ>& cloud)
{
    // calcRange sets minZ on the cloud and the input is const, so the copy carries the range.
    KVPointCloud<KVPointXYZ> copy;
    copy = cloud;
    copy.calcRange();
    return copy.getIndexZ(copy.minZ);
}

void appendMarker(KVProfile* markers, float x, float y)
{
    if (markers)
        markers->points.append(KVPointXY(x, y));
}

void resetMeasuredFields(_WheelProfileValues* v)
{
    const double nan = std::nan("");
    v->field1 = v->field2 = v->field3 = v->field4 = nan;
    v->field7 = v->field8 = v->field9 = v->field10 = v->field11 = nan;
}

} // namespace

KVProfile wheelProfileOf(const KVPointCloud<KVPointXYZ>& cloud, const KVCircle& circle)
{
    KVProfile profile;
    profile.points.reserve(cloud.size());
    for (const KVPointXYZ& p : cloud.points) {
        const float dx = p.x - circle.x;
        const float dz = p.z - circle.y;
        const double r = std::sqrt(double(dx) * double(dx) + double(dz) * double(dz));
        // The point's y becomes the profile's x and its negated radius the depth, so points
        // farther from the axis get smaller y.
        profile.points.append(KVPointXY(p.y, float(-r)));
    }
    return profile;
}

bool KESTA_calcWheel(KVPointCloud<KVPointXYZ>& cloud1, KVPointCloud<KVPointXYZ>& cloud2,
                     KVPointCloud<KVPointXYZ>& cloud3, KVCircle& circle, double /*unused*/,
                     debugWheelPosCalc* debug)
{
    // The circle goes through exactly three points, one per cloud; clouds with fewer than 50
    // points are refused before any search.
    if (cloud1.size() < kFewestCloudPoints || cloud2.size() < kFewestCloudPoints
        || cloud3.size() < kFewestCloudPoints)
        return false;
    const KVPointCloud<KVPointXYZ>* clouds[3] = {&cloud1, &cloud2, &cloud3};
    int index[3];
    for (int k = 0; k < 3; ++k) {
        index[k] = lowestPointIndex(*clouds[k]);
        if (index[k] < 0)
            return false;
    }
    if (debug) {
        debug->index1 = index[0];
        debug->index2 = index[1];
        debug->index3 = index[2];
    }
    KVProfile lowest;
    for (int k = 0; k < 3; ++k) {
        const KVPointXYZ& p = clouds[k]->points.at(index[k]);
        lowest.points.append(KVPointXY(p.x, p.z));
    }
    KVCircle fitted;
    if (!fitted.calcFromPointCloud(lowest, nullptr))
        return false;
    circle.x = fitted.x;
    circle.y = fitted.y;
    circle.r = fitted.r;
    return true;
}

void KESTA_calcWheelParameters(KVPointCloud<KVPointXYZ>& cloud, KVCircle circle, _WheelProfileValues* values,
                               KVProfile* profile, KVProfile* markers)
{
    // Without a record the profile and its markers are still worth giving.
    _WheelProfileValues scratch;
    _WheelProfileValues* v = values ? values : &scratch;
    // Only the measured fields become NaN; every other field of the record keeps its value.
    resetMeasuredFields(v);

    KVProfile p = wheelProfileOf(cloud, circle);
    p.sort(Ascending, Ascending);
    p.calcRange();
    // After this shift the lowest point lies at y = 0, which findFlangeTip, needing y > 0, never
    // picks.
    p.shift(-p.minX, -p.minY, 0.0f);
    p.calcRange();
    if (profile)
        *profile = p;
    if (markers)
        markers->points.clear();

    const int tip = findFlangeTip(p);
    if (tip < 0)
        return;
    appendMarker(markers, p.points.at(tip).x, p.points.at(tip).y);

    int j = -1;
    // j is the index of the 2-level crossing; the depth search at x = 70 starts just after it.
    const float x2 = findForwardCrossing(p, 2.0f, tip + 1, CrossingForm::Midpoint, &j);
    if (std::isnan(x2))
        return;
    appendMarker(markers, x2, 2.0f);

    const float h = findRollingDepth(p, 70.0f, j + 1);
    if (std::isnan(h))
        return;
    appendMarker(markers, 70.0f, h);
    v->field1 = h;

    const float level13 = h - 13.0f;
    const float x13 = findForwardCrossing(p, level13, tip + 1, CrossingForm::Midpoint, nullptr);
    if (std::isnan(x13))
        return;
    appendMarker(markers, x13, level13);
    v->field10 = x13 - x2;
    // The nominal height switches at 29: h = 31.2 gives 1.2 against 30, and h = 27.5 gives -0.5
    // against 28.
    v->field9 = h >= 29.0f ? h - 30.0f : h - 28.0f;

    // Field 2 uses the interpolated form, and its failure leaves the fields already set in place.
    const float x18 = findForwardCrossing(p, 18.0f, tip + 1, CrossingForm::Interpolated, nullptr);
    if (!std::isnan(x18)) {
        appendMarker(markers, x18, 18.0f);
        v->field2 = x18;
    }
}

} // namespace KVMath
