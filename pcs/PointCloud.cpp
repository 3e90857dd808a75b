/*
 * Holds a cloud as a flat list of points and a list of profiles, together with named header
 * parameters and the x/y/z limits. The limits start as NaN and are widened whenever points go into
 * m_points. A profile handed over whole keeps its points to itself and sets m_profilesOwnPoints,
 * so freeContents frees those points through their profiles and all others through m_points.
 * Reading, writing and height-map rendering are passed to the format and HeightMap functions, and
 * m_params supplies x_step, y_step and IMerged to them. Streamed writing takes _open, then
 * _writeHeader, then one _writeProfile per profile, then _close.
 */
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
#include "HeightMap.h"
#include "PcsLogging.h"
#include "PointPool.h"
#include "PointRange.h"

#include "Bounds.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Initial room for the lists, so that a typical read does not keep growing them; mergeProfiles
// reserves at least reservedProfiles as well.
constexpr int reservedPoints = 1000000;
constexpr int reservedProfiles = 10000;

} // namespace

PointCloud::PointCloud(QObject* /*parent*/)
{
    m_points.reserve(reservedPoints);
    m_profiles.reserve(reservedProfiles);
    // NaN limits mean "no point yet"; generateHeightMap refuses to render while any limit is NaN.
    _resetRange();
}

PointCloud::~PointCloud()
{
    // A writer left open by _open is closed before the contents go, so a streamed file is flushed
    // even when _close was never called.
    _close();
    freeContents();
}

void PointCloud::append(const Vector3D& point)
{
    // The cloud owns what it stores, so a point passed by reference is allocated anew.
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

// Every pointer appended here becomes the cloud's to free, through PointReleaser in freeContents.
void PointCloud::append(const Vector3D* point)
{
    m_points.append(point);
    _updateRange(point);
}

// Builds one new profile from the list. Each point allocated here sits both in that profile and in
// m_points, so it is freed only once, through m_points.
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

// Takes ownership in every branch. The incoming profile is stored, merged into the last one, or
// deleted.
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
    // A profile stored as a new entry does not put its points into m_points and does not widen the
    // limits; the flag tells freeContents to free them through the profile.
    if (m_profiles.isEmpty() || m_profiles.last()->points.isEmpty()) {
        m_profiles.append(incoming);
        m_profilesOwnPoints = true;
        return;
    }
    Profile3D* last = const_cast<Profile3D*>(m_profiles.last());
    // Same first x as the last profile: the points join that profile and m_points. clear(false)
    // then empties the incoming profile before it is deleted, as freeContents does for every
    // profile.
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
    // Debug dump of the previous profile when its first x is negative.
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
        // Points reachable from m_points are left to the release loop below; only points found
        // solely in profiles are deleted here. Deleting them in both places would free the same
        // point twice.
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
    // Profiles are emptied with clear(false) only after their points have been released, so a
    // profile's destruction never touches a point again.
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

// Deletes only the profiles. m_points and the limits stay as they are.
void PointCloud::clearProfiles()
{
    for (int i = m_profiles.size() - 1; i >= 0; --i)
        delete m_profiles.at(i);
    m_profiles.clear();
    m_profilesOwnPoints = false;
}

// Frees the point at i. The limits are not recomputed, so they may still cover the removed point.
void PointCloud::removeAt(int i)
{
    delete m_points.at(i);
    m_points.removeAt(i);
}

// Overwrites any earlier value of the same name.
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

// The number of entries removed, 0 when the name was absent.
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
    // A missing channel reads as 0, so a cloud with neither parameter is not a linear scan.
    if (m_params.value(QStringLiteral("x_channel")).toInt() >= 6)
        return true;
    return m_params.value(QStringLiteral("y_channel")).toInt() >= 6;
}

void PointCloud::useCompression(bool compressed)
{
    m_compressed = compressed;
}

// Shifts every point in m_points in place; the limits are not updated.
void PointCloud::move(float dx, float dy, float dz)
{
    const float offsets[3] = { dx, dy, dz };
    for (int axis = 0; axis < 3; ++axis) {
        const float d = offsets[axis];
        // A NaN offset leaves that axis alone; for example move(NaN, 2, 0) shifts only y.
        if (std::isnan(d))
            continue;
        for (const Vector3D* p : m_points) {
            Vector3D* q = const_cast<Vector3D*>(p);
            (axis == 0 ? q->x : axis == 1 ? q->y : q->z) += d;
        }
    }
}

// Rotates each profile by angle and then tilts the heights with z' = a*x + z + b*y + c.
void PointCloud::transform(float a, float b, float c, float angle)
{
    if (a == 0.0f && b == 0.0f && c == 0.0f && angle == 0.0f)
        return;
    const auto step = m_params.constFind(QStringLiteral("x_step"));
    const float xs = step == m_params.cend() ? 0.0f : float(step->toDouble());
    if (angle != 0.0f) {
        for (const Profile3D* profile : m_profiles) {
            Profile3D* p = const_cast<Profile3D*>(profile);
            // The rotation centre is the profile's position[1] times x_step; for example
            // position[1] = 3 and x_step = 0.5 give a centre at x = 1.5. Without x_step the centre
            // is x = 0.
            const float o = float(p->position[1]) * xs;
            p->move(-o, 0.0f);
            p->rotateEvklid(angle);
            p->move(o, 0.0f);
        }
    }
    // A rotation alone returns here, and the limits are left as they were.
    if (a == 0.0f && b == 0.0f && c == 0.0f)
        return;
    // The limits are rebuilt from m_points alone. Example: x = 2, y = 1, z = 10, a = 0.5, b = 2, c
    // = 1 give ((1 + 10) + 2) + 1 = 14.
    _resetRange();
    for (const Vector3D* p : m_points) {
        Vector3D* q = const_cast<Vector3D*>(p);
        // Float, in this order: the heights of files already measured.
        q->z = ((q->x * a + q->z) + q->y * b) + c;
        _updateRange(p);
    }
}

// Joins all profiles with the same position[0] into the first of them and returns how many were
// absorbed. IMerged makes a second call a no-op, as does a linear scan.
int PointCloud::mergeProfiles()
{
    if (isLinearScan() || m_params.value(QStringLiteral("IMerged")).toBool())
        return 0;
    // Every later profile of a scan line joins the line's first profile, in list
    // order: what a pairwise scan does, without its quadratic cost.
    QHash<qint32, Profile3D*> firstOfLine;
    QList<const Profile3D*> kept;
    kept.reserve(std::max(m_profiles.size(), reservedProfiles));
    int merged = 0;
    for (const Profile3D* profile : m_profiles) {
        Profile3D* q = const_cast<Profile3D*>(profile);
        Profile3D*& first = firstOfLine[q->position[0]];
        if (!first) {
            first = q;
            kept.append(q);
            continue;
        }
        first->append(static_cast<const Profile3D*>(q));
        q->clear(false);
        delete q;
        ++merged;
    }
    // After merging, a kept profile no longer stands for one sub-position, so position[1] is reset
    // to 0.
    for (const Profile3D* profile : kept)
        const_cast<Profile3D*>(profile)->position[1] = 0;
    m_profiles.swap(kept);
    insertXmlParam(QStringLiteral("IMerged"), true);
    return merged;
}

// Renders all points of m_points. Every limit must be a number, so an empty cloud gives false.
bool PointCloud::generateHeightMap(const QString& path, float zTop, bool drawScale, bool drawLabels)
{
    for (float bound : { m_limits.minX, m_limits.maxX, m_limits.minY, m_limits.maxY, m_limits.minZ, m_limits.maxZ }) {
        if (std::isnan(bound))
            return false;
    }
    const auto step = m_params.constFind(QStringLiteral("y_step"));
    // y_step is the size of a pixel, so y_step 0.5 gives 2 pixels per unit. A y_step of 0 gives
    // infinity, and heightMapSize then rejects the image.
    const double pixelsPerUnit = step == m_params.cend() ? 1.0 : 1.0 / step->toDouble();
    return PCS::detail::renderHeightMap(m_points, m_limits, pixelsPerUnit, path, zTop, drawScale, drawLabels);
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

// Widens the limits by points from index `from` onwards, for example points just added by a
// reader.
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

// Sets the header entries a PCS write records. IType is PointCloud for a cloud without profiles
// and ProfileSD otherwise.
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

// PCS formats write the profiles with a stamped header. Text, PCD and PLY write m_points without
// touching the parameters, and an unknown format returns 0.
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
    // -1 when a profile cannot be stored as a record, before any parameter is stamped.
    if (!PCS::detail::profilesFitRecords(m_profiles))
        return -1;
    stampWriteParams(format == FormatPcsCompressed);
    return PCS::detail::writePcsFile(path, m_compressed, PCS::detail::buildHeader(m_params), m_profiles,
                                     m_points);
}

// The colour range defaults to the z limits. The z_min and z_max options override either end.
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
    // At most one of m_stream and m_file is open; an earlier writer is closed first.
    if (m_stream || m_file)
        _close();
    // m_compressed, set through useCompression or stampWriteParams, chooses a gzip stream or a
    // plain file.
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
    // A streamed file is always written as profiles, and ICompressed follows the writer actually
    // opened.
    insertXmlParam(QStringLiteral("IType"), QStringLiteral("ProfileSD"));
    insertXmlParam(QStringLiteral("ICompressed"), m_stream != nullptr);
    return PCS::detail::writeBytes(m_file, m_stream, PCS::detail::buildHeader(m_params));
}

bool PointCloud::_writeProfile(const Profile3D* profile)
{
    // Fails without an open writer, for a null profile, or for a profile with more than
    // maxProfilePoints points.
    if ((!m_stream && !m_file) || !profile || profile->points.size() > PCS::detail::maxProfilePoints)
        return false;
    return PCS::detail::writeProfileRecord(m_file, m_stream, *profile);
}

bool PointCloud::_close()
{
    if (m_stream) {
        // The stream counts as closed only when its close returns non-null.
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
    // False when nothing was open.
    return false;
}
