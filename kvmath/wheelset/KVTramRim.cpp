/*
 * Measures a tram wheel's rim on its profile. The profile is first levelled so that the flange tip
 * sits at y = 0. It is then split into a leading inner part and an outer part made of the last 15
 * in x, and line templates are matched on each part. The inner-face match sets the x origin, the
 * inner-step match gives the step point, and the outer-face match together with a lip walk gives
 * the outer face and lip. The inner face is found and shifted before the other searches, so every
 * later value lies in the moved frame.
 */
#include "KVTramRim.h"

#include "core/KVLinePrimitives.h"
#include "templates/TSCEndPointDistance.h"
#include "templates/TSCEndPointShiftInDirection.h"
#include "templates/TSCInclinationAngle.h"
#include "templates/TSCLength.h"
#include "templates/TSFindTemplate.h"

#include <cmath>
#include <limits>

namespace KVMath {

namespace {

constexpr double kSteepLow = -1.6580628355344136;  // -95°
constexpr double kSteepHigh = -1.4835299054781597; // -85°
constexpr double kDown = -1.5707963705062866;      // -90°
// The tip-level scan stops after the first point whose x is beyond this bound; that point still
// takes part in the minimum.
constexpr float kTipRegionEnd = 33.0f;

// One steep line of length 10 to 60, searched on the inner part.
TSTemplate innerFaceTemplate()
{
    TSTemplate t(1);
    t.addConstraint(new TSCInclinationAngle(0, kSteepLow, kSteepHigh));
    t.addConstraint(new TSCLength(0, 10.0, 60.0));
    return t;
}

// Two steep lines, indices 0 and 1, tied by an end-point shift constraint. The caller takes the
// first end of one of them as the step point.
TSTemplate innerStepTemplate()
{
    TSTemplate t(2);
    t.addConstraint(new TSCInclinationAngle(0, kSteepLow, kSteepHigh));
    t.addConstraint(new TSCLength(0, 15.0, 65.0));
    t.addConstraint(new TSCInclinationAngle(1, kSteepLow, kSteepHigh));
    t.addConstraint(new TSCLength(1, 5.0, 65.0));
    t.addConstraint(new TSCEndPointShiftInDirection(0, 1, 0.5, 3.0, kDown, true));
    return t;
}

// The same form with shorter lines and an added end-point distance limit; of its matches the
// caller keeps the one with the smallest b0.y1.
TSTemplate outerFaceTemplate()
{
    TSTemplate t(2);
    t.addConstraint(new TSCInclinationAngle(0, kSteepLow, kSteepHigh));
    t.addConstraint(new TSCLength(0, 15.0, 35.0));
    t.addConstraint(new TSCInclinationAngle(1, kSteepLow, kSteepHigh));
    t.addConstraint(new TSCLength(1, 5.0, 35.0));
    t.addConstraint(new TSCEndPointShiftInDirection(0, 1, 0.5, 10.0, kDown, true));
    t.addConstraint(new TSCEndPointDistance(0, 1, 1.0, 10.0));
    return t;
}

// Segment of template line `line` in the match; false when the match has none.
bool segmentOf(const TSLinesIndecies& match, int line, const QList<LinePP>& segments, LinePP& out)
{
    int s = 0;
    // Both the template's lookup and the list range are checked, so a bad index yields false and
    // leaves out unchanged.
    if (!match.getLineIndex(line, s) || s < 0 || s >= segments.size())
        return false;
    out = segments[s];
    return true;
}

void mark(KVProfile* markers, double x, double y)
{
    if (markers)
        markers->points.append(KVPointXY(float(x), float(y)));
}

} // namespace

void calcRimParams_Tram(KVProfile& profile, _WheelProfileValues* values, _CalcRimParameters_ rim,
                        KVProfile* markers, KVProfile* innerPart, KVProfile* outerPart)
{
    QList<KVPointXY>& P = profile.points;
    const int n = P.size();

    // Flange-tip level: the points near the lowest one of the tip region.
    float lowest = std::numeric_limits<float>::infinity();
    // visited ends as the number of points scanned, so the averaging below covers exactly the same
    // prefix.
    int visited = 0;
    while (visited < n) {
        const KVPointXY& p = P[visited++];
        if (p.y < lowest)
            lowest = p.y;
        if (p.x > kTipRegionEnd)
            break;
    }
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < visited; ++i) {
        // Points within 0.2 of the minimum are averaged. For example, ys 3.0, 3.1 and 3.5 give
        // lowest 3.0 and level 3.05. With no points the level is 0 and nothing moves.
        if (P[i].y - lowest < 0.2f) {
            sum += P[i].y;
            ++count;
        }
    }
    const float level = count > 0 ? sum / float(count) : 0.0f;
    profile.shift(0.0f, -level, 0.0f);

    KVProfile Q;
    // The inner part is the leading run of points more than 1 above the tip level. It ends at the
    // first point at or below 1 and never takes the last point.
    for (int i = 0; i + 1 < n && P[i].y > 1.0f; ++i)
        Q.points.append(P[i]);

    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;

    LinePP S;
    bool haveS = false;
    TSTemplate tmpl = innerFaceTemplate();
    bool found = findTemplate(Q, &tmpl, rim.params, segments, matches);
    if (found || segments.isEmpty()) {
        double best = 1e300;
        for (const TSLinesIndecies& m : matches) {
            LinePP s;
            if (!segmentOf(m, 0, segments, s))
                continue;
            // Only matches whose second end has y above 15 qualify, and the one with the smallest
            // lower y wins. Without one, S stays default and no x shift is made.
            const double low = std::fmin(s.y1, s.y2);
            if (s.y2 > 15.0 && low < best) {
                best = low;
                S = s;
                haveS = true;
            }
        }
    }
    if (haveS) {
        float xs = 0.0f;
        int inFace = 0;
        for (const KVPointXY& q : Q.points) {
            // The face x is the mean x of Q's points strictly inside S's y span shrunk by 2 at
            // each end. For example, y1 = 40 and y2 = 20 average the points with 22 < y < 38.
            if (double(q.y) > S.y2 + 2.0 && double(q.y) < S.y1 - 2.0) {
                xs += q.x;
                ++inFace;
            }
        }
        const float faceX = inFace > 0 ? xs / float(inFace) : 0.0f;
        profile.shift(-faceX, 0.0f, 0.0f);
        Q.shift(-faceX, 0.0f, 0.0f);
        // Everything after this is found in the moved frame; the width must not
        // depend on where the rim lay.
        S.x1 = double(float(S.x1) - faceX);
        S.x2 = double(float(S.x2) - faceX);
    }

    LinePP A0, A1;
    tmpl = innerStepTemplate();
    found = findTemplate(Q, &tmpl, rim.params, segments, matches);
    if (found || segments.isEmpty()) {
        // Each match overwrites A0 and A1, so the last match's lines remain; a failed lookup keeps
        // the line from an earlier match.
        for (const TSLinesIndecies& m : matches) {
            segmentOf(m, 0, segments, A0);
            segmentOf(m, 1, segments, A1);
        }
    }

    KVProfile R;
    if (n > 0) {
        // The walk goes back from the last point while x stays within 15 of it and never reaches
        // indices 0 and 1, so R holds the outer end in reverse order.
        const float edge = P[n - 1].x - 15.0f;
        for (int i = n - 1; i > 1 && P[i].x > edge; --i)
            R.points.append(P[i]);
    }

    LinePP B0, B1;
    tmpl = outerFaceTemplate();
    found = findTemplate(R, &tmpl, rim.params, segments, matches);
    if ((found || segments.isEmpty()) && !matches.isEmpty()) {
        double best = 1e300;
        for (const TSLinesIndecies& m : matches) {
            LinePP b0, b1;
            if (!segmentOf(m, 0, segments, b0) || !segmentOf(m, 1, segments, b1))
                continue;
            // Among outer-face matches with both lines present, the one with the smallest b0.y1 is
            // kept.
            if (b0.y1 < best) {
                best = b0.y1;
                B0 = b0;
                B1 = b1;
            }
        }
    }

    // The lip: the outermost point above the top of the outer face, walking outwards.
    KVPointXY lip;
    float lipSize = 0.0f;
    float lipX = 0.0f;
    bool haveLip = false;
    // R's last element is its innermost point, so counting down walks outwards. The walk ends at
    // the first point with y not below B1.y1. Only a point with x above 0 and above every earlier
    // candidate becomes the lip.
    for (int i = R.size() - 1; i >= 1; --i) {
        const KVPointXY& r = R.points[i];
        if (!(double(r.y) < B1.y1))
            break;
        if (r.x > lipX) {
            lipX = r.x;
            lip = r;
            haveLip = true;
        }
    }
    if (haveLip)
        lipSize = float(dist(B1, KVVector2D<double>(lip.x, lip.y)));

    // The step point comes from A1 when the outer face's foot lies more than 5 right of B1's first
    // end; for example, B0.x2 = 120 and B1.x1 = 112 give 8 and select A1. Otherwise it comes from
    // A0.
    const LinePP& stepFrom = (B0.x2 - B1.x1 > 5.0) ? A1 : A0;
    const KVVector2D<double> step(stepFrom.x1, stepFrom.y1);

    // When markers is given, seven points are appended in fixed order: both inner-face ends, the
    // outer-face foot, the step point, both B1 ends, then the lip. The lip is appended even when
    // none was found.
    mark(markers, S.x1, S.y1);
    mark(markers, S.x2, S.y2);
    mark(markers, B0.x2, B0.y2);
    mark(markers, step.x, step.y);
    mark(markers, B1.x1, B1.y1);
    mark(markers, B1.x2, B1.y2);
    if (markers)
        markers->points.append(lip);

    if (values) {
        // Each value passes through float, the precision of the profile points.
        values->field3 = double(float(step.y));
        values->field7 = double(float(dist(S, KVVector2D<double>(B0.x2, B0.y2))));
        values->field12 = double(lipSize);
    }
    if (innerPart)
        *innerPart = Q;
    if (outerPart)
        *outerPart = R;
}

} // namespace KVMath
