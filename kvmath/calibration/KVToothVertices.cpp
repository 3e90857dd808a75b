/*
 * Splits a profile into teeth where it crosses a parabola fitted to it, and finds each tooth's tip
 * as the intersection of lines fitted to its two flanks, which are divided at an x from apexX. A
 * tooth whose flank lines do not intersect clears allIntersected and keeps growing into the next
 * tooth.
 */
#include "KVToothVertices.h"

#include "core/KVLine.h"

#include <vector>

namespace KVMath {
namespace calibration {

namespace {

// Below this many points a tooth's apex is the middle of its ends.
constexpr int kPolynomialApexPoints = 26;

// Short teeth use the ends' midpoint; longer ones the single zero of the derivative of
// polynomFit(20), falling back to the midpoint for no zero or several.
float apexX(const std::vector<KVPointXY>& tooth)
{
    const float middle = (tooth.front().x + tooth.back().x) / 2.0f;
    if (static_cast<int>(tooth.size()) < kPolynomialApexPoints)
        return middle;
    KVProfile fitted;
    fitted.points.reserve(static_cast<int>(tooth.size()));
    for (const KVPointXY& p : tooth)
        fitted.points.append(p);
    fitted.polynomFit(20);
    KVProfile slopes = fitted.derivative();
    std::vector<float> zeros(static_cast<size_t>(slopes.size()) + 1);
    return slopes.findZeros(zeros.data()) == 1 ? zeros[0] : middle;
}

} // namespace

ToothVertices findToothVertices(const KVProfile& profile)
{
    ToothVertices result;
    const int count = profile.size();
    KVProfile parabola;
    parabola = profile;
    // Without a parabola there is nothing to split the profile at.
    if (count < 2 || !parabola.polynomFit(2))
        return result;

    std::vector<KVPointXY> tooth;
    int crossings = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const float y0 = profile.points[i].y, y1 = profile.points[i + 1].y;
        const float f0 = parabola.points[i].y, f1 = parabola.points[i + 1].y;
        if (crossings > 0)
            tooth.push_back(profile.points[i]);
        // A sign change between profile and parabola, or an exact touch at either point, counts;
        // points are collected from the first crossing on, and each later crossing closes a tooth.
        const bool crossing = (y0 > f0 && y1 < f1) || (y0 < f0 && y1 > f1) || y0 == f0 || y1 == f1;
        if (!crossing)
            continue;
        ++crossings;
        if (crossings < 2 || tooth.empty())
            continue;

        const float apex = apexX(tooth);
        const float lastX = tooth.back().x;
        KVProfile leftFlank, rightFlank;
        size_t k = 0;
        // The point at lastX, the tooth's end, enters neither flank.
        while (k < tooth.size() && tooth[k].x < apex && tooth[k].x < lastX)
            leftFlank.points.append(tooth[k++]);
        while (k < tooth.size() && tooth[k].x < lastX)
            rightFlank.points.append(tooth[k++]);
        KVLine left, right;
        leftFlank.calcLine(left);
        rightFlank.calcLine(right);
        KVPointXY tip;
        if (KVLine::calcIntersection(left, right, tip)) {
            result.vertices.push_back({tip, left.k});
            tooth.clear();
        } else {
            result.allIntersected = false;
        }
    }
    return result;
}

} // namespace calibration
} // namespace KVMath
