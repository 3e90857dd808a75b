#include "PcsReader.h"

#include "ByteSource.h"
#include "FormatDetection.h"
#include "PcsHeader.h"
#include "PcsRecords.h"
#include "PointPool.h"
#include "PointRange.h"
#include "gzstreambuf.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace PCS {
namespace detail {

namespace {

constexpr float floatNaN = std::numeric_limits<float>::quiet_NaN();

// A header step as float; NaN when absent.
float stepParam(const QMap<QString, QVariant>& params, const QString& name)
{
    const auto it = params.constFind(name);
    return it == params.cend() ? floatNaN : float(it->toDouble());
}

// Nearest integer, halves away from zero; 0 when v is not finite or the result
// does not fit 32 bits.
qint32 roundToInt32(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::round(v);
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(r);
}

// maxProfilePoints null pointers, made once.
const QList<const Vector3D*>& blanks()
{
    static const QList<const Vector3D*> list = [] {
        QList<const Vector3D*> l;
        l.reserve(maxProfilePoints);
        for (int i = 0; i < maxProfilePoints; ++i)
            l.append(nullptr);
        return l;
    }();
    return list;
}

// Appends count (at most maxProfilePoints) null pointers to list, copied in one
// piece rather than appended one by one; the first of them.
QList<const Vector3D*>::iterator appendBlanks(QList<const Vector3D*>& list, int count)
{
    if (list.isEmpty())
        list = blanks().mid(0, count);
    else
        list.append(blanks().mid(0, count));
    return list.end() - count;
}

// Makes points first, first + 1, ... in the slots of room: make(slot, k)
// constructs the k-th in slot. Stores them from out on and widens range by them.
// No call inside the loop, so that the bounds stay in registers.
template<typename Make>
void makeInRoom(PointMaker::Slots room, int first, const Make& make, QList<const Vector3D*>::iterator out,
                PointRange& range)
{
    // The bounds of x, y and z side by side: one comparison per point for all
    // three, each lane as PointRange::add does it.
    typedef float Lanes __attribute__((vector_size(16)));
    Lanes lo = { range.lo[0], range.lo[1], range.lo[2], 0.0f };
    Lanes hi = { range.hi[0], range.hi[1], range.hi[2], 0.0f };
    char* slot = room.first;
    for (int k = first; k < first + int(room.count); ++k, slot += PointMaker::slotSize) {
        const Vector3D* p = make(slot, k);
        const Lanes v = { p->x, p->y, p->z, 0.0f };
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        *out++ = p;
    }
    for (int a = 0; a < 3; ++a) {
        range.lo[a] = lo[a];
        range.hi[a] = hi[a];
    }
}

// Makes count points one after another in slots that maker takes: make(slot, k)
// constructs the k-th in slot. Stores them from out on and widens range by them.
template<typename Make>
void makePoints(PointMaker& maker, int count, const Make& make, QList<const Vector3D*>::iterator out,
                PointRange& range)
{
    for (int k = 0; k < count;) {
        const PointMaker::Slots room = maker.take(std::size_t(count - k));
        makeInRoom(room, k, make, out + k, range);
        k += int(room.count);
    }
}

} // namespace

class PcsReader
{
public:
    PcsReader(PointCloud& cloud, int maxEntries, ProfileReadCallback callback, QList<QVariant>* args,
              unsigned short decimation)
        : m_cloud(cloud)
        , m_maxEntries(maxEntries)
        , m_callback(callback)
        , m_args(args)
        , m_keepEvery(int(decimation) + 1)
    {
    }

    int read(const QString& path, PointCloud::FileFormat format, bool headerOnly);

private:
    // How the stored x and z of a scanner-profile record become a point.
    struct Placement
    {
        bool sensorRule; // "KV315B": y from the stored x, x from the x index
        bool shiftX;     // "x_step" known
        float dx;        // added to every x
        float y;         // y of every point
        float ys;
        qint64 firstIndex;

        Vector3D* place(char* slot, float x, float z, int i) const
        {
            if (sensorRule)
                return ::new (slot) Vector3D(float(firstIndex + i) * ys, x, z);
            return ::new (slot) Vector3D(shiftX ? x + dx : x, y, z);
        }
    };

    // Hands the buffered runs of n consecutive items of itemSize bytes each to
    // take(bytes, first index, count), which may refuse a run; false when the
    // data end first or a run is refused. Nothing is reserved for n.
    template<typename Take>
    bool readRuns(quint64 n, std::size_t itemSize, Take take);

    bool openInput(const QString& path, bool compressed);
    bool readHeader();
    void readSteps();
    bool readBody(int& records);
    bool readCloudRecord();
    bool readLevelProfile();
    bool readScannerProfile();
    Placement placementFor(const Profile3D& profile) const;
    // Reads the n points of a profile record into profile: those whose index
    // is a multiple of every, placed by place(slot, x, z, index). Widens range
    // by them. False when the record is cut short; the points read before the
    // cut are the profile's then.
    template<typename Place>
    bool readProfilePoints(Profile3D& profile, int n, int every, Place place, PointRange& range);
    // range: the bounds of the profile's points when they are still those read.
    bool takeProfile(std::unique_ptr<Profile3D> profile, const PointRange* range);
    bool fitsCloud(int morePoints) const { return m_cloud.m_points.size() <= m_maxEntries - morePoints; }
    void trimByXDistance();

    PointCloud& m_cloud;
    const int m_maxEntries;
    const ProfileReadCallback m_callback;
    QList<QVariant>* const m_args;
    const int m_keepEvery;
    PointMaker m_makePoint;
    // Where a profile record's points are gathered before its list is made in
    // one piece: maxProfilePoints entries.
    QList<const Vector3D*> m_gathered = blanks();

    QFile m_file;
    gzstreambuf m_stream;
    std::unique_ptr<ByteSource> m_source;

    QMap<QString, QVariant> m_params;
    uchar m_firstType = 0;
    bool m_sensorRule = false;
    float m_xs = floatNaN;
    float m_ys = floatNaN;
    float m_kappa = floatNaN;
    float m_tanKappa = 0.0f;
};

int PcsReader::read(const QString& path, PointCloud::FileFormat format, bool headerOnly)
{
    m_cloud.clear();
    if (format == PointCloud::FormatUnknown) {
        format = detectFileFormat(path);
        if (format == PointCloud::FormatUnknown)
            return 0;
    }
    if (format != PointCloud::FormatPcs && format != PointCloud::FormatPcsCompressed)
        return -1;
    const bool compressed = format == PointCloud::FormatPcsCompressed;
    m_cloud.m_compressed = compressed;
    if (!openInput(path, compressed) || !readHeader())
        return -1;

    readSteps();
    int records = 0;
    const bool complete = headerOnly || readBody(records);
    m_source.reset();
    m_file.close();
    m_stream.close();

    m_cloud.m_params = m_params;
    if (m_sensorRule)
        m_cloud.insertXmlParam(QStringLiteral("IMerged"), true);
    if (headerOnly)
        return 0;
    if (!m_cloud.m_profiles.isEmpty() && !m_cloud.isLinearScan())
        trimByXDistance();
    return complete ? records : -1;
}

bool PcsReader::openInput(const QString& path, bool compressed)
{
    if (compressed) {
        if (!m_stream.open(QFile::encodeName(path).constData(), std::ios_base::in))
            return false;
        m_source = std::make_unique<ByteSource>(&m_stream);
        return true;
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_source = std::make_unique<ByteSource>(&m_file);
    return true;
}

bool PcsReader::readHeader()
{
    ByteSource& in = *m_source;
    if (!in.require(headerTagSize))
        return false;
    if (std::memcmp(in.data(), headerStart, headerTagSize) == 0) {
        QByteArray header(reinterpret_cast<const char*>(in.data()), int(headerTagSize));
        in.consume(headerTagSize);
        // Scan for the end tag; the last four bytes of each pass stay for the
        // next, in case the tag straddles two refills.
        for (;;) {
            if (!in.require(headerTagSize))
                return false;
            const char* from = reinterpret_cast<const char*>(in.data());
            const std::size_t size = in.available();
            const char* tag = std::search(from, from + size, headerEnd, headerEnd + headerTagSize);
            const bool found = tag != from + size;
            const std::size_t take = found ? std::size_t(tag - from) + headerTagSize : size - (headerTagSize - 1);
            if (std::size_t(header.size()) + take > std::size_t(maxHeaderSize))
                return false;
            header.append(from, int(take));
            in.consume(take);
            if (found)
                break;
        }
        m_params = parseHeader(QString::fromLatin1(header));
    }
    // A file without body is not read.
    if (!in.require(1))
        return false;
    m_firstType = in.data()[0];
    return true;
}

void PcsReader::readSteps()
{
    m_sensorRule = m_params.value(QStringLiteral("IDevice")).toString() == QLatin1String("KV315B");
    m_ys = stepParam(m_params, QStringLiteral("y_step"));
    m_xs = stepParam(m_params, QStringLiteral("x_step"));
    const auto curvature = m_params.constFind(QStringLiteral("ZOLM_AxisCurvature"));
    if (curvature != m_params.cend()) {
        // Degrees to radians with pi in float precision, as the scanners do.
        m_kappa = float(curvature->toDouble() * 3.1415927410125732 / 180.0);
        m_tanKappa = std::isnan(m_kappa) ? 0.0f : std::tan(m_kappa);
    }
}

bool PcsReader::readBody(int& records)
{
    ByteSource& in = *m_source;
    for (;;) {
        // The data end cleanly only between records and only when the source
        // reports no damage.
        if (!in.require(1))
            return !in.failed();
        const uchar type = in.data()[0];
        if (type != m_firstType)
            return false;
        in.consume(1);
        bool whole = false;
        switch (type) {
        case RecordCloud: whole = readCloudRecord(); break;
        case RecordLevelProfile: whole = readLevelProfile(); break;
        case RecordScannerProfile: whole = readScannerProfile(); break;
        default: return false;
        }
        ++records;
        if (!whole)
            return false;
    }
}

template<typename Take>
bool PcsReader::readRuns(quint64 n, std::size_t itemSize, Take take)
{
    ByteSource& in = *m_source;
    for (quint64 i = 0; i < n;) {
        if (!in.require(itemSize))
            return false;
        const int run = int(std::min<quint64>(n - i, in.available() / itemSize));
        if (!take(in.data(), int(i), run))
            return false;
        in.consume(std::size_t(run) * itemSize);
        i += quint64(run);
    }
    return true;
}

bool PcsReader::readCloudRecord()
{
    ByteSource& in = *m_source;
    if (!in.require(cloudRecordHead - 1))
        return false;
    const quint32 n = qFromLittleEndian<quint32>(in.data());
    in.consume(cloudRecordHead - 1);
    QList<const Vector3D*>& points = m_cloud.m_points;
    return readRuns(n, cloudPointSize, [&](const uchar* at, int, int run) {
        if (!fitsCloud(run))
            return false;
        PointRange range;
        makePoints(
            m_makePoint, run,
            [at](char* slot, int k) {
                const uchar* from = at + std::size_t(k) * cloudPointSize;
                return ::new (slot) Vector3D(qFromLittleEndian<float>(from), qFromLittleEndian<float>(from + 4),
                                             qFromLittleEndian<float>(from + 8));
            },
            appendBlanks(points, run), range);
        m_cloud.widenRange(range);
        return true;
    });
}

bool PcsReader::readLevelProfile()
{
    ByteSource& in = *m_source;
    if (!in.require(levelRecordHead - 1))
        return false;
    const int n = qFromLittleEndian<quint16>(in.data());
    auto profile = std::make_unique<Profile3D>();
    profile->level = qFromLittleEndian<float>(in.data() + 2);
    in.consume(levelRecordHead - 1);
    PointRange range;
    const bool whole = readProfilePoints(
        *profile, n, 1, [](char* slot, float x, float z, int) { return ::new (slot) Vector3D(x, 0.0f, z); }, range);
    return whole && takeProfile(std::move(profile), &range);
}

PcsReader::Placement PcsReader::placementFor(const Profile3D& profile) const
{
    Placement p;
    p.sensorRule = m_sensorRule;
    p.ys = m_ys;
    p.firstIndex = profile.start[1];
    p.shiftX = !std::isnan(m_xs);
    p.dx = 0.0f;
    qint64 shift = 0;
    if (p.shiftX) {
        p.dx = float(profile.position[1]) * m_xs;
        // The axis curvature moves the whole line along y by whole y steps.
        if (!std::isnan(m_kappa) && p.dx != 0.0f) {
            const float lines = p.dx * m_tanKappa / m_ys;
            shift = roundToInt32(lines);
        }
    }
    // 64-bit sums: counters near the 32-bit limits must not overflow.
    p.y = std::isnan(m_ys) ? 0.0f : float(qint64(profile.position[0]) + shift) * m_ys;
    return p;
}

bool PcsReader::readScannerProfile()
{
    ByteSource& in = *m_source;
    if (!in.require(scannerRecordHead - 1))
        return false;
    const uchar* head = in.data();
    const int n = qFromLittleEndian<quint16>(head);
    auto profile = std::make_unique<Profile3D>();
    for (int axis = 0; axis < Profile3D::NumAxis; ++axis) {
        profile->position[axis] = qFromLittleEndian<qint32>(head + 2 + 8 * axis);
        profile->start[axis] = qFromLittleEndian<qint32>(head + 6 + 8 * axis);
    }
    in.consume(scannerRecordHead - 1);

    const Placement placement = placementFor(*profile);
    PointRange range;
    const bool whole = readProfilePoints(
        *profile, n, m_keepEvery,
        [&placement](char* slot, float x, float z, int i) { return placement.place(slot, x, z, i); }, range);
    if (!whole)
        return false;
    if (!m_callback)
        return takeProfile(std::move(profile), &range);
    m_callback(profile.get(), m_args);
    return takeProfile(std::move(profile), nullptr);
}

template<typename Place>
bool PcsReader::readProfilePoints(Profile3D& profile, int n, int every, Place place, PointRange& range)
{
    const auto gathered = m_gathered.begin();
    int made = 0;
    const bool whole = readRuns(quint64(n), profilePointSize, [&](const uchar* at, int first, int run) {
        // The kept indices of this run: the multiples of every from first on.
        const int end = first + run;
        const int from = (first + every - 1) / every * every;
        const int kept = from < end ? (end - from + every - 1) / every : 0;
        makePoints(
            m_makePoint, kept,
            [at, first, from, every, place](char* slot, int k) {
                const int i = from + k * every;
                const uchar* bytes = at + std::size_t(i - first) * profilePointSize;
                return place(slot, qFromLittleEndian<float>(bytes), qFromLittleEndian<float>(bytes + 4), i);
            },
            gathered + made, range);
        made += kept;
        return true;
    });
    profile.points = m_gathered.mid(0, made);
    return whole;
}

bool PcsReader::takeProfile(std::unique_ptr<Profile3D> profile, const PointRange* range)
{
    // A profile that does not fit is destroyed with its points.
    if (!fitsCloud(profile->points.size()) || m_cloud.m_profiles.size() >= m_maxEntries)
        return false;
    const int from = m_cloud.m_points.size();
    m_cloud.m_points.append(profile->points);
    if (range)
        m_cloud.widenRange(*range);
    else
        m_cloud.widenRange(from);
    m_cloud.m_profiles.append(profile.release());
    return true;
}

void PcsReader::trimByXDistance()
{
    const double xDist = m_params.value(QStringLiteral("x_dist")).toDouble();
    const double xStep = m_params.value(QStringLiteral("x_step")).toDouble();
    const qint32 limit = roundToInt32(xDist / xStep);
    if (limit <= 0)
        return;
    QList<const Profile3D*>& profiles = m_cloud.m_profiles;
    const float nan = floatNaN;
    while (!profiles.isEmpty() && profiles.last()->position[1] > limit) {
        // The points stay in the cloud's list, as NaN points.
        Profile3D* profile = const_cast<Profile3D*>(profiles.takeLast());
        for (const Vector3D* p : profile->points)
            *const_cast<Vector3D*>(p) = Vector3D(nan, nan, nan);
        profile->clear(false);
        delete profile;
    }
}

int readPcs(PointCloud& cloud, const QString& path, PointCloud::FileFormat format, bool headerOnly,
            ProfileReadCallback callback, QList<QVariant>* args, unsigned short decimation, int maxEntries)
{
    PcsReader reader(cloud, maxEntries, callback, args, decimation);
    return reader.read(path, format, headerOnly);
}

} // namespace detail
} // namespace PCS
