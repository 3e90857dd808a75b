#include "KVProfileZ.h"

#include "KVLine.h"
#include "KVMatrixCloud.h"
#include "KVProfileValueAt.h"
#include "KVRecordIO.h"

#include "ReplaceFile.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace KVMath {

namespace {

constexpr uchar kRecordType = 5;
constexpr int kCountBytes = 2;

// Beyond this many levels, float z can no longer tell neighbouring levels apart.
constexpr float kMaxLevels = 16777216.0f; // 2^24

bool fitsRecord(const KVProfileZ& p)
{
    return quint64(p.points.size()) <= detail::maxRecordCount(kCountBytes);
}

// One type-5 record; false when the count does not fit or a write is short.
bool writeRecord(QIODevice& file, const KVProfileZ& p)
{
    if (!fitsRecord(p))
        return false;
    uchar zBytes[4];
    detail::putFloat(zBytes, p.z);
    return detail::writeMarker(file, kRecordType) && detail::writeCount(file, kCountBytes, quint32(p.points.size()))
           && detail::writeExact(file, zBytes, sizeof zBytes) && detail::writePoints(file, p.points);
}

// A set bound takes a member's extreme unless that extreme is NaN.
void takeMin(float& bound, float v)
{
    if (!std::isnan(v) && (std::isnan(bound) || v < bound))
        bound = v;
}

void takeMax(float& bound, float v)
{
    if (!std::isnan(v) && (std::isnan(bound) || v > bound))
        bound = v;
}

// A member sorted by x is left alone: the stable sort would not move a point.
void sortByX(KVProfileZ& member)
{
    const QList<KVPointXY>& pts = member.points;
    for (int i = 1; i < pts.size(); ++i) {
        if (!(pts.at(i).x >= pts.at(i - 1).x)) {
            member.sort(KVSortOrder(1), KVSortOrder(1));
            return;
        }
    }
}

// The values KVProfile::calcY gives along x that never decrease. The first point at
// or beyond x can only move forward as x grows, so its search resumes where the last
// one stopped; the line through a pair of neighbours is fitted once for all the x
// between them. The rest follows calcY step by step, so the values are the same.
class RisingXSampler
{
public:
    explicit RisingXSampler(const QList<KVPointXY>& points) : pts(points), n(points.size())
    {
        pair.points << KVPointXY() << KVPointXY();
    }

    float at(float x, float tolerance)
    {
        if (n < 1)
            return kNaN;
        if (n == 1) {
            const KVPointXY& p = pts.at(0);
            return (tolerance >= std::fabs(p.x - x)) ? p.y : kNaN;
        }
        while (i < n && !(pts.at(i).x >= x))
            ++i;
        if (i < n && pts.at(i).x == x)
            return pts.at(i).y;

        KVPointXY a, b;
        const int bracket = detail::bracketPair(pts, i, a, b);
        float decided;
        if (detail::pairDecidesValue(a, b, x, tolerance, decided))
            return decided;
        if (bracket != lineBracket) {
            pair.points[0] = a;
            pair.points[1] = b;
            line = KVLine();
            line.calcFromPointCloud(pair);
            lineBracket = bracket;
        }
        if ((bracket == -1 || bracket == n - 1) && std::fabs(line.k) > 1.0f)
            return kNaN;
        return line.y(x);
    }

private:
    const QList<KVPointXY>& pts;
    const int n;
    int i = 0;
    int lineBracket = INT_MIN;
    KVPointCloud<KVPointXY> pair;
    KVLine line;
};

} // namespace

// ---- KVProfileZ ----

KVProfileZ::KVProfileZ() : z(kNaN) {}

KVProfileZ::KVProfileZ(float z_) : z(z_) {}

KVProfileZ::KVProfileZ(float z_, float* xy, unsigned short count) : z(z_)
{
    copyFromXYPointsBuffer(xy, count);
}

KVProfileZ::KVProfileZ(const KVProfileZ& other) : KVProfile(), z(kNaN)
{
    *this = other;
}

KVProfileZ::KVProfileZ(const KVProfile& profile) : KVProfile(), z(kNaN)
{
    *this = profile;
}

KVProfileZ::~KVProfileZ() = default;

void KVProfileZ::operator=(const KVProfileZ& other)
{
    points = other.points;
    z = other.z;
}

void KVProfileZ::operator=(const KVProfile& profile)
{
    points = profile.points;
    z = kNaN;
}

void KVProfileZ::clear()
{
    points.clear();
    z = kNaN;
}

bool KVProfileZ::writeToFile(QFile& file) const
{
    return writeRecord(file, *this);
}

bool KVProfileZ::writeToFile(QString path) const
{
    // Refused before opening, so an oversized profile does not wipe the file.
    if (!fitsRecord(*this))
        return false;
    return kvcommon::replaceFile(path, [this](QIODevice& file) { return writeRecord(file, *this); });
}

int KVProfileZ::readFromFile(QFile& file, bool partial)
{
    const qint64 start = file.pos();
    clear();
    quint32 count = 0;
    uchar zBytes[4];
    if (!detail::readMarker(file, kRecordType) || !detail::readCount(file, kCountBytes, count)
        || !detail::readExact(file, zBytes, sizeof zBytes)) {
        file.seek(start);
        return -1;
    }
    z = detail::getFloat(zBytes);
    const quint32 read = detail::readPoints<KVPointXY>(file, count, [this](const KVPointXY& p) { points.append(p); });
    return detail::pointReadResult(file, start, read, count, partial);
}

int KVProfileZ::readFromFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return readFromFile(file, false);
}

// ---- KVProfileZSet ----

KVProfileZSet::KVProfileZSet()
    : minX(kNaN), maxX(kNaN), minY(kNaN), maxY(kNaN), zFirst(kNaN), zLast(kNaN), zStep(kNaN)
{
}

KVProfileZSet::KVProfileZSet(const KVProfileZSet& other) = default;

KVProfileZSet& KVProfileZSet::operator=(const KVProfileZSet& other) = default;

KVProfileZSet::~KVProfileZSet() = default;

void KVProfileZSet::clear()
{
    profiles.clear();
}

void KVProfileZSet::calcRange()
{
    if (profiles.isEmpty())
        return;
    minX = maxX = minY = maxY = kNaN;
    for (KVProfileZ& member : profiles) {
        float x0, y0, x1, y1;
        if (!member.calcRange(&x0, &y0, &x1, &y1, nullptr))
            continue;
        takeMin(minX, x0);
        takeMax(maxX, x1);
        takeMin(minY, y0);
        takeMax(maxY, y1);
    }
    if (!std::isnan(profiles.first().z))
        zFirst = profiles.first().z;
    if (!std::isnan(profiles.last().z))
        zLast = profiles.last().z;
}

float KVProfileZSet::calcAverageY() const
{
    if (profiles.isEmpty())
        return 0.0f;
    float sum = 0.0f;
    for (const KVProfileZ& member : profiles)
        sum += member.calcAverageY();
    return sum / float(profiles.size());
}

int KVProfileZSet::calcFromPointCloud(KVPointCloud<KVPointXYZ>& cloud, float step)
{
    if (std::isnan(cloud.minZ))
        cloud.calcRange();
    clear();
    const float z0 = cloud.minZ;
    const float levels = std::ceil(cloud.size_z() / step);
    // Also false for NaN bounds and for a step that is NaN, 0, negative or infinite
    // (an infinite step would give its first level a NaN z).
    if (!(step > 0.0f) || !std::isfinite(step) || !(levels >= 0.0f) || !(levels < kMaxLevels))
        return 0;
    const int n = int(levels);
    auto levelZ = [z0, step](int k) { return float(k) * step + z0; };
    for (int k = 0; k <= n; ++k)
        profiles.append(KVProfileZ(levelZ(k)));
    zStep = step;

    const float zEnd = levelZ(n);
    for (const KVPointXYZ& p : cloud.points) {
        const float pz = p.z;
        // Outside the levels, NaN z included.
        if (!(pz >= z0 && pz <= zEnd))
            continue;
        if (n == 0) {
            // All points at one z: one member holds them.
            profiles[0] += KVPointXY(p.x, p.y);
            continue;
        }
        // k is the first level with z_k <= pz <= z_(k+1). The level z rise with k, so
        // that is the level just before the first z_g >= pz (g >= 1); the guess from
        // the quotient only spares the search, the comparisons decide.
        const double guess = std::floor((double(pz) - double(z0)) / double(step)) + 1.0;
        int g = int(std::min(std::max(guess, 1.0), double(n)));
        while (g > 1 && levelZ(g - 1) >= pz)
            --g;
        while (g <= n && levelZ(g) < pz)
            ++g;
        if (g > n)
            continue;
        const int k = g - 1;
        const float zk = levelZ(k);
        if (!(zk <= pz))
            continue;
        const float t = (pz - zk) / step;
        profiles[t < 0.5f ? k : k + 1] += KVPointXY(p.x, p.y);
    }
    return profiles.size();
}

int KVProfileZSet::toPointCloud(KVPointCloud<KVPointXYZ>& cloud) const
{
    return toPointCloud(cloud, 0, profiles.size() - 1);
}

int KVProfileZSet::toPointCloud(KVPointCloud<KVPointXYZ>& cloud, int first, int last) const
{
    cloud.clear();
    first = std::max(first, 0);
    last = std::min(last, profiles.size() - 1);
    for (int k = first; k <= last; ++k) {
        const KVProfileZ& member = profiles.at(k);
        for (const KVPointXY& p : member.points)
            cloud += KVPointXYZ(p.x, p.y, member.z);
    }
    return cloud.size();
}

int KVProfileZSet::toMatrixCloud(KVMatrixCloud& matrix, float tolerance, float step)
{
    if (profiles.isEmpty())
        return 0;
    if (!std::isnan(step) && (std::isnan(zStep) || step != zStep))
        return 0;
    if (std::isnan(minX) || std::isnan(maxX))
        calcRange();
    if (std::isnan(minX) || std::isnan(maxX) || !(zStep > 0.0f))
        return 0;
    const float columns = std::ceil((maxX - minX) / zStep);
    // The cell count must fit the int that size() returns.
    if (!(columns >= 0.0f) || !(double(columns) * double(profiles.size()) <= double(INT_MAX)))
        return 0;
    const int nx = int(columns);
    if (!matrix.initMatrix(nx, profiles.size(), zStep, minX, maxX, minY, maxY, zFirst, zLast))
        return 0;
    for (int k = 0; k < profiles.size(); ++k) {
        KVProfileZ& member = profiles[k];
        sortByX(member);
        RisingXSampler sampler(member.points);
        float* row = matrix.rows[k];
        for (int j = 0; j < nx; ++j)
            row[j] = sampler.at(float(j) * zStep + minX, tolerance);
    }
    return matrix.size();
}

int KVProfileZSet::getRange(float zFrom, float zTo, KVProfileZSet& out) const
{
    if (&out == this) {
        const KVProfileZSet copy(*this);
        return copy.getRange(zFrom, zTo, out);
    }
    out.clear();
    for (const KVProfileZ& member : profiles)
        if (zFrom <= member.z && member.z <= zTo)
            out.profiles.append(member);
    return out.size();
}

void KVProfileZSet::setZ(float z0, float step)
{
    for (int k = 0; k < profiles.size(); ++k)
        profiles[k].z = float(k) * step + z0;
    zStep = step;
}

bool KVProfileZSet::removePCfromZ()
{
    if (profiles.isEmpty())
        return false;
    auto storedBits = [](float z) {
        quint32 bits;
        std::memcpy(&bits, &z, sizeof bits);
        return bits;
    };
    const int looked = std::min(profiles.size(), 20);
    int marked = 0;
    for (int k = 0; k < looked; ++k)
        if ((storedBits(profiles.at(k).z) & 0xFFu) != 0)
            ++marked;
    if (marked == 0)
        return false;
    for (KVProfileZ& member : profiles)
        member.z = float(storedBits(member.z) & 0xFFFFu);
    return true;
}

bool KVProfileZSet::writeToFile(QString path) const
{
    // Refused before opening, so an oversized member does not wipe the file.
    for (const KVProfileZ& member : profiles)
        if (!fitsRecord(member))
            return false;
    return kvcommon::replaceFile(path, [this](QIODevice& file) {
        return std::all_of(profiles.cbegin(), profiles.cend(),
                           [&file](const KVProfileZ& member) { return writeRecord(file, member); });
    });
}

int KVProfileZSet::readFromFile(QString path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    KVProfileZ scratch;
    while (scratch.readFromFile(file, false) != -1)
        profiles.append(scratch);
    return profiles.size();
}

int KVProfileZSet::readFromFile(QString path, float z0, float step)
{
    clear();
    zStep = step;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    KVProfile scratch;
    float z = z0;
    for (;;) {
        const int read = scratch.readFromFile(file);
        if (read == -1)
            break;
        if (read > 0) {
            KVProfileZ member(z);
            member.points = scratch.points;
            profiles.append(member);
        }
        z += step;
    }
    return profiles.size();
}

void KVProfileZSet::clearEdgeEffect()
{
    for (KVProfileZ& member : profiles) {
        const QList<KVPointXY>& pts = member.points;
        if (pts.isEmpty())
            continue;
        // Fresh running values per member; z is not touched.
        int high = 0;
        float top = pts.at(0).y;
        for (int i = 0; i < pts.size(); ++i) {
            if (pts.at(i).y >= top) {
                top = pts.at(i).y;
                high = i;
            }
        }
        int low = 0;
        float bottom = 0.0f;
        for (int i = 0; i < high; ++i) {
            if (pts.at(i).y <= bottom) {
                bottom = pts.at(i).y;
                low = i;
            }
        }
        if (low == 0 && high == pts.size() - 1)
            continue;
        member.points = pts.mid(low, high - low + 1);
    }
}

} // namespace KVMath
