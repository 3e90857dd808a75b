/*
 * Searches a levelled wheel profile, as KESTA_calcWheelParameters provides it, for the flange tip,
 * for the x where the profile rises through a level, and for its depth at a given x. Each search
 * returns -1 or NaN when nothing fits.
 */
#include "KVWheelProfileSearch.h"

#include <algorithm>

namespace KVMath {

int findFlangeTip(const KVProfile& profile)
{
    const QList<KVPointXY>& p = profile.points;
    int tip = -1;
    // End points are skipped; the tip is the interior point of smallest positive y, or -1 when no
    // interior point is positive.
    for (int i = 1; i < p.size() - 1; ++i) {
        const float y = p.at(i).y;
        if (y > 0.0f && (tip < 0 || y < p.at(tip).y))
            tip = i;
    }
    return tip;
}

float findForwardCrossing(const KVProfile& profile, float level, int start, CrossingForm form, int* index)
{
    const QList<KVPointXY>& p = profile.points;
    // The crossing looks one point back, so it cannot start at the first point.
    for (int i = std::max(start, 1); i < p.size() - 2; ++i) {
        const KVPointXY& a = p.at(i - 1);
        const KVPointXY& b = p.at(i);
        // Only rising crossings count. For example, a = (10, 1), b = (12, 5) and level 2 give 11
        // as the midpoint and 10.5 interpolated. The loop bound leaves the last pair unchecked.
        if (a.y <= level && b.y >= level) {
            if (index)
                *index = i;
            if (form == CrossingForm::Midpoint)
                return (a.x + b.x) / 2.0f;
            return a.x + (b.x - a.x) * (level - a.y) / (b.y - a.y);
        }
    }
    return kNaN;
}

float findRollingDepth(const KVProfile& profile, float x, int start)
{
    const QList<KVPointXY>& p = profile.points;
    for (int i = std::max(start, 1); i < p.size() - 2; ++i) {
        // The pair i, i + 1 is taken when x lies between the midpoints of the pairs before and
        // after it, and the result is their line's y at x. For example, (69, 20) and (71, 22) at x
        // = 70 give 21; pairs with nearly equal x give their mean y.
        if ((p.at(i - 1).x + p.at(i).x) / 2.0f <= x && (p.at(i + 1).x + p.at(i + 2).x) / 2.0f >= x) {
            const KVPointXY& a = p.at(i);
            const KVPointXY& b = p.at(i + 1);
            const float dx = b.x - a.x;
            if (dx <= 0.01f)
                return (a.y + b.y) / 2.0f;
            return -(b.y * a.x - a.y * b.x + (a.y - b.y) * x) / dx;
        }
    }
    return kNaN;
}

} // namespace KVMath
