/*
 * Runs the template search over a profile and judges the straight segments it returns. It can pick
 * the longest segment by squared length, test a segment's slope and length against the caller's
 * limits, turn a segment into a line equation, or pick one template line from the best-scoring
 * match. Vertical segments are screened out before any slope is formed, because the slope divides
 * by dx.
 */
#include "KVCenterScanner.h"

#include "templates/TSFindTemplate.h"

#include <cmath>

namespace KVMath {

namespace {

// Segments whose ends differ in x by less than this count as vertical and never get a slope.
constexpr double kVerticalDx = 1e-6;

// Squared length is enough for ordering and avoids a square root.
double squaredLength(const LinePP& s)
{
    const double dx = s.x1 - s.x2;
    const double dy = s.y1 - s.y2;
    return dx * dx + dy * dy;
}

bool isVertical(const LinePP& s)
{
    return std::fabs(s.x1 - s.x2) < kVerticalDx;
}

// The caller has ruled out a vertical segment.
bool qualifies(const LinePP& s, const _FindWheelParamsByCenterScanner_& limits)
{
    const double dx = s.x1 - s.x2;
    const double dy = s.y1 - s.y2;
    const double slope = dy / dx;
    const double length = std::sqrt(dx * dx + dy * dy);
    return std::fabs(limits.slope - slope) < limits.slopeTolerance && length > limits.minLength
        && length < limits.maxLength;
}

} // namespace

bool findLongestTemplateLine(KVProfile& profile, TSFindTemplateParams& params, LinePP* line)
{
    if (profile.size() < 1)
        return false;
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(profile, nullptr, params, segments, matches) || segments.isEmpty())
        return false;
    int kept = 0;
    // Starting at zero keeps index 0 when every segment has zero length, and the strict > keeps
    // the first of equal lengths.
    double longest = 0;
    for (int i = 0; i < segments.size(); ++i) {
        const double l = squaredLength(segments[i]);
        if (l > longest) {
            longest = l;
            kept = i;
        }
    }
    if (line)
        *line = segments[kept];
    return true;
}

bool detectWheelByCenterScanner(KVProfile& profile, TSFindTemplateParams& params,
                                _FindWheelParamsByCenterScanner_ limits, LinePP* line)
{
    LinePP longest;
    if (!findLongestTemplateLine(profile, params, &longest))
        return false;
    if (line)
        *line = longest;
    // The segment is already handed out at this point; this test only keeps qualifies() from
    // dividing by a near-zero dx.
    if (isVertical(longest))
        return false;
    return qualifies(longest, limits);
}

bool detectWheelByCScanOnlyAngle(KVProfile& profile, TSFindTemplateParams& params,
                                 _FindWheelParamsByCenterScanner_ limits, LinePP* line)
{
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(profile, nullptr, params, segments, matches) || segments.isEmpty())
        return false;
    for (const LinePP& s : segments) {
        // Segments are tried in the order the template search returns them, not by length.
        if (isVertical(s) || !qualifies(s, limits))
            continue;
        if (line)
            *line = s;
        return true;
    }
    return false;
}

bool maxLineDetect(KVProfile& profile, TSFindTemplateParams& params, float& k, float& b)
{
    LinePP s;
    if (!findLongestTemplateLine(profile, params, &s) || isVertical(s))
        return false;
    // For example, ends (0,1) and (2,5) give k=(1-5)/(0-2)=2 and b=1-2·0=1.
    k = float((s.y1 - s.y2) / (s.x1 - s.x2));
    b = float(s.y1 - double(k) * s.x1);
    return true;
}

bool detectRimForB2B(KVProfile& profile, TSFindTemplateParams params, TSTemplate tmpl, int lineNumber, LinePP& line)
{
    if (profile.size() < 1)
        return false;
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    if (!findTemplate(profile, &tmpl, params, segments, matches) || segments.isEmpty() || matches.isEmpty())
        return false;
    int kept = 0;
    double best = 0;
    // A match scores the summed squared lengths of its segments; a template line whose index is
    // missing or out of range adds nothing.
    for (int m = 0; m < matches.size(); ++m) {
        double sum = 0;
        for (int k = 0; k < matches[m].getNumOfLines(); ++k) {
            int segment = 0;
            if (matches[m].getLineIndex(k, segment) && segment >= 0 && segment < segments.size())
                sum += squaredLength(segments[segment]);
        }
        // m == 0 seeds best with the first match even when its sum is zero, so some match is
        // always kept.
        if (m == 0 || sum > best) {
            best = sum;
            kept = m;
        }
    }
    // The line number is checked against the template only after scoring, and its segment index is
    // then checked again against the segment list.
    if (lineNumber < 0 || lineNumber >= tmpl.getTemplateLinesNumber())
        return false;
    int segment = 0;
    if (!matches[kept].getLineIndex(lineNumber, segment) || segment < 0 || segment >= segments.size())
        return false;
    line = segments[segment];
    return true;
}

} // namespace KVMath
