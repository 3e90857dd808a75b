#include "PointCloud.h"

#include "formats/FormatDetection.h"
#include "formats/PcsHeader.h"
#include "formats/PcsReader.h"
#include "formats/PcsRecords.h"
#include "formats/PcdWriter.h"
#include "formats/PcsWriter.h"
#include "formats/PlyWriter.h"
#include "formats/TextWriter.h"
#include "formats/gzstreambuf.h"
#include "PcsLogging.h"
#include "PointPool.h"
#include "PointRange.h"

#include "Bounds.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

constexpr int reservedPoints = 1000000;
constexpr int reservedProfiles = 10000;

} // namespace

PointCloud::PointCloud(QObject* /*parent*/)
{
    m_points.reserve(reservedPoints);
    m_profiles.reserve(reservedProfiles);
    _resetRange();
}

PointCloud::~PointCloud()
{
    _close();
    freeContents();
}

void PointCloud::append(const Vector3D& point)
{
    append(new Vector3D(point));
}

void PointCloud::append(float x, float y, float z)
{
    append(new Vector3D(x, y, z));
}

void PointCloud::append(Vector3D* point)
{
    append(const_cast<const Vector3D*>(point));
}

void PointCloud::append(const Vector3D* point)
{
    m_points.append(point);
    _updateRange(point);
}

void PointCloud::append(const QList<const Vector3D*>& points)
{
    Profile3D* profile = new Profile3D;
    profile->points.reserve(points.size());
    for (const Vector3D* p : points) {
        const Vector3D* copy = new Vector3D(p);
        profile->points.append(copy);
        m_points.append(copy);
        _updateRange(copy);
    }
    m_profiles.append(profile);
}

void PointCloud::append(const Profile3D* profile)
{
    if (!profile)
        return;
    // The cloud owns the profile from here on, whichever way it goes.
    Profile3D* incoming = const_cast<Profile3D*>(profile);
    if (incoming->points.isEmpty()) {
        delete incoming;
        return;
    }
    if (m_profiles.isEmpty() || m_profiles.last()->points.isEmpty()) {
        m_profiles.append(incoming);
        m_profilesOwnPoints = true;
        return;
    }
    Profile3D* last = const_cast<Profile3D*>(m_profiles.last());
    if (incoming->points.first()->x == last->points.first()->x) {
        for (const Vector3D* p : incoming->points) {
            m_points.append(p);
            _updateRange(p);
        }
        last->append(static_cast<const Profile3D*>(incoming));
        incoming->clear(false);
        delete incoming;
        return;
    }
    if (last->points.first()->x < 0.0f) {
        for (const Vector3D* p : last->points)
            qCDebug(PCS::lcPcs) << p->x << p->y << p->z;
    }
    m_profiles.append(incoming);
    m_profilesOwnPoints = true;
}

void PointCloud::clear()
{
    freeContents();
    _resetRange();
}

void PointCloud::freeContents()
{
    // Points of profiles stored with their own points are not in m_points:
    // free those first, through their profiles.
    if (m_profilesOwnPoints) {
        QSet<const Vector3D*> inCloud;
        inCloud.reserve(m_points.size());
        for (const Vector3D* p : m_points)
            inCloud.insert(p);
        for (const Profile3D* profile : m_profiles) {
            for (const Vector3D* p : profile->points) {
                if (!inCloud.contains(p))
                    delete p;
            }
        }
        m_profilesOwnPoints = false;
    }
    PCS::detail::PointReleaser release;
    for (int i = m_points.size() - 1; i >= 0; --i)
        release(m_points.at(i));
    for (int i = m_profiles.size() - 1; i >= 0; --i) {
        Profile3D* profile = const_cast<Profile3D*>(m_profiles.at(i));
        profile->clear(false);
        delete profile;
    }
    // Erasing keeps the lists' room, so that a cloud read again does not
    // allocate and grow them anew.
    m_points.erase(m_points.begin(), m_points.end());
    m_profiles.erase(m_profiles.begin(), m_profiles.end());
}

void PointCloud::clearProfiles()
{
    for (int i = m_profiles.size() - 1; i >= 0; --i)
        delete m_profiles.at(i);
    m_profiles.clear();
    m_profilesOwnPoints = false;
}

void PointCloud::removeAt(int i)
{
    delete m_points.at(i);
    m_points.removeAt(i);
}

void PointCloud::insertXmlParam(const QString& name, const QVariant& value)
{
    qCDebug(PCS::lcPcs) << "\t\tinsertXmlParam:" << name << value;
    m_params.insert(name, value);
}

QVariant PointCloud::xmlParam(const QString& name) const
{
    return m_params.value(name);
}

bool PointCloud::isXmlParamExists(const QString& name) const
{
    return m_params.contains(name);
}

int PointCloud::removeXmlParam(const QString& name)
{
    return m_params.remove(name);
}

int PointCloud::xmlParamCount() const
{
    return m_params.size();
}

QList<QString> PointCloud::xmlParamNames() const
{
    return m_params.keys();
}

void PointCloud::clearXmlParams()
{
    m_params.clear();
}

bool PointCloud::isLinearScan()
{
    if (m_params.value(QStringLiteral("x_channel")).toInt() >= 6)
        return true;
    return m_params.value(QStringLiteral("y_channel")).toInt() >= 6;
}

void PointCloud::useCompression(bool compressed)
{
    m_compressed = compressed;
}

void PointCloud::_resetRange()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_limits = Limits { nan, nan, nan, nan, nan, nan };
}

void PointCloud::_updateRange(const Vector3D*& point)
{
    kvcommon::widenMin(m_limits.minX, point->x);
    kvcommon::widenMax(m_limits.maxX, point->x);
    kvcommon::widenMin(m_limits.minY, point->y);
    kvcommon::widenMax(m_limits.maxY, point->y);
    kvcommon::widenMin(m_limits.minZ, point->z);
    kvcommon::widenMax(m_limits.maxZ, point->z);
}

void PointCloud::widenRange(int from)
{
    PCS::detail::PointRange range;
    const int n = m_points.size();
    for (int i = from; i < n; ++i) {
        const Vector3D* p = m_points.at(i);
        range.add(p->x, p->y, p->z);
    }
    widenRange(range);
}

void PointCloud::widenRange(const PCS::detail::PointRange& range)
{
    // Widening by a run's minimum and maximum gives what widening by each of
    // its points gives.
    float* bounds[3][2] = { { &m_limits.minX, &m_limits.maxX },
                            { &m_limits.minY, &m_limits.maxY },
                            { &m_limits.minZ, &m_limits.maxZ } };
    for (int k = 0; k < 3; ++k) {
        if (!range.hasNumber(k))
            continue;
        kvcommon::widenMin(*bounds[k][0], range.lo[k]);
        kvcommon::widenMax(*bounds[k][1], range.hi[k]);
    }
}

PointCloud::FileFormat PointCloud::detectFileFormat(const QString& path)
{
    return PCS::detail::detectFileFormat(path);
}

int PointCloud::read(const QString& path, FileFormat format, bool headerOnly, ProfileReadCallback callback,
                     QList<QVariant>* args, unsigned short decimation)
{
    return PCS::detail::readPcs(*this, path, format, headerOnly, callback, args, decimation);
}

void PointCloud::stampWriteParams(bool compress)
{
    insertXmlParam(QStringLiteral("ITimeStamp"),
                   QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    insertXmlParam(QStringLiteral("IGenerator"), QStringLiteral("PCS_lib"));
    m_compressed = compress;
    insertXmlParam(QStringLiteral("ICompressed"), compress);
    insertXmlParam(QStringLiteral("IType"),
                   m_profiles.isEmpty() ? QStringLiteral("PointCloud") : QStringLiteral("ProfileSD"));
}

int PointCloud::write(const QString& path, FileFormat format, void* options)
{
    switch (format) {
    case FormatPcs:
    case FormatPcsCompressed:
        break;
    case FormatText:
        return PCS::detail::writeText(path, m_points);
    case FormatPcdAscii:
    case FormatPcdBinary:
        return PCS::detail::writePcd(path, m_points, format == FormatPcdBinary);
    case FormatPly:
        return writePly(path, static_cast<const QMap<QString, QVariant>*>(options));
    default:
        return 0;
    }
    if (!PCS::detail::profilesFitRecords(m_profiles))
        return -1;
    stampWriteParams(format == FormatPcsCompressed);
    return PCS::detail::writePcsFile(path, m_compressed, PCS::detail::buildHeader(m_params), m_profiles,
                                     m_points);
}

int PointCloud::writePly(const QString& path, const QMap<QString, QVariant>* options) const
{
    float zLow = m_limits.minZ;
    float zHigh = m_limits.maxZ;
    if (options) {
        const auto low = options->constFind(QStringLiteral("z_min"));
        if (low != options->cend())
            zLow = float(low->toDouble());
        const auto high = options->constFind(QStringLiteral("z_max"));
        if (high != options->cend())
            zHigh = float(high->toDouble());
    }
    return PCS::detail::writePly(path, m_points, zLow, zHigh);
}

bool PointCloud::_open(const QString& path)
{
    if (m_stream || m_file)
        _close();
    if (m_compressed) {
        auto* stream = new gzstreambuf;
        if (!stream->open(QFile::encodeName(path).constData(), std::ios_base::out)) {
            qCDebug(PCS::lcPcs) << "here is bred";
            delete stream;
            return false;
        }
        m_stream = stream;
        return true;
    }
    auto* file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        delete file;
        return false;
    }
    m_file = file;
    return true;
}

bool PointCloud::_writeHeader()
{
    if (!m_stream && !m_file)
        return false;
    insertXmlParam(QStringLiteral("IType"), QStringLiteral("ProfileSD"));
    insertXmlParam(QStringLiteral("ICompressed"), m_stream != nullptr);
    return PCS::detail::writeBytes(m_file, m_stream, PCS::detail::buildHeader(m_params));
}

bool PointCloud::_writeProfile(const Profile3D* profile)
{
    if ((!m_stream && !m_file) || !profile || profile->points.size() > PCS::detail::maxProfilePoints)
        return false;
    return PCS::detail::writeProfileRecord(m_file, m_stream, *profile);
}

bool PointCloud::_close()
{
    if (m_stream) {
        const bool closed = m_stream->close() != nullptr;
        delete m_stream;
        m_stream = nullptr;
        return closed;
    }
    if (m_file) {
        m_file->close();
        const bool closed = m_file->error() == QFileDevice::NoError;
        delete m_file;
        m_file = nullptr;
        return closed;
    }
    return false;
}
