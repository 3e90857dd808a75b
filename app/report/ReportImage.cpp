#include "report/ReportImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

constexpr qint64 MaxImageFileBytes = 64 * 1024 * 1024;
// What a PNG may hold beside its pixel data: the header, a colour profile, texts.
constexpr qint64 PngAllowanceBytes = 64 * 1024;

// Compressed pixels take no more room than the raw ones, but libpng inflates all the pixel
// data a file holds however few pixels it declares: a 1 x 1 picture can make it inflate
// gigabytes. A PNG larger than its declared pixels could need is no picture.
bool withinDeclaredSize(QImageReader& reader, const QSize& size)
{
    if (reader.format().toLower() != "png")
        return true;
    // A filter byte and at most eight bytes a pixel (16-bit RGBA) in every row; interlacing
    // repeats the filter byte and a partial byte in each of seven passes; data left
    // uncompressed grows by five bytes in 64 KiB, and every chunk has twelve of its own.
    const qint64 raw = qint64(size.height()) * (1 + qint64(size.width()) * 8);
    const qint64 need = raw + 14 * qint64(size.height()) + raw / 64 + PngAllowanceBytes;
    return reader.device() && reader.device()->size() <= need;
}

QSize boundedSize(QImageReader& reader)
{
    if (!reader.canRead())
        return QSize();
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ReportImageMaxSide || size.height() > ReportImageMaxSide)
        return QSize();
    if (!withinDeclaredSize(reader, size))
        return QSize();
    return size;
}

QImage readBounded(QImageReader& reader)
{
    if (!boundedSize(reader).isValid())
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

} // namespace

QSize reportImageSize(const QByteArray& data, const char* format)
{
    if (data.isEmpty())
        return QSize();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QSize();
    QImageReader reader(&buffer, format);
    return boundedSize(reader);
}

QImage reportImageFromData(const QByteArray& data, const char* format)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    return readBounded(reader);
}

QImage reportImageFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxImageFileBytes)
        return QImage();
    QImageReader reader(&file);
    return readBounded(reader);
}
