/*
 * Measurements on one profile, each filling TSUniformResults with points, lines and angles. They
 * cover the amplitude across a fitted line, a circle fit, the depth below a base segment with a
 * zero-level point, the highest point or hill centroid above a base, and the spread in y. Each
 * clears the results first and returns false when it cannot measure, though getHighestPoint can
 * leave a point behind. The base-relative measurements take as their base the longest segment that
 * findTemplate yields without a template. getHighestPoint and getHillCentroid share a BaseFrame
 * built from that base.
 */
#include "KVProfileFeatures.h"

#include "TSFindTemplate.h"
#include "TSUMInclinationAngle.h"

#include "core/KVCircle.h"
#include "core/KVFloatLine.h"
#include "numerics/KVFitting.h"
#include "numerics/KVGeometry3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {

namespace {

using V2 = KVVector2D<double>;

// This point is reported where a point result could not be measured.
const V2 kUnsetPoint(TSUM_UNSET, TSUM_UNSET);

std::vector<V2> pointsOf(const KVProfile& profile)
{
    std::vector<V2> pts;
    pts.reserve(std::size_t(profile.size()));
    for (const KVPointXY& p : profile.points)
        pts.emplace_back(double(p.x), double(p.y));
    return pts;
}

// The inclination of the segment from its first to its second end, as an angle
// result without a name; all -1e100 when it cannot be measured.
TSUniformResultAngle inclinationOf(const LinePP& segment)
{
    // The segment is measured as a one-line list whose only match entry is index 0.
    TSUMInclinationAngle measurement(0, QString(""));
    QList<LinePP> one{ segment };
    int entry = 0;
    TSLinesIndecies match(&entry, 1);
    if (!measurement.measure(one, match))
        return TSUniformResultAngle();
    TSUniformResultAngle angle = measurement.getUniformResult().resultAngles.first();
    // The name is cleared, so callers get an unnamed angle.
    angle.name = nullptr;
    return angle;
}

// The longest segment the search finds (the first of equal lengths).
bool findBaseSegment(KVProfile& profile, TSFindTemplateParams& params, LinePP& base)
{
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    // With no template, the search is used only for its segments, and the matches are ignored.
    if (!findTemplate(profile, nullptr, params, segments, matches) || segments.isEmpty())
        return false;
    auto squared = [](const LinePP& s) { return (s.x2 - s.x1) * (s.x2 - s.x1) + (s.y2 - s.y1) * (s.y2 - s.y1); };
    int best = 0;
    for (int k = 1; k < segments.size(); ++k) {
        if (squared(segments[k]) > squared(segments[best]))
            best = k;
    }
    base = segments[best];
    return true;
}

void normalise(LineABC& line)
{
    // Afterwards (A, B) has unit length, so A x + B y + C is a signed distance.
    const double len = std::sqrt(line.A * line.A + line.B * line.B);
    line.A /= len;
    line.B /= len;
    line.C /= len;
}

V2 footOn(const LineABC& line, const V2& p)
{
    V2 foot;
    nearestLinePointToPoint(line, p, foot);
    return foot;
}

// Indices of the extreme across (u) and along (v) coordinates; the first of equal
// extremes stays.
struct Extremes
{
    int minU = 0, maxU = 0, minV = 0, maxV = 0;
};

// u projects onto the normal (A, B), and v projects onto the direction (-B, A), flipped so that
// its x is not negative. For example, for the line y = 0 with A = 0, B = 1, u is y and the
// direction (-1, 0) becomes (1, 0), so v is x. pts must not be empty.
Extremes acrossAlongExtremes(const std::vector<V2>& pts, const LineABC& line)
{
    double dx = -line.B;
    double dy = line.A;
    if (dx < 0) {
        dx = -dx;
        dy = -dy;
    }
    Extremes ex;
    double minU = line.A * pts[0].x + line.B * pts[0].y, maxU = minU;
    double minV = dx * pts[0].x + dy * pts[0].y, maxV = minV;
    for (int i = 1; i < int(pts.size()); ++i) {
        const double u = line.A * pts[i].x + line.B * pts[i].y;
        const double v = dx * pts[i].x + dy * pts[i].y;
        if (u < minU) {
            minU = u;
            ex.minU = i;
        } else if (u > maxU) {
            maxU = u;
            ex.maxU = i;
        }
        if (v < minV) {
            minV = v;
            ex.minV = i;
        } else if (v > maxV) {
            maxV = v;
            ex.maxV = i;
        }
    }
    return ex;
}

// The inclination of the line's stretch between the feet of the two points.
TSUniformResultAngle inclinationBetweenFeet(const LineABC& line, const V2& from, const V2& to)
{
    const V2 a = footOn(line, from);
    const V2 b = footOn(line, to);
    LinePP s;
    s.x1 = a.x;
    s.y1 = a.y;
    s.x2 = b.x;
    s.y2 = b.y;
    return inclinationOf(s);
}

// The first point of least |x|.
int nearestToYAxis(const std::vector<V2>& pts)
{
    int k = 0;
    for (int i = 1; i < int(pts.size()); ++i) {
        if (std::fabs(pts[i].x) < std::fabs(pts[k].x))
            k = i;
    }
    return k;
}

double dot(const V2& a, const V2& b)
{
    return a.x * b.x + a.y * b.y;
}

V2 minus(const V2& a, const V2& b)
{
    return V2(a.x - b.x, a.y - b.y);
}

double distance(const V2& a, const V2& b)
{
    return std::sqrt(dot(minus(a, b), minus(a, b)));
}

// The base frame shared by getHighestPoint and getHillCentroid: start s, the normal
// along which heights grow and the along direction.
struct BaseFrame
{
    bool hasBase = false;
    LinePP segment;
    LineABC line;
    V2 s, n, t;
};

// s is the base's first end. hasBase needs L ≥ minBaseLength, written as a negation so that a NaN
// length passes. The normal (dy, -dx) / L is flipped to n.y ≤ 0, and without a base it is (0, -1);
// towardsLowerY false reverses it. t is n turned by +90°. For example, for base (0,0)-(2,0), n =
// (0, -1) and t = (1, 0), or n = (0, 1) and t = (-1, 0) when towardsLowerY is false.
bool baseFrame(KVProfile& profile, TSFindTemplateParams& params, double minBaseLength, bool towardsLowerY,
               BaseFrame& frame)
{
    if (!findBaseSegment(profile, params, frame.segment))
        return false;
    const LinePP& b = frame.segment;
    frame.s = V2(b.x1, b.y1);
    const double L = std::sqrt((b.x2 - b.x1) * (b.x2 - b.x1) + (b.y2 - b.y1) * (b.y2 - b.y1));
    frame.hasBase = !(minBaseLength * minBaseLength > L * L);
    if (frame.hasBase) {
        frame.n = V2((b.y2 - b.y1) / L, (b.x1 - b.x2) / L);
        if (frame.n.y > 0)
            frame.n = V2(-frame.n.x, -frame.n.y);
    } else {
        frame.n = V2(0.0, -1.0);
    }
    if (!towardsLowerY)
        frame.n = V2(-frame.n.x, -frame.n.y);
    frame.t = V2(-frame.n.y, frame.n.x);
    // The infinite base line is the line that heights and feet are measured against.
    LinePP2LineABC(b, frame.line);
    return true;
}

// False for a circle that stays within float rounding of a straight line over the
// points: the search can run off from a poor start on a short arc towards its chord,
// and the huge circle it ends at has a tiny relative error.
bool bendsOver(const KVProfile& working, double r)
{
    // The largest distance from the centroid stands in for half the chord, and the sagitta is r -
    // √(r² - reach²) rewritten without the subtraction. For example, with reach 10 and r 1e6, the
    // sagitta is about 5e-5, and it must exceed the float tolerance of the points' line spread.
    double mx = 0.0, my = 0.0;
    for (const KVPointXY& p : working.points) {
        mx += p.x;
        my += p.y;
    }
    mx /= working.size();
    my /= working.size();
    double reach = 0.0; // about half the chord
    for (const KVPointXY& p : working.points)
        reach = std::max(reach, std::hypot(p.x - mx, p.y - my));
    // A radius no larger than the reach cannot pass for a straight line.
    if (reach >= r)
        return true;
    const double sagitta = reach * reach / (r + std::sqrt(r * r - reach * reach));
    return sagitta > floatLineSpreadOf(working.points).tolerance;
}

} // namespace

bool getAmplitude(KVProfile& profile, TSUniformResults& results)
{
    results.clear();
    if (profile.size() < 2)
        return false;
    const std::vector<V2> pts = pointsOf(profile);
    LineABC line;
    // The line comes from lsd over all points and is normalised, so u differences are distances
    // across it.
    lsd(pts.data(), int(pts.size()), line);
    normalise(line);
    const Extremes ex = acrossAlongExtremes(pts, line);
    const V2& lo = pts[std::size_t(ex.minU)];
    const V2& hi = pts[std::size_t(ex.maxU)];
    // a is the spread across the line and is never negative. The result line is that spread laid
    // along the normal, centred at the midpoint of the two extreme points; for example, with u
    // from -0.5 to 0.7, a = 1.2.
    const double a = (line.A * hi.x + line.B * hi.y) - (line.A * lo.x + line.B * lo.y);
    const V2 M((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    results.resultLines.append(TSUniformResultLine(V2(M.x - a / 2 * line.A, M.y - a / 2 * line.B),
                                                   V2(M.x + a / 2 * line.A, M.y + a / 2 * line.B), a, nullptr));
    results.resultAngles.append(
        inclinationBetweenFeet(line, pts[std::size_t(ex.minV)], pts[std::size_t(ex.maxV)]));
    return true;
}

bool getCircle(KVProfile& profile, TSFindTemplateParams& params, TSUniformResults& results, float maxRelativeError)
{
    results.clear();
    if (profile.size() < 3)
        return false;
    const std::vector<V2> pts = pointsOf(profile);
    KVVector2D<double>** contours = nullptr;
    int contourCount = 0;
    int* sizes = nullptr;
    // profile2contours hands out arrays that the loop below deletes. Contours of fewer than 5
    // points are dropped, and the kept points are collected both as doubles for the fit and as a
    // float profile for the estimate and bendsOver.
    profile2contours(pts.data(), int(pts.size()), params.contourGap, contours, contourCount, sizes);
    KVProfile working;
    std::vector<V2> workingPts;
    for (int c = 0; c < contourCount; ++c) {
        if (sizes[c] >= 5) {
            for (int i = 0; i < sizes[c]; ++i) {
                workingPts.push_back(contours[c][i]);
                working.points.append(KVPointXY(float(contours[c][i].x), float(contours[c][i].y)));
            }
        }
        delete[] contours[c];
    }
    delete[] contours;
    delete[] sizes;
    if (workingPts.size() < 3)
        return false;

    KVCircle estimate;
    // The estimate's centre is used only for the direction of the radius line below, but if it
    // fails there is no result.
    if (!working.calcCircle(estimate, nullptr))
        return false;
    V2 c;
    double r = 0;
    circleFitting(workingPts.data(), int(workingPts.size()), c, r, 1e-14, 1000);
    double sum = 0;
    for (const V2& p : workingPts) {
        const double dev = r - distance(p, c);
        sum += dev * dev;
    }
    // e is the root mean square radial deviation divided by r. For example, deviations of 0.1 each
    // at r = 10 give e = 0.01.
    const float e = float(std::sqrt(sum / double(workingPts.size())) / r);
    // A NaN error would pass the bound; a non-finite fit is no circle.
    if (!std::isfinite(e) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r))
        return false;
    if (e > maxRelativeError || !bendsOver(working, r))
        return false;

    // The direction from the first estimate's centre to the centroid, in float.
    KVPointXY m;
    working.caclCenterMassPoint(m);
    float dx = m.x - estimate.x;
    float dy = m.y - estimate.y;
    // When the centroid coincides with the estimate's centre, the direction falls back to (0, -1).
    if (m.x == estimate.x && m.y == estimate.y) {
        dx = 0.0f;
        dy = -1.0f;
    }
    const double len = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    results.resultPoints.append(TSUniformResultPoint(c, nullptr));
    // The radius line runs from the fitted centre for length r towards the centroid, with the
    // direction computed in float and the end in double.
    results.resultLines.append(
        TSUniformResultLine(c, V2(c.x + r * double(dx) / len, c.y + r * double(dy) / len), r, nullptr));
    return true;
}

bool getHalfAmplitudeAndZ0(KVProfile& profile, TSFindTemplateParams& params, TSUniformResults& results)
{
    results.clear();
    if (profile.size() < 2)
        return false;
    LinePP base;
    if (!findBaseSegment(profile, params, base))
        return false;
    // Written as a negation, the test rejects a zero-length base and a NaN length alike.
    if (!((base.x2 - base.x1) * (base.x2 - base.x1) + (base.y2 - base.y1) * (base.y2 - base.y1) > 0))
        return false;
    const std::vector<V2> pts = pointsOf(profile);
    LineABC line;
    LinePP2LineABC(base, line);
    normalise(line);
    const Extremes ex = acrossAlongExtremes(pts, line);

    // plane1 is z = 0 and plane2 the vertical plane over the base line, so F0 is a point of the
    // base line.
    const double plane1[4] = { 0.0, 0.0, 1.0, 0.0 };
    const double plane2[4] = { line.A, line.B, 0.0, line.C };
    double f0[3];
    anyLinePoint(plane1, plane2, f0);
    const V2 F0(f0[0], f0[1]);

    // n points towards increasing y; p lies farthest from the base against it.
    const bool up = line.B > 0;
    const V2 n = up ? V2(line.A, line.B) : V2(-line.A, -line.B);
    const V2& p = pts[std::size_t(up ? ex.minU : ex.maxU)];
    // depth is p's distance from the base line, and the result line runs from p's foot q along -n
    // for that distance.
    const double depth = std::fabs(dot(minus(p, F0), n));
    const V2 q = footOn(line, p);
    results.resultLines.append(TSUniformResultLine(q, V2(q.x - depth * n.x, q.y - depth * n.y), depth, nullptr));
    results.resultAngles.append(
        inclinationBetweenFeet(line, pts[std::size_t(ex.minV)], pts[std::size_t(ex.maxV)]));

    const V2& k = pts[std::size_t(nearestToYAxis(pts))];
    // y0 is the base line's y at x = 0. For example, with base y = 1, k = (0.1, 1.5) reports (0,
    // 1), while k = (0.1, 0.8) reports k.
    const double y0 = -line.C / line.B;
    results.resultPoints.append(TSUniformResultPoint(k.y > y0 ? V2(0.0, y0) : k, nullptr));
    return true;
}

// The height of each point is (p - s)·n. Points above minHeight define a run from first to last,
// and highest is the first point of greatest height.
bool getHighestPoint(KVProfile& profile, TSFindTemplateParams& params, double minBaseLength, double minHeight,
                     bool towardsLowerY, bool pointOnBase, bool pointAtRunMiddle, TSUniformResults& results)
{
    results.clear();
    if (profile.size() < 1)
        return false;
    BaseFrame frame;
    if (!baseFrame(profile, params, minBaseLength, towardsLowerY, frame))
        return false;
    // A base shorter than minBaseLength still leaves the unset point in the results.
    if (!frame.hasBase) {
        results.resultPoints.append(TSUniformResultPoint(kUnsetPoint, nullptr));
        return false;
    }
    const std::vector<V2> pts = pointsOf(profile);
    int first = -1, last = -1, highest = -1;
    double highestH = 0;
    for (int i = 0; i < int(pts.size()); ++i) {
        const double h = dot(minus(pts[std::size_t(i)], frame.s), frame.n);
        if (!(h > minHeight))
            continue;
        if (first < 0)
            first = i;
        last = i;
        if (highest < 0 || h > highestH) {
            highest = i;
            highestH = h;
        }
    }

    TSUniformResultLine heightLine, widthLine;
    // With no point above minHeight, the result is an unset point, two default lines and the base
    // angle, and it counts as success when that angle was measured.
    if (highest < 0) {
        const TSUniformResultAngle angle = inclinationOf(frame.segment);
        if (angle.value == TSUM_UNSET)
            return false;
        results.resultPoints.append(TSUniformResultPoint(kUnsetPoint, nullptr));
        results.resultLines.append(heightLine);
        results.resultLines.append(widthLine);
        results.resultAngles.append(angle);
        return true;
    }

    const V2& H = pts[std::size_t(highest)];
    const V2 F = footOn(frame.line, H);
    heightLine = TSUniformResultLine(H, F, distance(H, F), nullptr);
    const V2& a = pts[std::size_t(first)];
    const V2& b = pts[std::size_t(last)];
    const V2 footA = footOn(frame.line, a);
    const V2 footB = footOn(frame.line, b);
    // The width is the along-distance between the run's end points, and the line joins their feet
    // on the base.
    widthLine = TSUniformResultLine(footA, footB, std::fabs(dot(minus(b, a), frame.t)), nullptr);
    const V2 middle((footA.x + footB.x) / 2, (footA.y + footB.y) / 2);
    const TSUniformResultAngle angle = inclinationOf(frame.segment);

    results.resultPoints.append(TSUniformResultPoint(pointOnBase ? F : (pointAtRunMiddle ? middle : H), nullptr));
    // The point has already been appended, so a false return here still leaves it in the results.
    if (angle.value == TSUM_UNSET)
        return false;
    results.resultLines.append(heightLine);
    results.resultLines.append(widthLine);
    results.resultAngles.append(angle);
    return true;
}

bool getHillCentroid(KVProfile& profile, TSFindTemplateParams& params, double minBaseLength, double minHeight,
                     bool towardsLowerY, TSUniformResults& results)
{
    results.clear();
    if (profile.size() < 1)
        return false;
    BaseFrame frame;
    if (!baseFrame(profile, params, minBaseLength, towardsLowerY, frame) || !frame.hasBase)
        return false;
    // Checked only after baseFrame, so the search still runs for one or two points.
    if (profile.size() < 3)
        return false;
    const std::vector<V2> pts = pointsOf(profile);
    auto height = [&](const V2& p) { return dot(minus(p, frame.s), frame.n); };
    auto along = [&](const V2& p) { return dot(minus(p, frame.s), frame.t); };

    double area = 0, alongMoment = 0, heightMoment = 0;
    int first = -1, last = -1, highest = -1;
    double highestH = 0;
    // Each inner point whose neighbours are also above minHeight adds a strip of width |tc - ta| /
    // 2 and height hb. For example, ta = 0, tb = 1, tc = 2 and hb = 3 give w = 3, an along centre
    // of 1 and a height centre of 1.5.
    for (int i = 1; i + 1 < int(pts.size()); ++i) {
        const V2& a = pts[std::size_t(i - 1)];
        const V2& b = pts[std::size_t(i)];
        const V2& c = pts[std::size_t(i + 1)];
        const double ha = height(a), hb = height(b), hc = height(c);
        if (!(ha > minHeight && hb > minHeight && hc > minHeight))
            continue;
        const double ta = along(a), tb = along(b), tc = along(c);
        const double w = std::fabs((tc - ta) / 2 * hb);
        area += w;
        alongMoment += w * ((ta + tc) / 2 + tb) / 2;
        heightMoment += w * hb / 2;
        if (first < 0)
            first = i;
        last = i;
        if (highest < 0 || hb > highestH) {
            highest = i;
            highestH = hb;
        }
    }
    // area stays 0 when every strip has zero width.
    if (first < 0 || area == 0)
        return false;

    const double tC = alongMoment / area;
    const double hC = heightMoment / area;
    // The centroid is mapped back from frame coordinates as s + tC·t + hC·n. first and last are
    // inner points, not the ends of the run.
    const V2 C(frame.s.x + tC * frame.t.x + hC * frame.n.x, frame.s.y + tC * frame.t.y + hC * frame.n.y);
    const V2& H = pts[std::size_t(highest)];
    const V2 F = footOn(frame.line, H);
    const V2& a = pts[std::size_t(first)];
    const V2& b = pts[std::size_t(last)];
    results.resultPoints.append(TSUniformResultPoint(C, nullptr));
    results.resultLines.append(TSUniformResultLine(H, F, distance(H, F), nullptr));
    results.resultLines.append(TSUniformResultLine(footOn(frame.line, a), footOn(frame.line, b),
                                                   std::fabs(dot(minus(b, a), frame.t)), nullptr));
    results.resultAngles.append(inclinationOf(frame.segment));
    return true;
}

bool getMinMaxDiffAndZ0(KVProfile& profile, TSUniformResults& results)
{
    results.clear();
    if (profile.size() < 2)
        return false;
    const std::vector<V2> pts = pointsOf(profile);
    double yMin = 1e300, yMax = -1e300;
    for (const V2& p : pts) {
        if (p.y < yMin)
            yMin = p.y;
        if (p.y > yMax)
            yMax = p.y;
    }
    // A vertical line at x = 0 spans the y range; for example, y from 2 to 5 gives length 3.
    results.resultLines.append(TSUniformResultLine(V2(0.0, yMin), V2(0.0, yMax), yMax - yMin, nullptr));
    const V2& k = pts[std::size_t(nearestToYAxis(pts))];
    // The second line drops from k to the x axis, and its length is k.y, which is negative below
    // the axis.
    results.resultLines.append(TSUniformResultLine(V2(k.x, 0.0), k, k.y, nullptr));
    results.resultPoints.append(TSUniformResultPoint(k, nullptr));
    return true;
}

} // namespace KVMath
