/*
 * Two read filters that replace a Profile3D's points with edge points found by the template
 * search. Each filter copies the profile into a KVProfile of (x, z) points and runs findTemplate
 * with search parameters taken from the argument list. It then clears the profile and appends the
 * chosen points back, putting the first original point's y into each. fltEdgePoints matches an
 * up-step and a down-step template and measures one line point per match.
 * fltEdgePointsWithoutTable keeps the first and last original points and adds the ends of
 * near-level segments at the lowest level.
 */
#include "KVEdgePointFilters.h"

#include "TSCEndPointDistanceWithCheck.h"
#include "TSCEndPointShiftInDirection.h"
#include "TSCInclinationAngle.h"
#include "TSCLength.h"
#include "TSCRotationAngle.h"
#include "TSFindTemplate.h"
#include "TSMeasurementList.h"
#include "TSUMLinePoint.h"

#include "core/KVVersion.h"

#include "Profile3D.h"
#include "Vector3D.h"

#include <algorithm>

namespace KVMath {

namespace {

// Reads arguments 1 and 2, so the caller must have checked that the list is long enough. The other
// settings are fixed: ten refit passes, lines of at least length 1, one search direction, and
// corner splitting switched off by 1e300.
TSFindTemplateParams searchParams(const QList<QVariant>& args)
{
    TSFindTemplateParams params;
    params.contourGap = args.at(1).toDouble();
    params.lineMaxDeviation = args.at(2).toDouble();
    params.refitPasses = 10;
    params.minLineLength = 1.0;
    params.bothDirections = false;
    params.cornerSplitFactor = 1e300;
    return params;
}

// The profile as (x, z) points.
KVProfile workingProfile(const Profile3D& profile)
{
    KVProfile working;
    working.points.reserve(profile.size());
    for (int i = 0; i < profile.size(); ++i)
        working.points.append(KVPointXY(profile.at(i)->x, profile.at(i)->z));
    return working;
}

// Two lines meeting in a step at most 20° apart: the second starts within
// `shift` of the first one's end along it, and at least `step` across it, to the
// side `across` (radians from the first line).
TSTemplate stepTemplate(double shift, double step, double across)
{
    TSTemplate t(2);
    t.addConstraint(new TSCRotationAngle(0, 1, 0.0, 0.3490658700466156, TSCRotationAngle::Any));
    t.addConstraint(new TSCEndPointShiftInDirection(0, 1, -shift, shift, 0, true));
    t.addConstraint(new TSCEndPointShiftInDirection(0, 1, step, -1e100, across, true));
    t.addConstraint(new TSCEndPointDistanceWithCheck(0, 1, step, -1e100));
    return t;
}

void appendPoint(Profile3D& profile, const KVVector2D<double>& p, float y0)
{
    // This is the inverse of workingProfile: p.y goes back into z, and every point gets the same
    // y0.
    profile.append(new Vector3D(float(p.x), y0, float(p.y)));
}

} // namespace

void fltEdgePoints(Profile3D* profile, QList<QVariant>* args)
{
    writeTrace(1, "fltEdgePoints");
    // The reader passes the caller's list through, possibly null.
    if (!profile || !args || args->size() < 4 || profile->size() < 1)
        return;
    // The working copy and y0 are taken before the profile is cleared below.
    KVProfile working = workingProfile(*profile);
    const float y0 = profile->at(0)->y;
    const double shift = args->at(0).toDouble();
    const double step = args->at(3).toDouble();
    TSFindTemplateParams params = searchParams(*args);

    // The two templates differ only in the side of the step, -pi/2 for up and +pi/2 for down.
    TSTemplate up = stepTemplate(shift, step, -1.5707963705062866);
    TSTemplate down = stepTemplate(shift, step, 1.5707963705062866);
    QList<LinePP> segments;
    QList<TSLinesIndecies> upMatches, downMatches;
    // Both searches append to the same segments list, so the line indices in every match refer to
    // it.
    findTemplate(working, &up, params, segments, upMatches);
    findTemplate(working, &down, params, segments, downMatches);

    TSMeasurementList measurements;
    measurements.measurements.append(new TSUMLinePoint(0, 1.0, QString()));
    measurements.measurements.append(new TSUMLinePoint(1, 0.0, QString()));
    auto resultPoint = [&](int measurement, KVVector2D<double>& p) {
        // The cast holds because both entries were created just above as TSUMLinePoint.
        auto* m = static_cast<TSUMLinePoint*>(measurements.measurements[measurement]);
        const TSUniformResults results = m->getUniformResult();
        if (results.resultPoints.isEmpty())
            return false;
        p = results.resultPoints.first().point;
        return true;
    };

    // From here on, the profile holds only the found points, up matches first. If nothing is
    // found, it stays empty.
    profile->clear(true);
    for (TSLinesIndecies& match : upMatches) {
        KVVector2D<double> p;
        if (evalLinesSet(segments, match, measurements) && resultPoint(1, p))
            appendPoint(*profile, p, y0);
    }
    for (TSLinesIndecies& match : downMatches) {
        KVVector2D<double> p;
        if (evalLinesSet(segments, match, measurements) && resultPoint(0, p))
            appendPoint(*profile, p, y0);
    }
}

void fltEdgePointsWithoutTable(Profile3D* profile, QList<QVariant>* args)
{
    writeTrace(1, "fltEdgePoints");
    // Only three arguments are needed, since no step size is read.
    if (!profile || !args || args->size() < 3 || profile->size() < 1)
        return;
    KVProfile working = workingProfile(*profile);
    const float y0 = profile->at(0)->y;
    TSFindTemplateParams params = searchParams(*args);

    TSTemplate level(1);
    level.addConstraint(new TSCInclinationAngle(0, -0.05235987901687622, 0.05235987901687622));
    level.addConstraint(new TSCLength(0, 0.5, -1e100));
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    findTemplate(working, &level, params, segments, matches);

    // The first and last points are copied before clear(true), and they remain the first two
    // points of the result.
    const Vector3D first(profile->at(0));
    const Vector3D last(profile->at(profile->size() - 1));
    profile->clear(true);
    profile->append(new Vector3D(first));
    profile->append(new Vector3D(last));

    // A match is skipped when its line index is missing or outside segments.
    auto segmentOf = [&](TSLinesIndecies& match, LinePP& s) {
        int index = -1;
        if (!match.getLineIndex(0, index) || index < 0 || index >= segments.size())
            return false;
        s = segments[index];
        return true;
    };
    // Heights here are profile z, averaged over a segment's two ends. If no segment is valid,
    // lowest stays 1e300 and only the two kept end points remain.
    double lowest = 1e300;
    for (TSLinesIndecies& match : matches) {
        LinePP s;
        if (segmentOf(match, s))
            lowest = std::min(lowest, (s.y1 + s.y2) / 2);
    }
    for (TSLinesIndecies& match : matches) {
        LinePP s;
        // For example, with lowest 2.0, a segment at mid-height 2.4 is kept and one at 2.6 is
        // dropped. Because the test is written as a negation, a NaN mid-height is dropped too.
        if (!segmentOf(match, s) || !((s.y1 + s.y2) / 2 - lowest < 0.5))
            continue;
        appendPoint(*profile, KVVector2D<double>(s.x1, s.y1), y0);
        appendPoint(*profile, KVVector2D<double>(s.x2, s.y2), y0);
    }
}

} // namespace KVMath
