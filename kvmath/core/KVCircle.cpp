#include "KVCircle.h"

#include "KVFloatLine.h"

#include <algorithm>
#include <cmath>

namespace KVMath {

bool KVCircle::calcFromPointCloud(const KVPointCloud<KVPointXY>& cloud, float* relErr)
{
    const QList<KVPointXY>& pts = cloud.points;
    // One NaN or infinite coordinate would make every sum below non-finite, and the
    // determinant test would pass such a circle as a fit.
    const bool allFinite = std::all_of(pts.cbegin(), pts.cend(), [](const KVPointXY& p) {
        return std::isfinite(p.x) && std::isfinite(p.y);
    });
    // Points on a line up to rounding have no circle, though the float sums below
    // would rarely give a determinant of exactly 0 for them.
    if (pts.isEmpty() || !allFinite || floatLineSpreadOf(pts).straight())
        return false;
    const float n = float(pts.size());

    // Single precision throughout, on mean-centred sums.
    float sumX = 0.0f, sumY = 0.0f;
    for (const KVPointXY& p : pts) {
        sumX += p.x;
        sumY += p.y;
    }
    const float mx = sumX / n;
    const float my = sumY / n;

    float suu = 0.0f, suv = 0.0f, svu = 0.0f, svv = 0.0f, su3 = 0.0f, sv3 = 0.0f;
    for (const KVPointXY& p : pts) {
        const float u = p.x - mx;
        const float v = p.y - my;
        const float sq = p.x * p.x + p.y * p.y;
        suu += u * p.x;
        suv += u * p.y;
        svu += v * p.x;
        svv += v * p.y;
        su3 += sq * u;
        sv3 += sq * v;
    }
    suu *= 2.0f;
    suv *= 2.0f;
    svu *= 2.0f;
    svv *= 2.0f;

    const float det = svv * suu - svu * suv;
    if (det == 0.0f)
        return false;
    const float cx = (su3 * svv - sv3 * suv) / det;
    const float cy = (sv3 * suu - su3 * svu) / det;

    float sumDx2 = 0.0f, sumDy2 = 0.0f;
    for (const KVPointXY& p : pts) {
        const float dx = p.x - cx;
        const float dy = p.y - cy;
        sumDx2 += dx * dx;
        sumDy2 += dy * dy;
    }
    const float radius = std::sqrt((sumDx2 + sumDy2) / n);
    // Sums beyond the float range leave no circle either.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius))
        return false;

    if (relErr) {
        double sum = 0.0; // differences and their sum in double
        for (const KVPointXY& p : pts) {
            const float dx = p.x - cx;
            const float dy = p.y - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            const double diff = double(radius) - double(d);
            sum += diff * diff;
        }
        const double e = std::sqrt(sum / double(n));
        *relErr = float(e / double(radius));
    }
    x = cx;
    y = cy;
    r = radius;
    return true;
}

} // namespace KVMath
