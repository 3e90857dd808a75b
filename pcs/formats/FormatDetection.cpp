/*
 * Opens the file, reads its first 256 bytes and tests signatures in a fixed order: XML with a pcd
 * element, gzip, PCD header, PLY, and last, text made only of numbers. The first match decides the
 * format.
 */
#include "FormatDetection.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>

namespace PCS {
namespace detail {

namespace {

constexpr int probeSize = 256;

bool startsWith(const QByteArray& bytes, const char* prefix)
{
    return std::memcmp(bytes.constData(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

PointCloud::FileFormat detectFileFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PointCloud::FormatUnknown;
    const QByteArray head = file.read(probeSize);
    file.close();
    // Shorter files are never recognised, own-format ones included.
    if (head.size() < probeSize)
        return PointCloud::FormatUnknown;

    // The text stops at the first zero byte, so binary data after that byte cannot affect the
    // contains checks below.
    const QString text = QString::fromUtf8(head.constData(), int(qstrnlen(head.constData(), probeSize)));
    if (startsWith(head, "<?xml"))
        return text.contains(QLatin1String("<pcd>")) ? PointCloud::FormatPcs : PointCloud::FormatUnknown;
    // gzip magic, deflate, no header flags: what gzwrite produces.
    if (startsWith(head, "\x1f\x8b\x08") && head.at(3) == 0)
        return PointCloud::FormatPcsCompressed;
    if (startsWith(head, "# .PCD"))
        return text.contains(QLatin1String("binary")) ? PointCloud::FormatPcdBinary : PointCloud::FormatPcdAscii;
    if (startsWith(head, "ply"))
        return PointCloud::FormatPly;
    // Any character other than a digit, sign, exponent letter, dot or white space rules out plain
    // text; a single comma or letter is enough.
    const QRegularExpression notNumeric(QStringLiteral("[^\\d\\-\\+eE\\.\\s\\r\\n]"));
    if (!text.contains(notNumeric))
        return PointCloud::FormatText;
    return PointCloud::FormatUnknown;
}

} // namespace detail
} // namespace PCS
