#include "KVFreeVector.h"

#include <cmath>

namespace KVMath {

namespace {

// Single-precision pi, widened: the angle scaling is done in double with it.
constexpr double kPiFromFloat = 3.1415927410125732;

} // namespace

float KVFreeVector::calcAngleBetweenVectors(const KVFreeVector& a, const KVFreeVector& b)
{
    const float m = std::sqrt((a.dx * a.dx + a.dy * a.dy) * (b.dx * b.dx + b.dy * b.dy));
    if (m == 0.0f)
        return kNaN;
    const float dot = a.dx * b.dx + a.dy * b.dy;
    double cosine = double(dot) / double(m);
    // Rounding can carry parallel vectors just beyond ±1, where acos has no value.
    if (cosine > 1.0)
        cosine = 1.0;
    else if (cosine < -1.0)
        cosine = -1.0;
    return float(std::acos(cosine) * 180.0 / kPiFromFloat);
}

bool KVFreeVector::calcFromPointCloud(const KVPointCloud<KVPointXY>& cloud, int index, int direction,
                                      float minLength)
{
    if (direction != 1 && direction != -1)
        return false;
    const qint64 count = cloud.size();
    const qint64 refIndex = qint64(index) + direction;
    if (refIndex < 0 || refIndex >= count)
        return false;
    const KVPointXY& ref = cloud.points.at(int(refIndex));

    float length = 0.0f;
    float ddx = 0.0f, ddy = 0.0f;
    for (qint64 i = refIndex;;) {
        if (!std::isnan(minLength) && length >= minLength)
            break;
        i += direction;
        if (i < 0 || i == count)
            break;
        const KVPointXY& p = cloud.points.at(int(i));
        ddx = p.x - ref.x;
        ddy = p.y - ref.y;
        length = std::sqrt(ddx * ddx + ddy * ddy);
    }
    // No point examined, or only ones on the reference point: there is no direction.
    if (length == 0.0f)
        return false;
    dx = ddx / length;
    dy = ddy / length;
    return true;
}

bool KVFreeVector::resize(float length)
{
    if (length <= 0.0f)
        return false;
    const float current = std::sqrt(dx * dx + dy * dy);
    if (current == 0.0f)
        return false; // a zero vector has no direction to stretch
    const float s = length / current;
    dx = float(double(dx) * double(s));
    dy = float(double(dy) * double(s));
    return true;
}

float KVFreeVector::size() const
{
    return std::sqrt(dx * dx + dy * dy);
}

bool KVFreeVector::sumVectors(const KVFreeVector& a, const KVFreeVector& b)
{
    const float sx = a.dx + b.dx;
    const float sy = a.dy + b.dy;
    const float length = std::sqrt(sx * sx + sy * sy);
    if (length == 0.0f)
        return false;
    dx = sx / length;
    dy = sy / length;
    return true;
}

} // namespace KVMath
