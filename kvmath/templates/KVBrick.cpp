/*
 * Reduces the profile to corner polylines, flattens their consecutive vertices into one list of
 * segments, and then tries every ordered pair of distinct segments, each taken in either
 * direction. A pair qualifies when the second starts near the first one's end, the angle between
 * their directions is within the tolerance of a right angle, and it turns counterclockwise; the
 * qualifying pair with the greatest summed length wins. Oriented holds one segment as walked in a
 * chosen direction: its start, end, unit direction and length.
 */
#include "KVBrick.h"

#include "KVCornerPolylines.h"

#include <cmath>

namespace {

struct Oriented
{
    KVVector2D<double> start;
    KVVector2D<double> end;
    KVVector2D<double> direction;
    double length;
};

// reversed swaps the ends, which flips the direction but not the length. A segment with equal ends
// gets length 0 and a NaN direction; the angle and turn tests then reject every pair using it,
// because NaN passes neither the clamp nor any comparison.
Oriented orient(const LinePP& s, bool reversed)
{
    Oriented o;
    o.start = reversed ? KVVector2D<double>(s.x2, s.y2) : KVVector2D<double>(s.x1, s.y1);
    o.end = reversed ? KVVector2D<double>(s.x1, s.y1) : KVVector2D<double>(s.x2, s.y2);
    const double dx = o.end.x - o.start.x;
    const double dy = o.end.y - o.start.y;
    o.length = std::sqrt(dx * dx + dy * dy);
    o.direction = KVVector2D<double>(dx / o.length, dy / o.length);
    return o;
}

} // namespace

bool findBrick(KVMath::KVProfile& profile, double& firstSide, double& secondSide, double maxGap,
               double maxDeviation)
{
    firstSide = 0;
    secondSide = 0;
    // An empty profile returns false with both sides already set to 0.
    if (profile.size() < 1)
        return false;

    const std::vector<KVMath::cornerPolylines::Contour> contours =
        KVMath::cornerPolylines::extract(profile, maxGap, maxDeviation);

    std::vector<LinePP> segments;
    for (const auto& contour : contours) {
        for (size_t k = 0; k + 1 < contour.vertices.size(); ++k) {
            LinePP s;
            s.x1 = contour.vertices[k].x;
            s.y1 = contour.vertices[k].y;
            s.x2 = contour.vertices[k + 1].x;
            s.y2 = contour.vertices[k + 1].y;
            segments.push_back(s);
        }
    }

    // Each choice encodes a segment as choice / 2 and its direction as choice % 2, where 1 means
    // reversed: choice 5 is segment 2 walked from (x2, y2) to (x1, y1).
    const int choices = int(segments.size()) * 2;
    // Only a positive summed length can win, and ties keep the pair met first in loop order.
    double bestScore = 0;
    int bestFirst = -1;
    int bestSecond = -1;
    for (int first = 0; first < choices; ++first) {
        const Oriented a = orient(segments[size_t(first / 2)], first % 2 == 1);
        for (int second = 0; second < choices; ++second) {
            if (second / 2 == first / 2)
                continue;
            const Oriented b = orient(segments[size_t(second / 2)], second % 2 == 1);
            const double gx = b.start.x - a.end.x;
            const double gy = b.start.y - a.end.y;
            // The gap is an absolute 3 in the profile's units; the negated form also rejects a NaN
            // distance.
            if (!(std::sqrt(gx * gx + gy * gy) <= 3.0))
                continue;
            // A rounded dot product just above 1 would make acos NaN and pass no test
            // by accident; clamp it.
            double cosine = b.direction.x * a.direction.x + b.direction.y * a.direction.y;
            if (cosine > 1)
                cosine = 1;
            else if (cosine < -1)
                cosine = -1;
            if (!(std::fabs(std::acos(cosine) - 1.5707963705062866) <= 0.39269909262657166))
                continue;
            // A positive cross product means the second direction lies counterclockwise of the
            // first.
            if (!(a.direction.x * b.direction.y - a.direction.y * b.direction.x > 0))
                continue;
            const double score = a.length + b.length;
            if (score > bestScore) {
                bestScore = score;
                bestFirst = first;
                bestSecond = second;
            }
        }
    }
    if (bestFirst < 0)
        return false;
    // Both orientations give the same length, so the direction of the winning choice does not
    // matter here.
    firstSide = orient(segments[size_t(bestFirst / 2)], false).length;
    secondSide = orient(segments[size_t(bestSecond / 2)], false).length;
    return true;
}
