#pragma once
// Approximation of an ordered run of points (one contour) by a polyline.

#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

// Cuts the points into straight pieces: a piece is split at its point farthest from
// its chord while that distance is at least maxDeviation (ties to the lower index).
// With refitPasses > 0 each piece is refitted by an orthogonal least-squares line and
// the corners become the intersections of neighbouring fits; a fit whose corner falls
// outside its pieces merges them, and between passes each inner break slides to where
// the bisector of its neighbouring lines crosses the points. Finally a corner that lies
// far from its break, measured against the shorter neighbour times cornerSplitFactor,
// is cut into two vertices on the same break (1e300 switches that off).
//
// On return `count` is the number of vertices, breakIndices[i] the point at which
// vertex i lies and corners[i] its position; vertices i and i + 1 bound segment i.
// Both arrays come from new[] and belong to the caller (delete[]). n < 1 gives 0 and
// nulls; n = 1 gives one break index and null corners. Negative refitPasses count as 0.
KVMATH_EXPORT void contour2lines(const KVVector2D<double>* points, int n, double maxDeviation, int refitPasses,
                                 double cornerSplitFactor, int*& breakIndices, int& count,
                                 KVVector2D<double>*& corners);
