// Equivalent conicity per amplitude from the rolling-radius difference Δr(y):
// F(y) = |∫ Δr dy| from the centre y0 on each side, turning points y- < y0 < y+
// sharing a level F, and γ(ŷ) = (π / ∫ dy / √(F(ŷ) - F(y)))² between them.
//
// Everything is single precision on purpose: the curve must come out the same
// on every compiler, so keep float locals and f literals.

#include "KVDuduvedo.h"
#include "KVDuduvedoSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {
namespace duduvedo {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kFirstThreshold = 0.001f;
constexpr float kThresholdGrowth = 1.25f;
constexpr float kLevelStep = 0.01f; // grid of the energy levels (mm²) and of the amplitudes (mm)
constexpr float kFirstAmplitude = 1.0f;
// Zero-conicity padding below the first amplitude normally needs a handful of
// points; a degenerate amplitude grid must not turn it into an unbounded count.
constexpr int kMaxPaddingPoints = 1 << 16;

// Of two neighbours, the one with the smaller |Δr|; the later on ties.
int nearerToZero(const QList<KVPointXY>& d, int i)
{
    return std::fabs(d.at(i - 1).y) < std::fabs(d.at(i).y) ? i - 1 : i;
}

// One pass of the crossing search at threshold t: the candidate nearest
// displacement 0 (the first on ties), or -1.
int crossingAtThreshold(const QList<KVPointXY>& d, float t)
{
    int best = -1;
    float bestDistance = 0.0f;
    int lastCandidate = -1;
    for (int i = 1; i < d.size(); ++i) {
        const float p = d.at(i - 1).y;
        const float q = d.at(i).y;
        int candidate = -1;
        if (p < 0.0f && std::fabs(p) > t && std::fabs(q) < t)
            candidate = nearerToZero(d, i);
        else if (q > 0.0f && q > t && std::fabs(p) < t && lastCandidate != i - 1)
            candidate = nearerToZero(d, i);
        else if (p < 0.0f && std::fabs(p) > t && q > t)
            candidate = nearerToZero(d, i);
        else if (std::fabs(p) < t && std::fabs(q) < t)
            candidate = i;
        if (candidate < 0)
            continue;
        lastCandidate = candidate;
        const float distance = std::fabs(d.at(candidate).x);
        if (best < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Fp and Fm: (F, y) from the centre outwards on the positive and negative side.
void buildEnergyCurves(const KVProfile& d, int centre, KVProfile& fp, KVProfile& fm)
{
    const float y0 = d.points.at(centre).x;
    fp += KVPointXY(0.0f, y0);
    fm += KVPointXY(0.0f, y0);
    for (int i = centre + 1; i < d.size(); ++i)
        fp += KVPointXY(std::fabs(d.integral(centre, i, true)), d.points.at(i).x);
    for (int i = centre - 1; i >= 0; --i)
        fm += KVPointXY(std::fabs(d.integral(i, centre, true)), d.points.at(i).x);
}

// A flat start would give the resampling repeated levels; false when the whole
// side is flat (fewer than two points left).
bool dropLeadingEqualLevels(KVProfile& f)
{
    while (f.size() >= 2 && f.points.at(0).x == f.points.at(1).x)
        f.points.removeFirst();
    return f.size() >= 2;
}

// A, B, C over amplitude ŷ = (y+ - y-)/2, resampled on one 0.01 mm grid.
void pairTurningPoints(const KVProfile& fp, const KVProfile& fm, KVProfile& a, KVProfile& b, KVProfile& c)
{
    const int n = std::min(fp.size(), fm.size());
    for (int i = 0; i < n; ++i) {
        const KVPointXY& plus = fp.points.at(i);
        const KVPointXY& minus = fm.points.at(i);
        const float amplitude = (plus.y - minus.y) * 0.5f;
        a += KVPointXY(amplitude, plus.x);
        b += KVPointXY(amplitude, plus.y);
        c += KVPointXY(amplitude, minus.y);
    }
    for (KVProfile* curve : {&a, &b, &c})
        curve->interpolate(kLevelStep, kNaN, kNaN, KVInterpolantAkima);
}

// The sample i ≥ 1 whose amplitude is nearest 1 mm, the first on ties.
int firstAmplitudeIndex(const KVProfile& a, int samples)
{
    int first = 1;
    float bestDistance = INFINITY;
    for (int i = 1; i < samples; ++i) {
        const float distance = std::fabs(a.points.at(i).x - kFirstAmplitude);
        if (distance < bestDistance) {
            first = i;
            bestDistance = distance;
        }
    }
    return first;
}

// F(y) between the turning points for every amplitude sample. The curve of
// sample i is the points (y+, F) and (y-, F) of samples 0..i sorted stably by y
// with repeated y dropped; sorting all samples' points once and filtering by
// sample gives exactly that, without a sort per amplitude.
class EnergyLevels
{
public:
    EnergyLevels(const KVProfile& a, const KVProfile& b, const KVProfile& c, int samples)
    {
        levels.reserve(2 * std::size_t(samples));
        for (int j = 0; j < samples; ++j) {
            const float f = a.points.at(j).y;
            levels.push_back({b.points.at(j).y, f, j});
            levels.push_back({c.points.at(j).y, f, j});
        }
        valid = std::none_of(levels.cbegin(), levels.cend(), [](const Level& l) { return std::isnan(l.y); });
        if (valid)
            std::stable_sort(levels.begin(), levels.end(), [](const Level& l, const Level& r) { return l.y < r.y; });
    }

    // False when a turning point is NaN: it has no place in an ordered curve.
    bool isValid() const { return valid; }

    void curveUpTo(int sample, std::vector<KVPointXY>& curve) const
    {
        curve.clear();
        for (const Level& l : levels) {
            if (l.sample > sample || (!curve.empty() && curve.back().x == l.y))
                continue;
            curve.push_back(KVPointXY(l.y, l.f));
        }
    }

private:
    struct Level
    {
        float y;
        float f;
        int sample;
    };
    std::vector<Level> levels;
    bool valid = false;
};

// Adds p to the ascending curve after any point of equal x, and drops it when
// such a point exists (the first of equal x stays).
void insertInOrder(std::vector<KVPointXY>& curve, const KVPointXY& p)
{
    const auto at = std::upper_bound(curve.begin(), curve.end(), p.x,
                                     [](float x, const KVPointXY& q) { return x < q.x; });
    if (at != curve.begin() && (at - 1)->x == p.x)
        return;
    curve.insert(at, p);
}

// The spline through the whole curve, evaluated at x. An Akima segment is shaped
// by at most two knots before it and two after it, and the two knots at either
// end take the parabola through the three end knots; so the spline through the
// knots from two before x's segment to three after it holds the very same cubic
// there, and costs the same however long the curve is.
float splineValue(const std::vector<KVPointXY>& curve, float x)
{
    // Segment s with knot s < x <= knot s + 1 (0 at the first knot), as the spline's own search finds it.
    const auto above = std::lower_bound(curve.begin(), curve.end(), x,
                                        [](const KVPointXY& p, float v) { return p.x < v; });
    const int s = std::max(0, int(above - curve.begin()) - 1);
    const int from = std::max(0, s - 2);
    const int to = std::min(int(curve.size()), s + 4);
    KVInterpolant spline;
    spline.buildFromSortedPoints(curve.data() + from, to - from);
    return spline.calcY(x);
}

// Points edgeGap inside each turning point, on the spline through the curve,
// where the integrand is large but finite. False when a margin point has no
// place in the order (NaN x): the integral is then NaN.
bool addTurningPointMargins(std::vector<KVPointXY>& curve, float edgeGap)
{
    const float lowX = curve.front().x + edgeGap;
    const float highX = curve.back().x - edgeGap;
    if (std::isnan(lowX) || std::isnan(highX)) {
        curve.push_back(KVPointXY(lowX, kNaN));
        curve.push_back(KVPointXY(highX, kNaN));
        return false;
    }
    const KVPointXY low(lowX, splineValue(curve, lowX));
    const KVPointXY high(highX, splineValue(curve, highX));
    insertInOrder(curve, low);
    insertInOrder(curve, high);
    return true;
}

float integrand(const KVPointXY& p, float level)
{
    return 1.0f / std::sqrt(level - p.y);
}

// Trapezoid sum of 1/√(level - F) from the second to the second-to-last point:
// the turning points themselves, where it is infinite, stay out.
float inverseRootIntegral(const std::vector<KVPointXY>& curve, float level)
{
    float sum = 0.0f;
    if (curve.size() < 4)
        return sum;
    float previous = integrand(curve[1], level);
    for (std::size_t k = 1; k + 2 < curve.size(); ++k) {
        const float next = integrand(curve[k + 1], level);
        sum += (previous + next) * std::fabs(curve[k + 1].x - curve[k].x) * 0.5f;
        previous = next;
    }
    return sum;
}

// Zero-conicity points in front of a curve that starts above 1 mm, d apart,
// down to the first at or below 1 mm.
void padLowAmplitudes(KVProfile& curve, float d)
{
    const float x0 = curve.points.first().x;
    if (!(x0 > kFirstAmplitude) || !std::isfinite(x0) || !(d > 0.0f) || !std::isfinite(d))
        return;
    QList<KVPointXY> low;
    for (int k = 1; k <= kMaxPaddingPoints; ++k) {
        const float amplitude = x0 - float(k) * d;
        low.prepend(KVPointXY(amplitude, 0.0f));
        if (amplitude <= kFirstAmplitude)
            break;
    }
    curve.points = low + curve.points;
}

} // namespace

int centreIndex(const KVProfile& radiusDiff)
{
    if (radiusDiff.size() < 2)
        return -1;
    float largest = 0.0f;
    for (const KVPointXY& p : radiusDiff.points) {
        if (std::isfinite(p.y))
            largest = std::max(largest, std::fabs(p.y));
    }
    // Once the threshold exceeds every finite |Δr|, any two finite neighbours
    // qualify; a pass that still finds nothing will never find anything.
    for (float t = kFirstThreshold;; t *= kThresholdGrowth) {
        const int centre = crossingAtThreshold(radiusDiff.points, t);
        if (centre >= 0)
            return centre;
        if (t > largest)
            return -1;
    }
}

int amplitudeStride(int samples, unsigned int amplitudeCount)
{
    if (amplitudeCount == 0)
        return 1;
    const int stride = int(std::ceil(double(samples) / double(amplitudeCount)));
    return std::max(stride, 1);
}

int curveFromAmplitudes(const KVProfile& a, const KVProfile& b, const KVProfile& c, unsigned int amplitudeCount,
                        float edgeGap, KVProfile& curve)
{
    // The three share one grid; should a resampling have dropped a point, only the
    // common samples are used.
    const int samples = std::min({a.size(), b.size(), c.size()});
    if (samples < 2)
        return -1;
    const EnergyLevels levels(a, b, c, samples);
    if (!levels.isValid())
        return -1;
    const int first = firstAmplitudeIndex(a, samples);
    const int stride = amplitudeStride(samples - first, amplitudeCount);

    KVProfile result;
    std::vector<KVPointXY> energy;
    for (int i = first; i < samples; i += stride) {
        const float level = a.points.at(i).y;
        levels.curveUpTo(i, energy);
        const bool ordered = addTurningPointMargins(energy, edgeGap);
        if (energy.size() < 3)
            return -1;
        const float area = ordered ? inverseRootIntegral(energy, level) : kNaN;
        const float root = kPi / area;
        result += KVPointXY(a.points.at(i).x, root * root);
    }
    padLowAmplitudes(result, a.points.at(stride).x - a.points.at(0).x);
    curve = result;
    return curve.size();
}

} // namespace duduvedo

int duduvedoFromRadiusDiff(const KVProfile& radiusDiff, unsigned int amplitudeCount, float edgeGap,
                           KVProfile& duduvedoCurve)
{
    const int centre = duduvedo::centreIndex(radiusDiff);
    if (centre < 0)
        return -1;
    KVProfile fp;
    KVProfile fm;
    duduvedo::buildEnergyCurves(radiusDiff, centre, fp, fm);
    if (!duduvedo::dropLeadingEqualLevels(fp) || !duduvedo::dropLeadingEqualLevels(fm))
        return -1;
    fp.interpolate(duduvedo::kLevelStep, 0.0f, kNaN, KVInterpolantAkima);
    fm.interpolate(duduvedo::kLevelStep, 0.0f, kNaN, KVInterpolantAkima);

    KVProfile a;
    KVProfile b;
    KVProfile c;
    duduvedo::pairTurningPoints(fp, fm, a, b, c);
    return duduvedo::curveFromAmplitudes(a, b, c, amplitudeCount, edgeGap, duduvedoCurve);
}

} // namespace KVMath
