#pragma once
// Double-precision 2-D line geometry. The functions do not test their input:
// degenerate input (a zero-length segment, parallel lines, no points) yields
// infinities or NaN.

#include "KVMathGlobal.h"
#include "KVVector2D.h"

// A directed segment from (x1, y1) to (x2, y2).
struct LinePP
{
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// The line A·x + B·y + C = 0. As produced here A² + B² = 1, so A·x + B·y + C is the
// signed distance of (x, y) from the line.
struct LineABC
{
    double A = 0;
    double B = 0;
    double C = 0;
};

// The normal (A, B) is the segment's direction turned a quarter turn counter-clockwise:
// A·x + B·y + C is positive to the left of the segment's direction.
KVMATH_EXPORT void LinePP2LineABC(const LinePP& segment, LineABC& line);

// Distance of the point from the infinite line through the segment.
KVMATH_EXPORT double dist(const LinePP& segment, KVVector2D<double> point);
// The same distance; *side (when not null) becomes 1 right of the segment's
// direction, -1 left of it, 0 on the line (or NaN).
KVMATH_EXPORT double distWithDir(const LinePP& segment, KVVector2D<double> point, int* side);

KVMATH_EXPORT void linesIntersection(const LineABC& l1, const LineABC& l2, KVVector2D<double>& point);
// Foot of the perpendicular; the line need not be normalised.
KVMATH_EXPORT void nearestLinePointToPoint(const LineABC& line, const KVVector2D<double>& point,
                                           KVVector2D<double>& foot);

// Orthogonal least-squares line through n points.
KVMATH_EXPORT void lsd(const KVVector2D<double>* points, int n, LineABC& line);

// Splits an ordered point sequence into contours: a point continues the current
// contour when it lies closer than `gap` to its predecessor, else it joins the
// contour whose last point is nearest within `gap` (ties to the later contour), else
// it opens a new one. The caller owns the results: delete[] each contour, then
// delete[] the contour table and the size table. n < 1 gives 0 contours and nulls.
KVMATH_EXPORT void profile2contours(const KVVector2D<double>* points, int n, double gap,
                                    KVVector2D<double>**& contours, int& contourCount, int*& contourSizes);
