#include "report/ReportImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

constexpr qint64 MaxImageFileBytes = 64 * 1024 * 1024;

QSize boundedSize(QImageReader& reader)
{
    if (!reader.canRead())
        return QSize();
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ReportImageMaxSide || size.height() > ReportImageMaxSide)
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
