/*
 * Turns a profile's points into straight segments and searches them for every assignment of
 * segments to template lines that the template's constraints accept. profileSegments converts the
 * points to doubles, splits them into contours, fits a polyline to each and keeps the pieces that
 * are long enough. findTemplate copies those pieces into the caller's list, then gathers the
 * per-line constraints once into LineConstraints. templateCheckFunction reads them through the
 * opaque param pointer at each placement. templateSearch is called again and again, and each true
 * return appends one match.
 */
#include "TSFindTemplate.h"

#include "KVPolyline.h"
#include "KVSegmentSearch.h"

#include <cmath>
#include <memory>
#include <vector>

namespace KVMath {

namespace {

// The template's constraints per line, gathered once per search so that the check
// callback walks plain arrays.
struct LineConstraints
{
    explicit LineConstraints(TSTemplate& tmpl)
    {
        const int lines = tmpl.getTemplateLinesNumber();
        perLine.resize(size_t(lines));
        for (int k = 0; k < lines; ++k) {
            // k stays within [0, lines), so the template never returns null here. Only the
            // pointers are copied, and the template keeps ownership of the constraints.
            const QList<TSConstraint*>& list = *tmpl._getConstraintsForLine(k);
            perLine[size_t(k)].assign(list.cbegin(), list.cend());
        }
    }
    std::vector<std::vector<TSConstraint*>> perLine;
};

// Tests the constraints filed under the line just placed: each is checked once, as
// soon as every line it refers to has a segment.
bool templateCheckFunction(LinePP* segments, int* choice, int level, void* param)
{
    // level indexes perLine unchecked, so the search must only pass levels below the template's
    // line count.
    const std::vector<TSConstraint*>& constraints = static_cast<LineConstraints*>(param)->perLine[size_t(level)];
    for (TSConstraint* c : constraints) {
        // The first failing constraint rejects the placement, and the ones after it are not
        // checked.
        if (!c->check(segments, choice))
            return false;
    }
    // A line with no constraints filed under it accepts any segment.
    return true;
}

// The polyline segments of every contour, longer than the minimum, in contour order.
std::vector<LinePP> profileSegments(const KVProfile& profile, const TSFindTemplateParams& params)
{
    std::vector<KVVector2D<double>> points;
    points.reserve(size_t(profile.size()));
    for (const KVPointXY& p : profile.points)
        points.emplace_back(double(p.x), double(p.y));

    // profile2contours fills these three outputs. The owners below release both tables, and each
    // contour row, with delete[] on every exit from this function.
    KVVector2D<double>** contours = nullptr;
    int contourCount = 0;
    int* sizes = nullptr;
    profile2contours(points.data(), int(points.size()), params.contourGap, contours, contourCount, sizes);
    std::unique_ptr<KVVector2D<double>*[]> contourTable(contours);
    std::unique_ptr<int[]> sizeTable(sizes);
    // Each contour's point array gets its own owner, so the rows are freed as well as the table
    // that points to them.
    std::vector<std::unique_ptr<KVVector2D<double>[]>> contourPoints(static_cast<size_t>(contourCount));
    for (int c = 0; c < contourCount; ++c)
        contourPoints[size_t(c)].reset(contours[c]);

    std::vector<LinePP> segments;
    for (int c = 0; c < contourCount; ++c) {
        int* breaks = nullptr;
        int count = 0;
        KVVector2D<double>* corners = nullptr;
        // contour2lines yields count corner points, and each consecutive pair becomes one
        // candidate segment.
        contour2lines(contourPoints[size_t(c)].get(), sizes[c], params.lineMaxDeviation, params.refitPasses,
                      params.cornerSplitFactor, breaks, count, corners);
        std::unique_ptr<int[]> breakTable(breaks);
        std::unique_ptr<KVVector2D<double>[]> cornerTable(corners);
        // A count of 0 or 1 gives no segment. A count of 4 gives the pieces 0–1, 1–2 and 2–3.
        for (int k = 0; k + 1 < count; ++k) {
            LinePP s;
            s.x1 = corners[k].x;
            s.y1 = corners[k].y;
            s.x2 = corners[k + 1].x;
            s.y2 = corners[k + 1].y;
            const double dx = s.x2 - s.x1;
            const double dy = s.y2 - s.y1;
            // The test is strict, so a piece of exactly minLineLength is dropped. Corners (0,0)
            // and (3,4) give a length of 5, which is kept only when minLineLength is below 5.
            if (std::sqrt(dx * dx + dy * dy) > params.minLineLength)
                segments.push_back(s);
        }
    }
    return segments;
}

} // namespace

bool findTemplate(KVProfile& profile, TSTemplate* tmpl, TSFindTemplateParams& params, QList<LinePP>& segmentList,
                  QList<TSLinesIndecies>& matches)
{
    // Both lists are emptied before anything else, so a null template still reports only this
    // profile's segments.
    segmentList.clear();
    matches.clear();
    std::vector<LinePP> segments = profileSegments(profile, params);
    segmentList.reserve(int(segments.size()));
    for (const LinePP& s : segments)
        segmentList.append(s);
    if (!tmpl)
        return true;

    const int lineCount = tmpl->getTemplateLinesNumber();
    const int segmentCount = int(segments.size());
    // Every segment is used forward, with entries 2k. Three segments give 0, 2, 4. No segments
    // give one empty match.
    if (lineCount < 1) {
        std::vector<int> all(segments.size());
        for (int k = 0; k < segmentCount; ++k)
            all[size_t(k)] = 2 * k;
        matches.append(TSLinesIndecies(all.data(), segmentCount));
        return true;
    }

    // The constraints must outlive the loop below, because the search receives their address as
    // its param.
    LineConstraints constraints(*tmpl);
    int* result = nullptr;
    // The same result pointer is passed on every call, and each match copies lineCount entries out
    // of it. It is released with delete[] once the search reports no more matches.
    while (templateSearch(segments.data(), segmentCount, lineCount, templateCheckFunction, &constraints, nullptr,
                          nullptr, false, params.bothDirections, result))
        matches.append(TSLinesIndecies(result, lineCount));
    delete[] result;
    return true;
}

} // namespace KVMath
