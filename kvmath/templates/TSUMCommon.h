#pragma once
// Internal: segment lookups and the geometry shared by the measurement classes.

#include "TSConstraintIO.h"
#include "TSLinesIndecies.h"
#include "TSUniformResults.h"

#include "core/KVLinePrimitives.h"

#include <QList>

#include <cmath>
#include <initializer_list>

namespace KVMath {
namespace detail {

using V2 = KVVector2D<double>;

inline V2 unsetPoint()
{
    return V2(TSUM_UNSET, TSUM_UNSET);
}

// Line indices a load takes back: none negative. A measurement naming a line before
// the first is not saved.
inline bool savableLines(std::initializer_list<int> lines)
{
    for (int line : lines) {
        if (line < 0)
            return false;
    }
    return true;
}

// The segment playing a template line; false outside the match or the segment list
// (a negative entry included: it names no segment).
inline bool lookupSegment(const QList<LinePP>& segments, const TSLinesIndecies& match, int line, LinePP& s)
{
    int index = 0;
    if (!match.getLineIndex(line, index) || index < 0 || index >= segments.size())
        return false;
    s = segments[index];
    return true;
}

// The line's start S and end E in the direction the match uses it.
inline bool lookupDirected(const QList<LinePP>& segments, const TSLinesIndecies& match, int line, V2& S, V2& E)
{
    LinePP s;
    bool reversed = false;
    if (!lookupSegment(segments, match, line, s) || !match.getLineOrientation(line, reversed))
        return false;
    S = reversed ? V2(s.x2, s.y2) : V2(s.x1, s.y1);
    E = reversed ? V2(s.x1, s.y1) : V2(s.x2, s.y2);
    return true;
}

// The chosen end of a template line: its start in the match's direction when `start`,
// else its end.
inline bool lookupEnd(const QList<LinePP>& segments, const TSLinesIndecies& match, int line, bool start, V2& P)
{
    V2 S, E;
    if (!lookupDirected(segments, match, line, S, E))
        return false;
    P = start ? S : E;
    return true;
}

// The point at fraction t of the way from a to b (t outside [0, 1] runs on past the ends).
inline V2 pointBetween(const V2& a, const V2& b, double t)
{
    return V2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

// Direction of S→E against +x in (−π, π], with the ends of its angle result's arms.
inline double inclination(const V2& S, const V2& E, V2& onXAxis, V2& onLine)
{
    const double dx = E.x - S.x;
    const double dy = E.y - S.y;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / L;
    const double uy = dy / L;
    double angle = std::acos(clampedCos(ux));
    if (uy < 0)
        angle = -angle;
    onXAxis = V2(S.x + L, S.y);
    onLine = V2(S.x + L * ux, S.y + L * uy);
    return angle;
}

// Parallel segments give non-finite coordinates.
inline V2 segmentsIntersection(const LinePP& a, const LinePP& b)
{
    LineABC la, lb;
    LinePP2LineABC(a, la);
    LinePP2LineABC(b, lb);
    V2 p;
    linesIntersection(la, lb, p);
    return p;
}

inline V2 pointOf(const LinePP& s, bool first)
{
    return first ? V2(s.x1, s.y1) : V2(s.x2, s.y2);
}

} // namespace detail
} // namespace KVMath
