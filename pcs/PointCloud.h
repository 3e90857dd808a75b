#pragma once

#include "PCSGlobal.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QFile;
class QObject;
class gzstreambuf;

namespace PCS {
namespace detail {
class PcsReader;
struct PointRange;
} // namespace detail
} // namespace PCS

// Called by PointCloud::read for every scanner profile before the profile's
// points enter the cloud; what the callback leaves in the profile is what enters.
// The profile's points are its own at that moment: the callback may free them
// (Profile3D::clear(true)) and append new ones.
typedef void (*ProfileReadCallback)(Profile3D* profile, QList<QVariant>* args);

// A scanned surface: every point, the scan lines (profiles) they came from, the
// header parameters of its file and the bounds of its points.
//
// Ownership. Every point is a separate heap object. The reader and
// append(const QList<const Vector3D*>&) put each point into a profile's list and
// into the cloud's point list at once; the cloud's list owns such points, and
// clear() frees them once, through that list. A profile stored by
// append(const Profile3D*) as a new profile keeps owning its points, which the
// cloud's list does not hold; clear() and the destructor free those too.
// removeAt frees a point of the cloud's list: only for points no profile holds.
// clearProfiles destroys the profiles with their points: only for clouds whose
// profiles own their points.
//
// Bounds are a cache: the appending paths and the reader widen them, clear()
// resets them, transform() with a plane recomputes them, and nothing else
// touches them (move() and the profile geometry leave them). NaN means "not set".
class PCS_EXPORT PointCloud
{
public:
    enum FileFormat {
        FormatUnknown = 0,
        FormatPcs = 1,           // own format, plain
        FormatPcsCompressed = 2, // own format, the whole file one gzip stream
        FormatText = 3,
        FormatPcdAscii = 4,
        FormatPcdBinary = 5,
        FormatPly = 6
    };

    struct Limits
    {
        float minX, maxX, minY, maxY, minZ, maxZ;
    };

    // parent is not used.
    explicit PointCloud(QObject* parent = nullptr);
    // Closes (and so flushes) a streamed output that is still open.
    virtual ~PointCloud();

    // Owning raw pointers: copying would free every point twice.
    PointCloud(const PointCloud&) = delete;
    PointCloud& operator=(const PointCloud&) = delete;

    const QList<const Vector3D*>* points() const { return &m_points; }
    const QList<const Profile3D*>* profiles() const { return &m_profiles; }
    // i must be a valid index.
    const Vector3D* at(int i) const { return m_points.at(i); }
    const Vector3D* operator[](int i) const { return m_points.at(i); }
    Limits& limits() { return m_limits; }
    const Limits& limits() const { return m_limits; }

    // Append a new copy of the point; bounds widened.
    void append(const Vector3D& point);
    void append(float x, float y, float z);
    // Append the pointer itself; the cloud takes the point; bounds widened.
    void append(Vector3D* point);
    void append(const Vector3D* point);
    // A new profile (counters 0, level NaN) of copies of the points, which enter
    // the point list too, widening the bounds. An empty list adds an empty profile.
    void append(const QList<const Vector3D*>& points);
    // Passes the profile to the cloud; the caller must not use it afterwards.
    // - No points: the profile is destroyed; the cloud stays as it was.
    // - The cloud has no profiles, or its last profile has no points: the profile
    //   is stored as it is; its points stay its own and do not enter the point list.
    // - Its first x equals the first x of the last profile exactly: its points
    //   enter the point list (widening the bounds) and join the last profile by
    //   ordered insertion; the emptied profile is destroyed.
    // - Otherwise it is stored as a new profile (after writing the last profile's
    //   points to the debug output when that profile's first x is below 0).
    void append(const Profile3D* profile);

    // Frees every point and destroys every profile; bounds NaN. The header
    // parameters and the compression flag stay, and so does the lists' room.
    void clear();
    // Destroys the profiles, from the last to the first, with their points.
    void clearProfiles();
    // Unlinks and frees the i-th point; i must be valid; bounds unchanged.
    void removeAt(int i);

    // Writes the name and the value to the debug output, then inserts the value,
    // replacing an earlier one of that name.
    void insertXmlParam(const QString& name, const QVariant& value);
    // Invalid when absent.
    QVariant xmlParam(const QString& name) const;
    bool isXmlParamExists(const QString& name) const;
    int removeXmlParam(const QString& name);
    int xmlParamCount() const;
    // Ascending, case-sensitive.
    QList<QString> xmlParamNames() const;
    void clearXmlParams();

    // True when "x_channel", else "y_channel", converted to int is 6 or more.
    bool isLinearScan();
    // Whether the own format is written gzip-compressed.
    void useCompression(bool compressed);

    // Adds each offset to its coordinate of every point of the point list; a
    // NaN offset is skipped. Bounds unchanged.
    void move(float dx, float dy, float dz);
    // Turns every profile by angle (radians) in its x-z plane about the point
    // x = position[1] * "x_step", z = 0 (bounds unchanged), then adds the plane
    // a*x + b*y + c to the heights of the point list and recomputes the bounds
    // from it. Zero arguments are skipped; all zero changes nothing.
    void transform(float a, float b, float c, float angle);
    // Joins the profiles of one scan line (equal position[0]) into the first of
    // them, by ordered insertion, and sets every position[1] to 0 and "IMerged"
    // to true. Result: the number of profiles merged away; 0, with nothing
    // changed, for a linear scan or a cloud already merged.
    int mergeProfiles();

    // Renders the points as a height-map image at path (format by suffix): one
    // pixel per 1 / "y_step" units (1 without it), row 0 at the smallest y,
    // coloured by height from minZ up to zTop (maxZ when zTop is 0); an empty
    // pixel is black. drawScale adds a colour scale in the bottom-right corner,
    // drawLabels its numbers (only where a QGuiApplication runs, which fonts
    // need). False, with nothing written, when a bound is NaN or the image
    // would be empty, not finite or larger than 2^28 pixels; false when the
    // image cannot be saved.
    bool generateHeightMap(const QString& path, float zTop = 0.0f, bool drawScale = false,
                           bool drawLabels = false);

    // The format of a file by its first 256 bytes; files shorter than that, or
    // that cannot be opened, are FormatUnknown.
    static FileFormat detectFileFormat(const QString& path);

    // Empties the cloud and reads an own-format file into it.
    //   format: FormatUnknown detects it first (0 when nothing is recognised).
    //   headerOnly: take only the header parameters (result 0).
    //   callback/args: see ProfileReadCallback; args is passed through unchanged.
    //   decimation d > 0 keeps every (d+1)-th point of a scanner profile, always
    //   including its first.
    // Result: the number of records read; 0 as said above; -1 when the format is
    // not an own format, the header cannot be read, or the body is incomplete or
    // damaged (a record cut short, a foreign type byte, a damaged gzip stream) or
    // too large for the cloud's lists. After a body failure the cloud keeps the
    // records read before it and the file's parameters. The compression flag
    // follows the own format read; a failed header leaves the parameters as they
    // were. Files shorter than 256 bytes are never recognised: name their format.
    //
    // Scanner profiles are placed by the header's steps: x gains position[1] times
    // "x_step", and y is position[0] (shifted by the axis curvature) times
    // "y_step". Writing stores the placed x, so reading a written cloud again
    // shifts x by position[1] times "x_step" once more.
    int read(const QString& path, FileFormat format = FormatUnknown, bool headerOnly = false,
             ProfileReadCallback callback = nullptr, QList<QVariant>* args = nullptr,
             unsigned short decimation = 0);

    // Writes the whole cloud. Own format: stamps "ITimeStamp", "IGenerator",
    // "ICompressed" and "IType", sets the compression flag for the format, and
    // writes one record of all points (a cloud without profiles) or one record
    // per profile. Result: the number of records written, or -1 when a profile
    // holds more than 65535 points (refused before the file is touched and before
    // any parameter changes) or when opening, writing or closing the output
    // fails.
    // Export formats (text, PCD ascii and binary, PLY): the points of the point
    // list whose three coordinates are numbers, in list order; the cloud is not
    // changed. PLY colours each vertex by its height over the cloud's z bounds;
    // options, when not null, is a const QMap<QString, QVariant>* whose "z_min"
    // and "z_max" replace either end of that range. Result: 1, or 0 when the
    // file cannot be created or a write or the close fails.
    // Every format replaces an existing file only once the new one is whole; a
    // failed write leaves the previous file as it was.
    // Any other format: 0, nothing written.
    int write(const QString& path, FileFormat format, void* options = nullptr);

    // Streamed writer: useCompression, _open, _writeHeader once, _writeProfile
    // per profile, _close. _open closes an output that is still open first; the
    // other calls use whichever output is open. Each returns false when there is
    // no output or when the output reports a failure.
    bool _open(const QString& path);
    bool _writeHeader();
    // Refuses a profile of more than 65535 points: false, nothing written.
    bool _writeProfile(const Profile3D* profile);
    bool _close();

private:
    friend class PCS::detail::PcsReader;

    // Frees every point and destroys every profile; the lists keep their room.
    void freeContents();
    void _resetRange();
    void _updateRange(const Vector3D*& point);
    // Widens the bounds by the points of m_points from index from on, or by a
    // range gathered while the points were made.
    void widenRange(int from);
    void widenRange(const PCS::detail::PointRange& range);
    void stampWriteParams(bool compress);
    int writePly(const QString& path, const QMap<QString, QVariant>* options) const;

    QList<const Vector3D*> m_points;
    QList<const Profile3D*> m_profiles;
    QMap<QString, QVariant> m_params;
    bool m_compressed = false;
    Limits m_limits;
    // Outputs of the streamed writer; at most one is open.
    gzstreambuf* m_stream = nullptr;
    QFile* m_file = nullptr;
    // Set while a stored profile may hold points that m_points does not.
    bool m_profilesOwnPoints = false;
};
