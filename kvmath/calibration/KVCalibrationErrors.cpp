/*
 * Measures how far a calibrated scanner's profiles stray from known targets, and derives a
 * calibration angle from two profiles of one target. Most error routines take the n profiles of
 * position i from index i·n and reduce them to one signed deviation or a minimum/maximum pair.
 * They scale that to percent of the range and, where they return a verdict, compare it against
 * 0.1. Toothed targets become tip points, either through the polynomial vertex search
 * (findToothVertices) or through a two-flank template search; flat plates use their profile points
 * directly. The routines keep no state between calls.
 */
#include "KVCalibrationErrors.h"

#include "KVCalibrationConstants.h"
#include "KVToothVertices.h"
#include "core/KVLine.h"
#include "templates/TSCEndPointDistance.h"
#include "templates/TSCRotationAngle.h"
#include "templates/TSFindTemplate.h"
#include "templates/TSMeasurementList.h"
#include "templates/TSUMLinesIntersection.h"

#include "Profile3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {

using namespace calibration;

namespace {

// Number of target positions in a series. Every per-position array (positions, errors and the
// optional statistics) needs this many entries, and profiles must reach index 499·n + n − 1
// (499·step for the map).
constexpr int kPositions = 500;

bool calibrationAngle(KVProfile& a, KVProfile& b, double d, double& angle)
{
    angle = 0.0;
    KVLine la, lb;
    if (d == 0 || !a.calcLine(la) || !b.calcLine(lb))
        return false;
    // Differences and sums in single precision, as the lines are.
    const float db = lb.b - la.b;
    const float ks = la.k + lb.k;
    // Example: b_A = 1, b_B = 3, d = 100, k_A = 0.02 and k_B = 0.04 give 0.02 − 0.03 = −0.01.
    angle = static_cast<double>(db) / d - static_cast<double>(ks) * 0.5;
    return true;
}

KVProfile profileOf(const Profile3D* scan)
{
    KVProfile p;
    p.points.reserve(scan->size());
    for (int i = 0; i < scan->size(); ++i)
        p.points.append(KVPointXY(scan->at(i)->x, scan->at(i)->z));
    return p;
}

// The tips whose left flank does not rise.
std::vector<KVPointXY> keptTips(const ToothVertices& found)
{
    std::vector<KVPointXY> tips;
    // A zero left slope is kept here, whereas getTrianglesVertexesByPolynom keeps only a strictly
    // negative one.
    for (const ToothVertex& v : found.vertices)
        if (v.leftSlope <= 0)
            tips.push_back(v.point);
    return tips;
}

// One tip per match of a two-flank template; false when nothing matches.
bool tipsByTemplate(KVProfile& profile, const TSFindTemplateParams& params, double minAngle, double maxAngle,
                    double minDistance, double maxDistance, std::vector<KVPointXY>& tips)
{
    // Two segments, 0 and 1. The constraints bound the rotation from segment 0 to segment 1
    // (positive direction only) and the distance between their end points.
    TSTemplate flanks(2);
    flanks.addConstraint(new TSCRotationAngle(0, 1, minAngle, maxAngle, TSCRotationAngle::Positive));
    flanks.addConstraint(new TSCEndPointDistance(0, 1, minDistance, maxDistance));
    TSFindTemplateParams search = params;
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    // An empty match list counts as a failed search, so the caller's tips stay untouched.
    if (!findTemplate(profile, &flanks, search, segments, matches) || matches.isEmpty())
        return false;
    TSMeasurementList list;
    // The raw pointer is kept so the intersection can be read after each evalLinesSet of the list
    // for the current match.
    auto* crossing = new TSUMLinesIntersection(0, 1, QString(""));
    list.measurements.append(crossing); // owned by the list
    for (TSLinesIndecies& match : matches) {
        // A match whose evaluation fails adds no tip but does not turn the result false.
        if (!evalLinesSet(segments, match, list))
            continue;
        const KVVector2D<double> p = crossing->getIntersectionPoint();
        tips.push_back(KVPointXY(static_cast<float>(p.x), static_cast<float>(p.y)));
    }
    return true;
}

// 0.1 percent of the range is the accuracy limit used by the triangle and plate checks; the sign
// of an error does not matter.
bool withinAccuracy(const float* errors, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(errors[i]) > 0.1f)
            return false;
    return true;
}

} // namespace

bool getCalibrAngle(KVProfile& a, KVProfile& b, double d, double& angle)
{
    return calibrationAngle(a, b, d, angle);
}

bool getCalibrAngle(const Profile3D* a, const Profile3D* b, double d, double& angle, KVProfile* profileA,
                    KVProfile* profileB)
{
    KVProfile pa = profileOf(a);
    KVProfile pb = profileOf(b);
    if (profileA)
        *profileA = pa;
    if (profileB)
        *profileB = pb;
    return calibrationAngle(pa, pb, d, angle);
}

bool getMapZErrors(KVProfile* profiles, int step, float range, bool stop, float, float, double* positions,
                   float* const map)
{
    // The whole map is cleared first, so rows after a stop and columns past a short profile also
    // read 0.
    std::fill(map, map + kPositions * kColumns, 0.0f);
    for (int i = 1; i < kPositions; ++i) {
        if (stop && positions[i] > range)
            break;
        const KVProfile& p = profiles[i * step];
        const int points = std::min(p.size(), kColumns);
        for (int j = 0; j < points; ++j)
            map[i * kColumns + j] = static_cast<float>((p.points[j].y - positions[i]) / range * 100);
    }
    return true;
}

void getTrianglesVertexesByPolynom(KVProfile& profile, KVProfile& vertices)
{
    for (const ToothVertex& v : findToothVertices(profile).vertices)
        if (v.leftSlope < 0)
            vertices.points.append(v.point);
}

bool getTrianglesVertexes(KVProfile& profile, TSFindTemplateParams& params, double minAngle, double maxAngle,
                          double minDistance, double maxDistance, KVProfile& vertices)
{
    std::vector<KVPointXY> tips;
    if (!tipsByTemplate(profile, params, minAngle, maxAngle, minDistance, maxDistance, tips))
        return false;
    for (const KVPointXY& tip : tips)
        vertices.points.append(tip);
    return true;
}

bool getTrianglesVertexes(KVProfile profile, TSFindTemplateParams const& params, double minAngle, double maxAngle,
                          double minDistance, double maxDistance, KVPointXY* vertices, int& count)
{
    count = 0;
    std::vector<KVPointXY> tips;
    if (!tipsByTemplate(profile, params, minAngle, maxAngle, minDistance, maxDistance, tips))
        return false;
    std::copy(tips.begin(), tips.end(), vertices);
    count = static_cast<int>(tips.size());
    return true;
}

bool getXErrorsFromTriangles(KVProfile* profiles, int n, float range, float w0, float w1, float pitch, bool stop,
                             double* positions, float* const errors)
{
    // The pitch is in thousandths of the tip coordinates' unit: a pitch of 2000 means a spacing of
    // 2.0.
    const float pitchLength = pitch / 1000.0f;
    int written = 0;
    for (int i = 0; i < kPositions; ++i) {
        // Positions beyond the range end the series; what was written is still checked.
        if (stop && n > 0 && positions[i] > range)
            break;
        float e = 0.0f;
        for (int j = 0; j < n; ++j) {
            const std::vector<KVPointXY> tips = keptTips(findToothVertices(profiles[i * n + j]));
            // e keeps the signed deviation of largest magnitude over all adjacent tip pairs of the
            // n profiles. A profile with fewer than two kept tips contributes nothing, and a
            // position with none stays 0.
            for (size_t k = 1; k < tips.size(); ++k) {
                const float d = std::fabs(tips[k].x - tips[k - 1].x) - pitchLength;
                if (std::fabs(d) > std::fabs(e))
                    e = d;
            }
        }
        // The field width is interpolated linearly along the range. With w0 = 20, w1 = 40 and the
        // position at half the range it is 30, so e = 0.03 becomes 0.1 percent.
        errors[i] = static_cast<float>(e / (w0 + (w1 - w0) * positions[i] / range) * 100);
        written = i + 1;
    }
    // Position 0 is forced to 0 before the check. max(written, 1) still checks that one entry when
    // the first position already lies beyond the range, and the check then passes.
    errors[0] = 0.0f;
    return withinAccuracy(errors, std::max(written, 1));
}

bool getZErrorsFromTriangles(KVProfile* profiles, int n, float range, bool stop, double* positions,
                             float* const errors, bool centring)
{
    for (int i = 0; i < kPositions; ++i) {
        float e = 0.0f;
        for (int j = 0; j < n; ++j) {
            const ToothVertices found = findToothVertices(profiles[i * n + j]);
            // One profile whose flanks do not all intersect ends the whole series with false,
            // leaving later errors unwritten.
            if (!found.allIntersected)
                return false;
            // The range test follows the intersection test. Beyond the range the first profile of
            // each position is therefore still searched and can fail the series; the break then
            // leaves e at 0.
            if (stop && positions[i] > range)
                break;
            for (const KVPointXY& tip : keptTips(found)) {
                // The tip is chosen by magnitude, but the sign of tip minus position is kept.
                if (std::fabs(positions[i] - tip.y) > std::fabs(e))
                    e = static_cast<float>(tip.y - positions[i]);
            }
        }
        errors[i] = e / range * 100.0f;
    }
    if (centring) {
        float sum = 0.0f;
        // The mean covers positions 10 to 489 only (480 values), leaving out ten at each end, but
        // it is subtracted from all 500.
        for (int i = 10; i < 490; ++i)
            sum += errors[i];
        const float mean = sum / 480.0f;
        for (int i = 0; i < kPositions; ++i)
            errors[i] -= mean;
    }
    errors[0] = 0.0f;
    return withinAccuracy(errors, kPositions);
}

void getXZErrTriangles(KVProfile* profiles, int n, float range, float pitch, float margin, double* positions,
                       KVProfile& xCurve, KVProfile& zCurve, double& xPass, double& zPass, bool centring,
                       double xTolerance, double zTolerance)
{
    const float pitchLength = pitch / 1000.0f;
    for (int i = 0; i < kPositions; ++i) {
        // A position without tips keeps these sentinels, so its pair holds ±1e300 scaled by the
        // range. When no profile has two tips, the x extremes stay at the sentinels.
        double zMin = 1e300, zMax = -1e300, xMin = 1e300, xMax = -1e300;
        for (int j = 0; j < n; ++j) {
            KVProfile tips;
            getTrianglesVertexesByPolynom(profiles[i * n + j], tips);
            for (int k = 0; k < tips.size(); ++k) {
                const double dz = tips.points[k].y - positions[i];
                zMin = std::min(zMin, dz);
                zMax = std::max(zMax, dz);
                if (k > 0) {
                    const float dx = std::fabs(tips.points[k].x - tips.points[k - 1].x) - pitchLength;
                    xMin = std::min(xMin, static_cast<double>(dx));
                    xMax = std::max(xMax, static_cast<double>(dx));
                }
            }
        }
        // Each position appends its minimum and then its maximum at the same x. The trim and the
        // pass count rely on these pairs staying together.
        const float at = static_cast<float>(positions[i]);
        zCurve.points.append(KVPointXY(at, static_cast<float>(zMin / range * 100)));
        zCurve.points.append(KVPointXY(at, static_cast<float>(zMax / range * 100)));
        xCurve.points.append(KVPointXY(at, static_cast<float>(xMin / range * 100)));
        xCurve.points.append(KVPointXY(at, static_cast<float>(xMax / range * 100)));
    }
    if (centring && zCurve.size() > 0) {
        const float mean = zCurve.calcAverageY();
        for (KVPointXY& p : zCurve.points)
            p.y -= mean;
    }
    // The first pair is zeroed after centring. It is the first position's pair only when zCurve
    // was empty on entry, since the curves are appended to and not cleared.
    zCurve.points[0].y = 0.0f;
    zCurve.points[1].y = 0.0f;

    const float end = margin / 1000.0f;
    // Trimming applies only to a margin (in thousandths) below a tenth of the range, and drops
    // both points of a pair together. Example: range 50 and margin 2000 give end 2, which is below
    // 5, so points at x ≥ 48 go.
    if (end > 0 && range * 0.1f > end) {
        auto trim = [&](KVProfile& curve) {
            QList<KVPointXY> kept;
            for (const KVPointXY& p : curve.points)
                if (p.x < range - end)
                    kept.append(p);
            curve.points = kept;
        };
        trim(zCurve);
        trim(xCurve);
    }
    auto pass = [](const KVProfile& curve, double tolerance) {
        int failing = 0;
        for (int k = 0; k + 1 < curve.size(); k += 2) {
            if (std::fabs(curve.points[k].y) > tolerance || std::fabs(curve.points[k + 1].y) > tolerance)
                ++failing;
        }
        // The denominator stays 500 positions, so pairs removed by the trim count as passing: 5
        // failing pairs give 99 percent.
        return (1.0 - failing / 500.0) * 100.0;
    };
    zPass = pass(zCurve, zTolerance);
    xPass = pass(xCurve, xTolerance);
}

bool getZErrorsfromPlane(KVProfile* profiles, int n, float range, bool stop, double* positions, double* errors,
                         KVProfile& curve, double& failShare, double& maxError, bool centring, double* minima,
                         double* maxima, double* means, double* deviations, double* largestPositive)
{
    curve.clear();
    std::vector<double> sums, counts;
    for (int i = 0; i < kPositions; ++i) {
        if (stop && positions[i] > range)
            break;
        // m is the longest profile of the position. Every point index below m has at least one
        // point, so the averages below never divide by zero.
        int m = 0;
        for (int j = 0; j < n; ++j)
            m = std::max(m, profiles[i * n + j].size());
        sums.assign(static_cast<size_t>(m), 0.0);
        counts.assign(static_cast<size_t>(m), 0.0);
        // lo, hi, sum and sumSquares describe every single point's deviation, whereas sums and
        // counts build the point-by-point average across the n profiles.
        double lo = 1e300, hi = -1e300, sum = 0, sumSquares = 0;
        int count = 0;
        for (int j = 0; j < n; ++j) {
            const KVProfile& p = profiles[i * n + j];
            for (int k = 0; k < p.size(); ++k) {
                const double y = p.points[k].y;
                const double d = y - positions[i];
                lo = std::min(lo, d);
                hi = std::max(hi, d);
                sum += d;
                sumSquares += d * d;
                ++count;
                sums[k] += y;
                counts[k] += 1;
            }
        }
        // The averaged profile gives the curve whether or not its largest positive
        // error is asked for.
        double aMin = m > 0 ? 1e300 : 0.0, aMax = m > 0 ? -1e300 : 0.0, positive = 0.0;
        // With no points, aMin and aMax are 0 rather than the sentinels. positive stays 0 when no
        // averaged point lies above the position.
        for (int k = 0; k < m; ++k) {
            const double a = sums[k] / counts[k] - positions[i];
            aMin = std::min(aMin, a);
            aMax = std::max(aMax, a);
            if (a > positive)
                positive = a;
        }
        if (largestPositive)
            largestPositive[i] = positive / range * 100;
        const float at = static_cast<float>(positions[i]);
        curve.points.append(KVPointXY(at, static_cast<float>(aMin / range * 100)));
        curve.points.append(KVPointXY(at, static_cast<float>(aMax / range * 100)));
        const double mean = count > 0 ? sum / count : 0.0;
        if (minima)
            minima[i] = count > 0 ? lo / range * 100 : 0.0;
        if (maxima)
            maxima[i] = count > 0 ? hi / range * 100 : 0.0;
        if (means)
            means[i] = mean / range * 100;
        // Population standard deviation, computed as sqrt(E[d²] − mean²).
        if (deviations)
            deviations[i] = count > 0 ? std::sqrt(std::max(0.0, sumSquares / count - mean * mean)) / range * 100
                                      : 0.0; // rounding must not make a constant series NaN
        // Even positions report the averaged profile's minimum and odd ones its maximum: position
        // 4 takes aMin, position 5 takes aMax. A magnitude over 1000 percent is written as 0.
        const double e = (i % 2 == 0 ? aMin : aMax) / range * 100;
        errors[i] = (e > 1000 || e < -1000) ? 0.0 : e;
    }
    if (centring) {
        const int c = curve.size();
        // Too short a curve has no middle part to take the mean of.
        if (c > 40) {
            double s = 0;
            // The first and last 20 curve points, the pairs of the first and last ten positions,
            // are skipped; with c = 1000 the mean is over 960 points.
            for (int k = 20; k <= c - 21; ++k)
                s += curve.points[k].y;
            const float mean = static_cast<float>(s / (c - 40));
            for (KVPointXY& p : curve.points)
                p.y -= mean;
        }
        double s = 0;
        // The same 480-position window as getZErrorsFromTriangles.
        for (int i = 10; i < 490; ++i)
            s += errors[i];
        const double mean = s / 480;
        for (int i = 0; i < kPositions; ++i)
            errors[i] -= mean;
    }
    // No position was processed, as when the first position already lies beyond the range with the
    // stop flag, so there is no first pair to zero.
    if (curve.size() < 2)
        return false;
    curve.points[0].y = 0.0f;
    curve.points[1].y = 0.0f;
    errors[0] = 0.0;
    int failing = 0;
    float largest = 0.0f;
    // largest keeps the sign of the curve point of largest magnitude. Every point beyond 0.1,
    // minimum or maximum, counts as failing: 1000 points with 25 failing give failShare 0.025 and
    // false.
    for (const KVPointXY& p : curve.points) {
        if (std::fabs(p.y) > std::fabs(largest))
            largest = p.y;
        if (std::fabs(p.y) > 0.1f)
            ++failing;
    }
    maxError = largest;
    failShare = static_cast<double>(failing) / curve.size();
    return failing == 0;
}

} // namespace KVMath
