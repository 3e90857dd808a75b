#include "ProfileExport.h"

#include "ReplaceFile.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>

namespace PCS {
namespace detail {

namespace {

// Replaces the file by the whole text; false on any failure, the previous file
// then staying as it was.
bool writeWhole(const QString& path, const QByteArray& text)
{
    return kvcommon::replaceFile(path, [&text](QIODevice& file) { return kvcommon::writeAll(file, text); });
}

// A coordinate in hundredths, the product in float truncated toward zero, as
// integer text. Printed from the float rather than converted to int, so that
// values beyond the int range come out whole instead of undefined.
void appendHundredths(QByteArray& out, float v)
{
    const float t = std::trunc(v * 100.0f) + 0.0f; // + 0 turns -0 into 0
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.0f", double(t));
    out.append(text, n);
}

} // namespace

bool exportProfileCsv(const QString& path, const QList<const Vector3D*>& points)
{
    QByteArray text;
    text.reserve(points.size() * 24);
    for (const Vector3D* p : points) {
        text.append(QByteArray::number(double(p->x), 'f', 6));
        text.append(';');
        text.append(QByteArray::number(double(p->z), 'f', 6));
        text.append('\n');
    }
    return writeWhole(path, text);
}

bool exportProfileSvg(const QString& path, const QList<const Vector3D*>& points)
{
    QByteArray text("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\">\n<polyline points=\"");
    bool first = true;
    for (const Vector3D* p : points) {
        if (!std::isfinite(p->x * 100.0f) || !std::isfinite(p->z * 100.0f))
            continue;
        if (!first)
            text.append(' ');
        first = false;
        appendHundredths(text, p->x);
        text.append(',');
        appendHundredths(text, p->z);
    }
    text.append("\" fill=\"rgb(249,249,249)\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\"/>\n</svg>");
    return writeWhole(path, text);
}

} // namespace detail
} // namespace PCS
