#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

namespace KVMath {

// Kind of a KVInterpolant. Only the Akima spline is ever built; any other kind
// builds nothing.
enum _KVInterpolantType_ { KVInterpolantEmpty = -1, KVInterpolantAkima = 0 };

// A piecewise-cubic Akima spline over x-sorted 2-D points.
//
// All arithmetic is in single precision, as the stored points are: results must
// not change when a compiler would rather widen to double.
class KVMATH_EXPORT KVInterpolant
{
public:
    KVInterpolant();
    // The build's result is not kept; an unusable input leaves the interpolant empty.
    KVInterpolant(const KVPointCloud<KVPointXY>& points, _KVInterpolantType_ type);
    KVInterpolant(const KVInterpolant& other);
    ~KVInterpolant();

    KVInterpolant& operator=(const KVInterpolant& other);
    void clear();

    // Points in any order. Returns the knot count, 0 on failure (fewer than 3
    // points, or a kind other than Akima). Kind KVInterpolantEmpty returns 0 and
    // keeps what was held; any other kind clears first. Points with equal x are not
    // detected: values around them come out infinite or NaN.
    int buildFromPointCloud(const KVPointCloud<KVPointXY>& points, _KVInterpolantType_ type);
    // An Akima build straight from n points already sorted ascending by x, for
    // callers that keep their points outside a cloud. Clears first; 0 when n < 3.
    int buildFromSortedPoints(const KVPointXY* points, int n);

    // NaN outside the knots and when no spline is held.
    float calcY(float x) const;

    // Replaces out by the spline sampled at start, start + step, ... (accumulated
    // float sums) while below end; start and end are clipped to the knots, NaN means
    // the knots' own end. Stops early once adding step no longer moves x. Returns
    // out's point count, or 0 (out untouched) for step <= 0 or an empty interpolant.
    // Points are appended without widening: an out that held points ends with NaN bounds.
    int generatePointCloud(KVPointCloud<KVPointXY>& out, float step, float x0, float x1) const;
    // Kept for interface compatibility: does nothing and returns 0.
    int generatePointCloudH(KVPointCloud<KVPointXY>& out, float a, float b, float c, float d) const;

private:
    int buildAkimaSpline(KVPointCloud<KVPointXY>* sorted);
    static float diff3p(float x, float x0, float y0, float x1, float y1, float x2, float y2);

    float* knotX;   // owned, count entries
    float* coeffs;  // owned, 4 * count entries: c0..c3 per knot
    int count;
    _KVInterpolantType_ type;
};

} // namespace KVMath
