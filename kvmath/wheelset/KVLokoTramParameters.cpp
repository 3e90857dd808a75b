/*
 * Turns two sensor point clouds of a wheel into flange and rim values. Each cloud becomes a
 * profile about the wheel circle, and both are shifted into one frame in which the first cloud's
 * smallest x and depth are zero. The profiles are then joined, cleaned, median-filtered and
 * measured at levels the caller gives, counted from the flange tip. Each measured point can be
 * appended to the markers profile in the order it is found. The tram path hands the measuring to a
 * function that can also start from a ready profile and runs the rim search first.
 */
#include "KVLokoTramParameters.h"

#include "KVWheelParameters.h"
#include "KVWheelProfileSearch.h"

#include <cmath>

namespace KVMath {

namespace {

void mark(KVProfile* markers, float x, float y)
{
    if (markers)
        markers->points.append(KVPointXY(x, y));
}

// The points inside the caller's bounds, by ascending x, median-filtered.
KVProfile cleanProfile(KVProfile& combined, const _CalcProfileParameters_& params, KVProfile* cleaned)
{
    // The range is refreshed first because the right bound is counted back from the current
    // largest x.
    combined.calcRange();
    KVProfile pd;
    const float right = combined.maxX - params.keepInsideRight;
    for (const KVPointXY& p : combined.points) {
        if (p.x > params.keepAboveX && p.x < right && p.y < params.keepBelowY)
            pd.points.append(p);
    }
    // Sorting by x before the median filter makes the window run along the profile.
    pd.sort(Ascending, Ascending);
    pd.medFilt(pd, params.medianWindow);
    if (cleaned)
        *cleaned = pd;
    return pd;
}

// First-profile points at or beyond maxX are dropped, and all second-profile points follow them;
// with maxX 40, x 39.9 is kept but 40 is not.
KVProfile joined(const KVProfile& first, float maxX, const KVProfile& second)
{
    KVProfile pc;
    for (const KVPointXY& p : first.points) {
        if (p.x < maxX)
            pc.points.append(p);
    }
    for (const KVPointXY& p : second.points)
        pc.points.append(p);
    return pc;
}

} // namespace

bool KESTA_calcWheelParameters_Loko(KVPointCloud<KVPointXYZ>& cloud1, KVPointCloud<KVPointXYZ>& cloud2,
                                    KVCircle circle, _WheelProfileValues* values, _CalcProfileParameters_ params,
                                    KVProfile* cleaned, KVProfile* markers, KVProfile* combined)
{
    // With null values, the results go to a local record, so each step can still write without
    // checks.
    _WheelProfileValues scratch;
    _WheelProfileValues* v = values ? values : &scratch;
    const double nan = std::nan("");
    v->field1 = v->field2 = v->field3 = v->field4 = nan;
    v->field7 = v->field8 = v->field9 = v->field10 = v->field11 = nan;

    KVProfile pa = wheelProfileOf(cloud1, circle);
    pa.calcRange();
    const float shiftX = -pa.minX;
    // Saved before the shift; the second cloud takes this depth offset when it has no point near
    // the tip.
    const float largestRadius = -pa.minY;
    pa.shift(shiftX, -pa.minY, 0.0f);
    KVProfile pb = wheelProfileOf(cloud2, circle);
    pb.shift(shiftX, 0.0f, 0.0f);

    const int tip = pa.getIndexY(0.0f);
    if (tip < 0)
        return false;
    const float tipX = pa.points[tip].x;
    bool nearTip = false;
    for (const KVPointXY& p : pb.points) {
        // A second-cloud point within 3 along x of the tip makes that cloud level itself by its
        // own smallest depth instead of taking the first cloud's offset.
        if (std::fabs(p.x - tipX) < 3.0f) {
            nearTip = true;
            break;
        }
    }
    if (nearTip) {
        pb.calcRange();
        pb.shift(0.0f, -pb.minY, 0.0f);
    } else {
        pb.shift(0.0f, largestRadius, 0.0f);
    }

    KVProfile pc = joined(pa, params.firstCloudMaxX, pb);
    if (markers)
        markers->points.clear();

    pb.calcRange();
    double sumX = 0;
    int nearEdge = 0;
    for (const KVPointXY& p : pa.points) {
        if (p.x < 1.0f) {
            sumX += double(p.x);
            ++nearEdge;
        }
    }
    // Field 7 is the second cloud's largest x minus the mean x of the first-cloud points with x
    // below 1.
    v->field7 = double(pb.maxX) - sumX / double(nearEdge);

    pa.calcRange();
    // Deepest points are taken before cleaning, so fields 3 and 4 compare each cloud's full depth
    // with the flange height h.
    const float deepestA = pa.maxY;
    const float deepestB = pb.maxY;
    if (combined)
        *combined = pc;

    KVProfile pd = cleanProfile(pc, params, cleaned);
    const int t = findFlangeTip(pd);
    if (t < 0)
        return false;
    mark(markers, pd.points[t].x, pd.points[t].y);

    const float L1 = params.level1;
    int j = 0;
    // j gets the index of the level-1 crossing, and the rolling-depth search starts just after it.
    const float x1 = findForwardCrossing(pd, L1, t + 1, CrossingForm::Midpoint, &j);
    if (std::isnan(x1))
        return false;
    mark(markers, x1, L1);

    const float X0 = params.rollingX;
    const float h = findRollingDepth(pd, X0, j + 1);
    if (std::isnan(h))
        return false;
    mark(markers, X0, h);
    v->field3 = double(deepestA - h);
    v->field4 = double(deepestB - h);
    v->field1 = double(h);

    // For example, h=30 and level2=10 with level2IsDepth 0 give L2=20.
    const float L2 = params.level2IsDepth == 1 ? params.level2 : h - params.level2;
    const float x2 = findForwardCrossing(pd, L2, t + 1, CrossingForm::Midpoint, nullptr);
    if (std::isnan(x2))
        return false;
    mark(markers, x2, L2);

    const float L3 = h - params.level3;
    const float x3 = findForwardCrossing(pd, L3, t + 1, CrossingForm::Midpoint, nullptr);
    if (std::isnan(x3))
        return false;
    mark(markers, x3, L3);

    if (params.flankMode == 0 || params.flankMode == 1) {
        const float level = params.flankMode == 0 ? L2 : L3;
        const float x = params.flankMode == 0 ? x2 : x3;
        // In angle form this is the atan of rise over run from the level-1 crossing to the chosen
        // level's crossing; in distance form it is their x gap.
        v->field8 = params.flankAsAngle == 1 ? double(std::atan((level - L1) / (x - x1))) : double(std::fabs(x - x1));
    }

    // Back face of the flange at L2, walking from the tip towards the inner side.
    float x4 = std::nanf("");
    const QList<KVPointXY>& P = pd.points;
    // Scans back from the tip for a pair straddling L2 and interpolates x linearly; depths 18 and
    // 22 around L2=20 put x4 halfway between the pair's x values.
    for (int k = t - 1; k > 1; --k) {
        if (P[k + 1].y <= L2 && P[k].y >= L2) {
            x4 = P[k + 1].x + (P[k].x - P[k + 1].x) * (L2 - P[k + 1].y) / (P[k].y - P[k + 1].y);
            break;
        }
    }
    if (std::isnan(x4))
        return false;
    mark(markers, x4, L2);

    // Flange thickness is measured at L2, from the back face to the flank crossing at the same
    // level.
    if (params.faceMode == 1)
        v->field2 = double(x2 - x4);
    else if (params.faceMode == 0)
        v->field2 = double(x2);
    return true;
}

bool KESTA_calcWheelParameters_Tram(KVPointCloud<KVPointXYZ>& cloud1, KVPointCloud<KVPointXYZ>& cloud2,
                                    KVCircle circle, _WheelProfileValues* values, _CalcProfileParameters_ params,
                                    _CalcRimParameters_ rim, KVProfile* cleaned, KVProfile* markers,
                                    KVProfile* combined)
{
    // Unlike the locomotive path, nothing is written when values is null, and field 12 is reset
    // too.
    if (values) {
        const double nan = std::nan("");
        values->field1 = values->field2 = values->field3 = values->field4 = nan;
        values->field7 = values->field8 = values->field9 = values->field10 = values->field11 = nan;
        values->field12 = nan;
    }

    KVProfile pa = wheelProfileOf(cloud1, circle);
    pa.calcRange();
    const float shiftY = -pa.minY;
    pa.shift(0.0f, shiftY, 0.0f);
    // The trim comes after the depth shift and before the x range is taken, so the x origin comes
    // from kept points only.
    pa.trimUpper(params.firstCloudMaxDepth);
    pa.calcRange();
    const float shiftX = -pa.minX;
    pa.shift(shiftX, 0.0f, 0.0f);

    KVProfile pb = wheelProfileOf(cloud2, circle);
    pb.shift(shiftX, shiftY, 0.0f);
    // The second cloud takes both first-cloud offsets, then is trimmed at zero depth and at its
    // own limit.
    pb.trimLower(0.0f);
    pb.trimUpper(params.secondCloudMaxDepth);

    KVProfile pc = joined(pa, params.firstCloudMaxX, pb);
    if (markers)
        markers->points.clear();
    if (combined)
        *combined = pc;
    // The inner and outer parts of the rim search are not requested here.
    return KESTA_calcWheelParams_FromProf_Tram(pc, values, params, rim, cleaned, markers, nullptr, nullptr);
}

bool KESTA_calcWheelParams_FromProf_Tram(KVProfile profile, _WheelProfileValues* values,
                                         _CalcProfileParameters_ params, _CalcRimParameters_ rim, KVProfile* cleaned,
                                         KVProfile* markers, KVProfile* innerPart, KVProfile* outerPart)
{
    if (markers)
        markers->points.clear();
    // The rim search's result is not checked; the flange is measured whatever it found.
    calcRimParams_Tram(profile, values, rim, markers, innerPart, outerPart);

    KVProfile pd = cleanProfile(profile, params, cleaned);
    const int t = findFlangeTip(pd);
    if (t < 0)
        return false;
    mark(markers, pd.points[t].x, pd.points[t].y);

    const float L1 = params.level1;
    int j = 0;
    const float xf = findForwardCrossing(pd, L1, t + 1, CrossingForm::Midpoint, &j);
    float xb = std::nanf("");
    const QList<KVPointXY>& P = pd.points;
    // Going back from the tip, the first pair straddling L1 gives the back crossing at the pair's
    // x midpoint; for example, x 10 and 12 give 11.
    for (int k = t - 1; k >= 0; --k) {
        if (P[k].y >= L1 && P[k + 1].y <= L1) {
            xb = (P[k].x + P[k + 1].x) / 2.0f;
            break;
        }
    }
    if (std::isnan(xf) || std::isnan(xb))
        return false;
    mark(markers, xf, L1);
    mark(markers, xb, L1);
    if (values)
        values->field2 = double(xf - xb);

    const float h = findRollingDepth(pd, params.rollingX, j + 1);
    if (std::isnan(h))
        return false;
    mark(markers, params.rollingX, h);
    if (values)
        values->field1 = double(h);
    return true;
}

} // namespace KVMath
