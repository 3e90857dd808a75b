#include "KVCircle.h"
#include "KVLine.h"
#include "KVProfile.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace KVMath {

namespace {

constexpr float kJointSurfaceBand = 0.1f; // distance from the surface line
constexpr int kJointMinSurfacePoints = 20;
constexpr float kJointMinGap = 5.0f;
constexpr float kJointWallLift = 0.05f; // above the lowest point of a wall
constexpr float kWeldCapDepth = 0.9f;
constexpr int kWeldMinCapPoints = 5;
constexpr float kCircleBottomCut = 1.0f;

// Fits a line to one wall of a joint gap, between x0 and x1 and above the profile's
// minimum, leaving out the wall's lowest 0.05; lowest receives the wall's bottom.
bool fitJointWall(const KVProfile& profile, float x0, float x1, KVLine& wall, float& lowest)
{
    KVProfile side(profile);
    side.trim(x0, profile.minY, x1, kNaN);
    side.calcRange();
    lowest = side.minY;
    side.trim(kNaN, lowest + kJointWallLift, kNaN, kNaN);
    return wall.calcFromPointCloud(side);
}

} // namespace

int KVProfile::calcCutPoint(int halfWindow, float threshold)
{
    const int n = halfWindow;
    const int count = points.size();
    if (n < 1 || std::int64_t(count) < 2 * std::int64_t(n))
        return -1;
    // d[c]: heights of the n points after c minus those of the n before it, each sum
    // in double; computed for c = n .. count - n - 2.
    const int last = count - n - 2;
    if (last < n)
        return -1;
    std::vector<float> d(std::size_t(last + 1), 0.0f);
    for (int c = n; c <= last; ++c) {
        double after = 0.0;
        double before = 0.0;
        for (int k = c + 1; k <= c + n; ++k)
            after += double(points.at(k).y);
        for (int k = c - n; k <= c - 1; ++k)
            before += double(points.at(k).y);
        d[std::size_t(c)] = float(after - before);
    }
    for (int c = n + 1; c < last; ++c) {
        const float l = d[std::size_t(c - 1)];
        const float r = d[std::size_t(c + 1)];
        if ((l > threshold && r < -threshold) || (l < -threshold && r > threshold))
            return c;
    }
    return -1;
}

int KVProfile::detectCutPoints(KVProfile& cuts, QList<int>& indices, int halfWindow, float threshold)
{
    if (!cuts.isEmpty())
        cuts.clear();
    KVProfile rest(*this);
    rest.sort(Ascending, Ascending);
    int base = 0;
    // Each search starts after the last cut, so no cut is found twice.
    while (std::int64_t(rest.size()) >= 2 * std::int64_t(halfWindow)) {
        const int c = rest.calcCutPoint(halfWindow, threshold);
        if (c < 0)
            break;
        cuts.append(rest.points.at(c), false);
        const int at = base + c;
        indices.append(at);
        rest.points = points.mid(at + 1);
        rest.sort(Ascending, Ascending);
        base = at + 1;
    }
    return cuts.size();
}

bool KVProfile::detectJoint(KVPointCloud<KVPointXY>& joint)
{
    calcRange();
    KVProfile upper(*this);
    upper.trim(kNaN, calcAverageY(), kNaN, kNaN);
    KVLine surface;
    if (!surface.calcFromPointCloud(upper))
        return false;

    KVProfile onSurface;
    for (const KVPointXY& p : points)
        if (surface.calcDistanceToPoint(p) < kJointSurfaceBand)
            onSurface.append(p, false);
    if (onSurface.size() < kJointMinSurfacePoints)
        return false;
    onSurface.sort(Ascending, Ascending);
    // The last neighbour pair is not examined.
    for (int i = 0; i + 2 < onSurface.size(); ++i) {
        const KVPointXY& a = onSurface.points.at(i);
        const KVPointXY& b = onSurface.points.at(i + 1);
        if (a.calcDistance(b) >= kJointMinGap) {
            joint.append(a, false);
            joint.append(b, false);
        }
    }
    // The edges are the first two points of joint, which is not cleared on entry.
    if (joint.size() < 2)
        return false;
    const KVPointXY e0 = joint.points.at(0);
    const KVPointXY e1 = joint.points.at(1);
    const float mid = float((double(e1.x) - double(e0.x)) * 0.5 + double(e0.x));

    KVLine left, right;
    float leftBottom = kNaN, rightBottom = kNaN;
    if (!fitJointWall(*this, e0.x, mid, left, leftBottom) || !fitJointWall(*this, mid, e1.x, right, rightBottom))
        return false;
    joint.append(KVPointXY((leftBottom - left.b) / left.k, leftBottom), false);
    joint.append(KVPointXY((rightBottom - right.b) / right.k, rightBottom), false);
    return true;
}

bool KVProfile::detectWeld(KVLine& level, float* centreX)
{
    KVProfile cap(*this);
    cap.calcRange();
    cap.trim(kNaN, cap.maxY - kWeldCapDepth, kNaN, kNaN);
    if (cap.size() < kWeldMinCapPoints)
        return false;
    cap.calcRange();
    // Only the level's height is known; its slope stays the caller's.
    level.b = cap.minY;
    if (centreX)
        *centreX = (cap.maxX - cap.minX) * 0.5f + cap.minX;
    return true;
}

bool KVProfile::detectCircle(KVCircle& circle)
{
    KVProfile above(*this);
    above.calcRange();
    above.trim(kNaN, above.minY + kCircleBottomCut, kNaN, kNaN);
    return circle.calcFromPointCloud(above, nullptr);
}

bool KVProfile::calcLineSegment(float startX, float maxDy, int maxMisses, KVProfile& segment, float minStartY,
                                float maxStartY, float minSpan, float maxSpan)
{
    segment.clear();
    const int n = points.size();
    if (n < 2)
        return false;
    int s = 0;
    const float y0 = calcY(startX, kNaN, &s);
    if ((!std::isnan(maxStartY) && y0 > maxStartY) || (!std::isnan(minStartY) && y0 < minStartY))
        return false;

    // Each side follows the heights from y0 in steps of at most maxDy, bridging up to
    // maxMisses - 1 rejected points in a row.
    struct Side
    {
        float reference;
        int misses = 0;
    };
    Side back{ y0 }, ahead{ y0 };
    auto examine = [&](Side& side, int at) {
        const KVPointXY& p = points.at(at);
        if (std::fabs(p.y - side.reference) <= maxDy) {
            segment.append(p, false);
            side.reference = p.y;
            side.misses = 0;
        } else {
            ++side.misses;
        }
    };
    for (int k = 0;; ++k) {
        const int b = s - k;
        const int f = s + k;
        const bool backOpen = b >= 0 && back.misses < maxMisses;
        const bool aheadOpen = f < n && ahead.misses < maxMisses;
        if (!backOpen && !aheadOpen)
            break;
        if (backOpen)
            examine(back, b);
        if (k > 0 && aheadOpen)
            examine(ahead, f);
    }

    if (segment.isEmpty())
        return false;
    segment.sort(Ascending, Ascending);
    const float span = std::fabs(segment.points.last().x - segment.points.first().x);
    if ((!std::isnan(minSpan) && span < minSpan) || (!std::isnan(maxSpan) && span > maxSpan))
        return false;
    return true;
}

int KVProfile::makeCloudTopView(KVPointCloud<KVPointXYZ> cloud, float minHeight)
{
    // The bounds are left as they were.
    points.clear();
    points.reserve(cloud.size());
    for (const KVPointXYZ& p : cloud.points)
        if (std::isnan(minHeight) || p.y >= minHeight)
            points.append(KVPointXY(p.x, p.z));
    return points.size();
}

} // namespace KVMath
