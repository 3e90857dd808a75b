/*
 * Writes the point-cloud format laid out in PcsRecords.h by sending the header and then binary
 * records through a ByteSink. The sink writes either straight to the file device or, for
 * compressed output, into a gzstreambuf opened on a duplicate of the same file's descriptor.
 * putBody chooses the record shape: one cloud record holding all points when there are no
 * profiles, otherwise one scanner-profile record per profile. writeBytes and writeProfileRecord
 * each build a short-lived sink sized to their data and flush it before returning.
 */
#include "PcsWriter.h"

#include "ByteSink.h"
#include "PcsRecords.h"
#include "Profile3D.h"
#include "Vector3D.h"
#include "gzstreambuf.h"

#include "ReplaceFile.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace PCS {
namespace detail {

namespace {

constexpr std::size_t fileBufferSize = std::size_t(1) << 16;

// Callers must first check profilesFitRecords, because quint16(n) keeps only the low 16 bits of
// the point count.
void putProfileRecord(ByteSink& out, const Profile3D& profile)
{
    const int n = profile.points.size();
    out.putLittleEndian<quint8>(RecordScannerProfile);
    out.putLittleEndian<quint16>(quint16(n));
    for (int axis = 0; axis < Profile3D::NumAxis; ++axis) {
        out.putLittleEndian<qint32>(profile.position[axis]);
        out.putLittleEndian<qint32>(profile.start[axis]);
    }
    // Points go out in runs that fill the buffer; y is not stored.
    const std::size_t perRun = out.capacity() / profilePointSize;
    // With the 65536-byte file buffer, perRun is 8192, so 20000 points go out in runs of 8192,
    // 8192 and 3616; no reservation exceeds the sink's capacity.
    for (int i = 0; i < n;) {
        const int run = int(std::min<std::size_t>(perRun, std::size_t(n - i)));
        char* at = out.reserve(std::size_t(run) * profilePointSize);
        for (int end = i + run; i < end; ++i, at += profilePointSize) {
            const Vector3D* p = profile.points.at(i);
            qToLittleEndian<float>(p->x, at);
            qToLittleEndian<float>(p->z, at + 4);
        }
    }
}

// The count is 32-bit here; at 12 bytes per point, a 65536-byte buffer takes runs of 5461 points
// (65532 bytes).
void putCloudRecord(ByteSink& out, const QList<const Vector3D*>& points)
{
    const int n = points.size();
    out.putLittleEndian<quint8>(RecordCloud);
    out.putLittleEndian<quint32>(quint32(n));
    const std::size_t perRun = out.capacity() / cloudPointSize;
    for (int i = 0; i < n;) {
        const int run = int(std::min<std::size_t>(perRun, std::size_t(n - i)));
        char* at = out.reserve(std::size_t(run) * cloudPointSize);
        for (int end = i + run; i < end; ++i, at += cloudPointSize) {
            const Vector3D* p = points.at(i);
            qToLittleEndian<float>(p->x, at);
            qToLittleEndian<float>(p->y, at + 4);
            qToLittleEndian<float>(p->z, at + 8);
        }
    }
}

// The header goes out byte for byte and may be empty; the result is the number of records written
// after it.
int putBody(ByteSink& out, const QByteArray& header, const QList<const Profile3D*>& profiles,
            const QList<const Vector3D*>& points)
{
    out.put(header.constData(), std::size_t(header.size()));
    if (profiles.isEmpty()) {
        putCloudRecord(out, points);
        return 1;
    }
    for (const Profile3D* profile : profiles)
        putProfileRecord(out, *profile);
    return profiles.size();
}

// When both outputs are given, the device is used and the stream is ignored.
std::unique_ptr<ByteSink> sinkFor(QIODevice* device, std::streambuf* stream, std::size_t capacity)
{
    if (device)
        return std::make_unique<ByteSink>(device, capacity);
    return std::make_unique<ByteSink>(stream, capacity);
}

} // namespace

// An empty list yields true.
bool profilesFitRecords(const QList<const Profile3D*>& profiles)
{
    return std::all_of(profiles.cbegin(), profiles.cend(),
                       [](const Profile3D* p) { return p->points.size() <= maxProfilePoints; });
}

int writePcsFile(const QString& path, bool compressed, const QByteArray& header,
                 const QList<const Profile3D*>& profiles, const QList<const Vector3D*>& points)
{
    // The count stays -1 unless the writing lambda runs; it is returned only when replaceFile
    // reports success.
    int records = -1;
    const bool saved = kvcommon::replaceFile(path, [&](QFileDevice& file) {
        if (!compressed) {
            ByteSink out(&file, fileBufferSize);
            records = putBody(out, header, profiles, points);
            return out.flush();
        }
        // zlib writes the file through a descriptor of its own.
        const int fd = ::dup(file.handle());
        gzstreambuf stream;
        if (fd < 0 || !stream.open(fd, std::ios_base::out)) {
            // Nothing took ownership of the duplicate, so it is closed here.
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ByteSink out(&stream, fileBufferSize);
        records = putBody(out, header, profiles, points);
        const bool written = out.flush();
        // close() flushes the rest of the put area and ends the gzip stream; both that and the
        // sink's flush must succeed.
        return stream.close() != nullptr && written;
    });
    return saved ? records : -1;
}

bool writeBytes(QIODevice* device, std::streambuf* stream, const QByteArray& bytes)
{
    // A capacity of at least 1 gives an empty array a valid sink, and the whole array fits in a
    // single block.
    auto out = sinkFor(device, stream, std::max<std::size_t>(1, std::size_t(bytes.size())));
    out->put(bytes.constData(), std::size_t(bytes.size()));
    return out->flush();
}

bool writeProfileRecord(QIODevice* device, std::streambuf* stream, const Profile3D& profile)
{
    // For 100 points, size is 27 + 800 = 827 bytes; larger profiles are capped at the 65536-byte
    // file buffer.
    const std::size_t size = scannerRecordHead + profilePointSize * std::size_t(profile.points.size());
    auto out = sinkFor(device, stream, std::min(size, fileBufferSize));
    putProfileRecord(*out, profile);
    return out->flush();
}

} // namespace detail
} // namespace PCS
