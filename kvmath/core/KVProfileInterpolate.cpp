#include "KVProfile.h"

#include <cmath>

namespace KVMath {

namespace {

constexpr float kFirstRefinementStep = 0.01f;
constexpr float kRefinementTolerance = 0.005f;
// A stretch whose sums never settle (infinite values, or values so large that
// single-precision noise exceeds the tolerance) would halve the step for ever,
// and the resampled point count doubles with every pass: stop at whichever of
// these comes first and keep the last sum.
constexpr int kMaxRefinementPasses = 20;
constexpr float kMaxRefinementPoints = 1 << 18;

bool insideStretch(const KVPointXY& p, float xa, float xb)
{
    // As the profile trim: comparisons with NaN are false, so NaN never excludes.
    return !(p.x < xa) && !(p.x > xb);
}

// Trapezoid sum over the points with xa <= x <= xb, in list order. |dx| makes a
// stretch listed in descending x give the same area as listed ascending.
float trapezoidSum(const QList<KVPointXY>& points, float xa, float xb)
{
    float sum = 0.0f;
    const KVPointXY* previous = nullptr;
    for (const KVPointXY& p : points) {
        if (!insideStretch(p, xa, xb))
            continue;
        if (previous)
            sum += (previous->y + p.y) * std::fabs(p.x - previous->x) * 0.5f;
        previous = &p;
    }
    return sum;
}

float refinedIntegral(const KVProfile& stretch, float span)
{
    // Every pass resamples the same spline: deduplicate, sort and build it once, as
    // interpolate would on each pass.
    KVProfile knots(stretch);
    knots.removeDuplicates();
    knots.sort(Ascending, Ascending);
    const KVInterpolant spline(knots, KVInterpolantAkima);

    float step = kFirstRefinementStep;
    float previous = kNaN;
    for (int pass = 1;; ++pass) {
        // A failed build leaves the deduplicated, sorted knots, as interpolate does.
        KVProfile resampled(knots);
        spline.generatePointCloud(resampled, step, kNaN, kNaN);
        const float sum = trapezoidSum(resampled.points, kNaN, kNaN);
        const float change = std::isnan(previous) ? kNaN : std::fabs(previous - sum);
        previous = sum;
        step = step * 0.5f;
        if (!std::isnan(change) && !(change > kRefinementTolerance))
            return sum;
        if (pass >= kMaxRefinementPasses || !(span / step <= kMaxRefinementPoints))
            return sum;
    }
}

} // namespace

int KVProfile::interpolate(float step, float x0, float x1, _KVInterpolantType_ type)
{
    removeDuplicates();
    sort(Ascending, Ascending);
    KVInterpolant spline(*this, type);
    spline.generatePointCloud(*this, step, x0, x1);
    return size();
}

float KVProfile::integral(int i0, int i1, bool plain) const
{
    if (i0 < 0 || i1 < 0 || i0 >= size() || i1 >= size())
        return kNaN;
    const float xa = points.at(i0).x;
    const float xb = points.at(i1).x;

    if (plain)
        return trapezoidSum(points, xa, xb);

    KVProfile stretch;
    for (const KVPointXY& p : points) {
        if (insideStretch(p, xa, xb))
            stretch += p;
    }
    if (stretch.size() < 5)
        return trapezoidSum(stretch.points, kNaN, kNaN);
    return refinedIntegral(stretch, std::fabs(xb - xa));
}

} // namespace KVMath
