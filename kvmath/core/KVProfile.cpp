/*
 * Implements the 2-D profile: range scans, duplicate removal, rotations, conversion between
 * Cartesian and polar form, trimming, searches along x, and CSV reading and writing. The range
 * queries share scanRange, which walks the list once and records both the extremes and where they
 * were found. In polar form x holds the radius and y the angle in degrees, so rotatePolar and
 * toEvklid assume toPolar has run. Every change works in place on the inherited points list.
 * transform2dProfile chains a shift, a rotation, a range update and a scaling about the minimum
 * corner.
 */
#include "KVProfile.h"

#include "KVRecordIO.h"
#include "KVSortRuns.h"

#include "ReplaceFile.h"

#include <QDebug>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace KVMath {

namespace {

// Single-precision pi, as the rotations and polar transforms use it.
constexpr float kPi = 3.1415927f;

// Indices start at 0, so a one-point list reports index 0 for all four extremes.
struct RangeScan
{
    float xMin, xMax, yMin, yMax;
    int iXMin = 0, iXMax = 0, iYMin = 0, iYMax = 0;
};

// The first of several equal extremes keeps the index (strict comparisons).
bool scanRange(const QList<KVPointXY>& points, RangeScan& r)
{
    if (points.isEmpty())
        return false;
    // Seeding from the first point lets the loop start at 1. If that seed is NaN, every comparison
    // is false and the extreme stays NaN; a NaN found later is simply skipped.
    r.xMin = r.xMax = points.at(0).x;
    r.yMin = r.yMax = points.at(0).y;
    for (int i = 1; i < points.size(); ++i) {
        const KVPointXY& p = points.at(i);
        if (p.x < r.xMin) {
            r.xMin = p.x;
            r.iXMin = i;
        } else if (p.x > r.xMax) {
            r.xMax = p.x;
            r.iXMax = i;
        }
        if (p.y < r.yMin) {
            r.yMin = p.y;
            r.iYMin = i;
        } else if (p.y > r.yMax) {
            r.yMax = p.y;
            r.iYMax = i;
        }
    }
    return true;
}

void writeIndexes(const RangeScan& r, int* indexes)
{
    // When given, indexes must hold four ints, filled in the order x-min, x-max, y-min, y-max.
    if (!indexes)
        return;
    indexes[0] = r.iXMin;
    indexes[1] = r.iXMax;
    indexes[2] = r.iYMin;
    indexes[3] = r.iYMax;
}

} // namespace

KVProfile::KVProfile() = default;

KVProfile::KVProfile(const KVProfile& other) : KVPointCloud<KVPointXY>()
{
    copyFromPointCloud(other);
}

KVProfile::KVProfile(float* buffer, unsigned short count)
{
    copyFromXYPointsBuffer(buffer, count);
}

KVProfile::~KVProfile() = default;

KVProfile& KVProfile::operator=(const KVProfile& other)
{
    copyFromPointCloud(other);
    return *this;
}

// buffer must hold 2 * count floats as x, y pairs. Existing points are kept, and a null buffer
// adds nothing.
void KVProfile::copyFromXYPointsBuffer(float* buffer, unsigned short count)
{
    if (!buffer)
        return;
    points.reserve(points.size() + count);
    for (int i = 0; i < count; ++i)
        points.append(KVPointXY(buffer[2 * i], buffer[2 * i + 1]));
}

bool KVProfile::calcRange()
{
    RangeScan r;
    if (!scanRange(points, r))
        return false;
    minX = r.xMin;
    maxX = r.xMax;
    minY = r.yMin;
    maxY = r.yMax;
    return true;
}

bool KVProfile::calcRange(float* xMin, float* yMin, float* xMax, float* yMax, int* indexes)
{
    RangeScan r;
    if (!scanRange(points, r))
        return false;
    if (xMin)
        *xMin = r.xMin;
    if (yMin)
        *yMin = r.yMin;
    if (xMax)
        *xMax = r.xMax;
    if (yMax)
        *yMax = r.yMax;
    writeIndexes(r, indexes);
    return true;
}

bool KVProfile::calcRange(QRectF& rect, int* indexes)
{
    RangeScan r;
    if (!scanRange(points, r))
        return false;
    // Bottom holds the smaller y and top the larger.
    rect.setLeft(r.xMin);
    rect.setBottom(r.yMin);
    rect.setRight(r.xMax);
    rect.setTop(r.yMax);
    writeIndexes(r, indexes);
    return true;
}

int KVProfile::removeDuplicates()
{
    // Keeps the first point of each group of equal x in list order; linear with a
    // hash set. +0 and -0 compare equal, NaN equals nothing and always stays.
    std::unordered_set<float> seen;
    seen.reserve(std::size_t(points.size()) * 2);
    QList<KVPointXY> kept;
    kept.reserve(points.size());
    for (const KVPointXY& p : points) {
        if (!std::isnan(p.x)) {
            const float key = (p.x == 0.0f) ? 0.0f : p.x;
            if (!seen.insert(key).second)
                continue;
        }
        kept.append(p);
    }
    const int removed = points.size() - kept.size();
    // The list is swapped only when points were dropped; otherwise it stays as it is.
    if (removed > 0)
        points.swap(kept);
    return removed;
}

void KVProfile::rotateEvklid(float angle)
{
    if (angle == 0.0f)
        return;
    // Turns counter-clockwise about the origin. At 90 degrees, (1, 0) becomes about (0, 1),
    // because cos of the float angle is not exactly 0.
    const float a = angle * kPi / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (KVPointXY& p : points) {
        // The old x and y are copied because the new y needs the old x.
        const float x = p.x;
        const float y = p.y;
        p.x = c * x - s * y;
        p.y = s * x + c * y;
    }
}

void KVProfile::rotateFixed(float angle, KVPointXY& centre)
{
    // The centre is copied first, so the shift back uses the original values even when centre
    // refers to a point of this profile.
    const float cx = centre.x;
    const float cy = centre.y;
    shift(-cx, -cy, 0.0f);
    rotateEvklid(angle);
    shift(cx, cy, 0.0f);
}

void KVProfile::rotatePolar(float angle)
{
    if (angle == 0.0f)
        return;
    // In polar form y is the angle, so adding to it turns each point. The sum is not wrapped into
    // [0, 360).
    for (KVPointXY& p : points)
        p.y += angle;
}

void KVProfile::toPolar()
{
    for (KVPointXY& p : points) {
        const float x = p.x;
        const float y = p.y;
        // The quadrant rules match polarAngleDegrees. A NaN x falls through every branch and keeps
        // angle 0, while r becomes NaN.
        const float r = std::sqrt(y * y + x * x);
        float phi = 0.0f;
        if (x == 0.0f)
            phi = (y > 0.0f) ? 90.0f : (y < 0.0f) ? 270.0f : 0.0f;
        else if (x < 0.0f)
            phi = std::atan(y / x) * 180.0f / kPi + 180.0f;
        else if (x > 0.0f)
            phi = (y >= 0.0f) ? std::atan(y / x) * 180.0f / kPi : std::atan(y / x) * 180.0f / kPi + 360.0f;
        p.x = r;
        p.y = phi;
    }
}

void KVProfile::toEvklid()
{
    for (KVPointXY& p : points) {
        // Inverse of toPolar: (2, 90) becomes about (0, 2).
        const float a = p.y * kPi / 180.0f;
        const float r = p.x;
        p.x = std::cos(a) * r;
        p.y = std::sin(a) * r;
    }
}

int KVProfile::trim(float xMin, float yMin, float xMax, float yMax)
{
    // Comparisons with a NaN limit or coordinate are false, so NaN never excludes.
    auto outside = [=](const KVPointXY& p) {
        return p.x < xMin || p.x > xMax || p.y < yMin || p.y > yMax;
    };
    const int before = points.size();
    // remove_if keeps the survivors in order. The return value is the number removed.
    points.erase(std::remove_if(points.begin(), points.end(), outside), points.end());
    return before - points.size();
}

int KVProfile::trim(QRectF rect)
{
    // The rect's x, y is taken as the minimum corner and x + width, y + height as the maximum.
    return trim(float(rect.x()), float(rect.y()), float(rect.x() + rect.width()), float(rect.y() + rect.height()));
}

int KVProfile::trimLower(float yMin)
{
    // The three NaN limits are open, so only points below yMin go.
    return trim(kNaN, yMin, kNaN, kNaN);
}

int KVProfile::trimUpper(float yMax)
{
    return trim(kNaN, kNaN, kNaN, yMax);
}

int KVProfile::trimX(float xMin, float xMax)
{
    return trim(xMin, kNaN, xMax, kNaN);
}

int KVProfile::trimY(float yMin, float yMax)
{
    return trim(kNaN, yMin, kNaN, yMax);
}

void KVProfile::sortByY(KVSortOrder order)
{
    detail::stableSortBetweenNaNs(points, 0, points.size(), [](const KVPointXY& p) { return p.y; },
                                  order == Ascending);
}

int KVProfile::findNearestToX(float x, bool fromEnd)
{
    if (points.isEmpty())
        return -1;
    // The sorted copy only supplies the smallest and largest x. The search runs on the unsorted
    // points, so the index is a position in this profile.
    KVProfile sorted(*this);
    sorted.sort(Ascending, Ascending);
    const float smallest = sorted.points.first().x;
    const float largest = sorted.points.last().x;
    if (!fromEnd) {
        if (x > largest)
            return -1;
        // Returns the first point in list order with x at or above the target, not the closest
        // one. With x values 3, 1, 5 and target 2, index 0 (x 3) is returned.
        for (int i = 0; i < points.size(); ++i)
            if (points.at(i).x >= x)
                return i;
    } else {
        if (smallest > x)
            return -1;
        // Returns the last point in list order with x at or below the target. With x values 3, 1,
        // 5 and target 2, index 1 (x 1) is returned.
        for (int i = points.size() - 1; i >= 0; --i)
            if (points.at(i).x <= x)
                return i;
    }
    return -1;
}

bool KVProfile::findNearestToX(float x, KVPointXY& found, bool fromEnd)
{
    const int index = findNearestToX(x, fromEnd);
    if (index < 0)
        return false;
    found = points.at(index);
    return true;
}

int KVProfile::findZeros(float* xs)
{
    // xs needs room for size - 1 values.
    if (points.size() < 2 || !xs)
        return 0;
    int count = 0;
    for (int i = 1; i < points.size(); ++i) {
        const float y0 = points.at(i - 1).y;
        const float y1 = points.at(i).y;
        // The crossing is recorded at the second point's x, not interpolated. A y of exactly 0
        // breaks the pair, so y values -1, 0, 1 report no zero.
        if ((y1 > 0.0f && y0 < 0.0f) || (y1 < 0.0f && y0 > 0.0f))
            xs[count++] = points.at(i).x;
    }
    return count;
}

int KVProfile::readFromCSVFile(QString path, int xColumn, int yColumn)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Cannot read profile" << path << ":" << file.errorString();
        // If the file cannot be opened, the current points are kept and their count is returned.
        return points.size();
    }
    clear();
    QTextStream in(&file);
    // needed is the highest column index a line must have. Shorter lines, and every line when a
    // column is negative, are skipped without ending the read.
    const int needed = std::max(xColumn, yColumn);
    for (;;) {
        const QString line = in.readLine();
        if (line.isEmpty())
            break; // the first empty line ends the profile, as does the end of the file
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() <= needed || xColumn < 0 || yColumn < 0)
            continue;
        QString xs = fields.at(xColumn);
        QString ys = fields.at(yColumn);
        // Decimal commas become points, so "1,5" reads as 1.5.
        xs.replace(QLatin1Char(','), QLatin1Char('.'));
        ys.replace(QLatin1Char(','), QLatin1Char('.'));
        const double x = xs.toDouble(); // 0 when the field is not a number
        const double y = ys.toDouble();
        points.append(KVPointXY(float(x), float(y)));
    }
    file.close();
    return points.size();
}

bool KVProfile::writeToCSVFile(QString path)
{
    // A result file must never be reported written when it is not, nor lose the
    // previous one when it is not.
    return kvcommon::replaceFile(path, [this](QIODevice& file) {
        for (const KVPointXY& p : points) {
            // Six significant digits are written, with decimal commas, so 1.2345678 becomes
            // "1,23457". The semicolon separator keeps those commas apart from the fields.
            QString line = QStringLiteral("%1;%2\n")
                               .arg(QString::number(double(p.x), 'g', 6), QString::number(double(p.y), 'g', 6));
            line.replace(QLatin1Char('.'), QLatin1Char(','));
            // Returning false from the callback reports the write as failed to replaceFile.
            if (!kvcommon::writeAll(file, line.toLocal8Bit()))
                return false;
        }
        return true;
    });
}

void transform2dProfile(KVProfile& profile, _ProfileTransform2dParams_& params)
{
    profile.shift(float(params.shiftX), float(params.shiftY), 0.0f);
    profile.rotateEvklid(float(params.angle));
    // The range is recomputed after the shift and turn, so the scaling pivots on the moved
    // profile's minimum corner, and minX and minY stay where they are.
    profile.calcRange();
    const float minX = profile.minX;
    const float minY = profile.minY;
    for (KVPointXY& p : profile.points)
        p.x = float(double(p.x - minX) * params.scaleX + double(minX));
    for (KVPointXY& p : profile.points)
        p.y = float(double(p.y - minY) * params.scaleY + double(minY));
}

} // namespace KVMath
