/*
 * Writes tab-separated x, y and z lines, skipping points that have a NaN coordinate, through a
 * ByteSink sized to exportBlockSize. countWithAllCoordinates applies the same test, so a header
 * count such as the PLY vertex count matches the lines written. writeText returns 1 or 0 depending
 * on whether replaceFile reports success.
 */
#include "TextWriter.h"

#include "ByteSink.h"
#include "ReplaceFile.h"

#include <cstdio>

namespace PCS {
namespace detail {

namespace {

// Room for one line: "%.6g" of a float is at most 12 characters.
constexpr std::size_t lineRoom = 64;

} // namespace

int countWithAllCoordinates(const QList<const Vector3D*>& points)
{
    int n = 0;
    for (const Vector3D* p : points)
        n += hasAllCoordinates(p) ? 1 : 0;
    return n;
}

void putTextLines(ByteSink& out, const QList<const Vector3D*>& points)
{
    for (const Vector3D* p : points) {
        if (!hasAllCoordinates(p))
            continue;
        char* at = out.room(lineRoom);
        // At most 39 characters plus the terminator fit inside the 64 reserved bytes; advance
        // leaves out the NUL, so the next line overwrites it.
        const int n = std::snprintf(at, lineRoom, "%.6g\t%.6g\t%.6g\n", double(p->x), double(p->y), double(p->z));
        out.advance(std::size_t(n));
    }
}

int writeText(const QString& path, const QList<const Vector3D*>& points)
{
    const bool saved = kvcommon::replaceFile(path, [&points](QIODevice& file) {
        ByteSink out(&file, exportBlockSize);
        putTextLines(out, points);
        return out.flush();
    });
    return saved ? 1 : 0;
}

} // namespace detail
} // namespace PCS
