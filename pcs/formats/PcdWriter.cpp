/*
 * Writes points as a PCD file through replaceFile: a text header, then text lines or 12-byte
 * little-endian x, y, z records. The binary path writes only points that pass hasAllCoordinates.
 */
#include "PcdWriter.h"

#include "ByteSink.h"
#include "ReplaceFile.h"
#include "TextWriter.h"

#include <QtEndian>

#include <cstdio>

namespace PCS {
namespace detail {

namespace {

constexpr std::size_t binaryPointSize = 12;

void putHeader(ByteSink& out, int count, bool binary)
{
    // The fixed lines plus two int values of at most 11 characters each fit in 512 bytes.
    char text[512];
    const int n = std::snprintf(text, sizeof text,
                                "# .PCD v.7 - Point Cloud Data file format\n"
                                "VERSION .7\n"
                                "FIELDS x y z\n"
                                "SIZE 4 4 4\n"
                                "TYPE F F F\n"
                                "COUNT 1 1 1\n"
                                "WIDTH %d\n"
                                "HEIGHT 1\n"
                                "VIEWPOINT 0 0 0 1 0 0 0\n"
                                "POINTS %d\n"
                                "%s\n",
                                count, count, binary ? "DATA binary" : "DATA ascii");
    out.put(text, std::size_t(n));
}

void putBinaryPoints(ByteSink& out, const QList<const Vector3D*>& points)
{
    // Each pass asks for room for perRun whole records, which fits in exportBlockSize. That is the
    // sink's capacity, so room() is never asked for more than the buffer holds.
    constexpr std::size_t perRun = exportBlockSize / binaryPointSize;
    const int total = points.size();
    for (int i = 0; i < total;) {
        char* const begin = out.room(perRun * binaryPointSize);
        char* at = begin;
        // i advances for every point examined, but k advances only for points written. A pass can
        // therefore consume more than perRun points while writing at most perRun records.
        for (std::size_t k = 0; k < perRun && i < total; ++i) {
            const Vector3D* p = points.at(i);
            if (!hasAllCoordinates(p))
                continue;
            qToLittleEndian<float>(p->x, at);
            qToLittleEndian<float>(p->y, at + 4);
            qToLittleEndian<float>(p->z, at + 8);
            at += binaryPointSize;
            ++k;
        }
        // Only the bytes actually filled are committed, so skipped points leave no gap in the
        // output.
        out.advance(std::size_t(at - begin));
    }
}

} // namespace

int writePcd(const QString& path, const QList<const Vector3D*>& points, bool binary)
{
    const bool saved = kvcommon::replaceFile(path, [&](QIODevice& file) {
        ByteSink out(&file, exportBlockSize);
        // WIDTH and POINTS come from countWithAllCoordinates, which must agree with the number of
        // records the body writes.
        putHeader(out, countWithAllCoordinates(points), binary);
        if (binary)
            putBinaryPoints(out, points);
        else
            putTextLines(out, points);
        return out.flush();
    });
    return saved ? 1 : 0;
}

} // namespace detail
} // namespace PCS
