#include "KVFloatLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVMath {

namespace {

// A coordinate c rounds to float by up to eps/2·|c|, so points on one line lie up to
// about eps·(offset + spread) off it once stored; the float normal equations of a
// circle then keep a nonzero determinant and yield a huge circle. A few such steps
// more leave a margin, and even a one-degree arc lies far beyond them.
constexpr double kFloatStepsOffLine = 16.0;

} // namespace

KVFloatLineSpread floatLineSpreadOf(const QList<KVPointXY>& pts)
{
    KVFloatLineSpread s;
    if (pts.isEmpty())
        return s;
    const double n = double(pts.size());
    double mx = 0.0, my = 0.0;
    for (const KVPointXY& p : pts) {
        mx += p.x;
        my += p.y;
    }
    mx /= n;
    my /= n;
    if (!std::isfinite(mx) || !std::isfinite(my)) {
        s.across = s.tolerance = std::numeric_limits<double>::quiet_NaN();
        return s;
    }
    double cuu = 0.0, cuv = 0.0, cvv = 0.0, spread = 0.0;
    for (const KVPointXY& p : pts) {
        const double u = double(p.x) - mx;
        const double v = double(p.y) - my;
        cuu += u * u;
        cuv += u * v;
        cvv += v * v;
        spread = std::max({ spread, std::fabs(u), std::fabs(v) });
    }
    // The smaller principal moment as det / larger one: both moments are never negative.
    const double larger = 0.5 * (cuu + cvv + std::hypot(cuu - cvv, 2.0 * cuv));
    const double smaller = larger > 0.0 ? std::max(0.0, (cuu * cvv - cuv * cuv) / larger) : 0.0;
    s.across = std::sqrt(smaller / n);
    s.tolerance = kFloatStepsOffLine * double(std::numeric_limits<float>::epsilon())
                  * (std::max(std::fabs(mx), std::fabs(my)) + spread);
    return s;
}

} // namespace KVMath
