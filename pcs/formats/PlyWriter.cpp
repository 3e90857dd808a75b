#include "PlyWriter.h"

#include "ByteSink.h"
#include "HeightColor.h"
#include "ReplaceFile.h"
#include "TextWriter.h"

#include <cstdio>

namespace PCS {
namespace detail {

namespace {

// Room for one vertex line: three "%.6g" of at most 12 characters and four
// bytes of at most 3 digits.
constexpr std::size_t lineRoom = 96;

// The vertex count stands in a field of ten characters, left-aligned and padded
// with blanks, so that readers that once found it patched in place (at byte 36)
// find the same bytes.
void putHeader(ByteSink& out, int count)
{
    char text[512];
    const int n = std::snprintf(text, sizeof text,
                                "ply\n"
                                "format ascii 1.0\n"
                                "element vertex %-10d\n"
                                "property float x\n"
                                "property float y\n"
                                "property float z\n"
                                "property uchar alpha\n"
                                "property uchar red\n"
                                "property uchar green\n"
                                "property uchar blue\n"
                                "end_header\n",
                                count);
    out.put(text, std::size_t(n));
}

} // namespace

int writePly(const QString& path, const QList<const Vector3D*>& points, float zLow, float zHigh)
{
    const bool saved = kvcommon::replaceFile(path, [&](QIODevice& file) {
        ByteSink out(&file, exportBlockSize);
        putHeader(out, countWithAllCoordinates(points));
        for (const Vector3D* p : points) {
            if (!hasAllCoordinates(p))
                continue;
            const unsigned int c = PCS::heightColor(p->z, zLow, zHigh);
            char* at = out.room(lineRoom);
            const int n = std::snprintf(at, lineRoom, "%.6g\t%.6g\t%.6g\t%d\t%d\t%d\t%d\n", double(p->x),
                                        double(p->y), double(p->z), int(c >> 24), int((c >> 16) & 0xFFu),
                                        int((c >> 8) & 0xFFu), int(c & 0xFFu));
            out.advance(std::size_t(n));
        }
        return out.flush();
    });
    return saved ? 1 : 0;
}

} // namespace detail
} // namespace PCS
