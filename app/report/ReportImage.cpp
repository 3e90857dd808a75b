#include "report/ReportImage.h"

#include "report/ReportLog.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxImageFileBytes = 64 * 1024 * 1024;
// What a PNG may hold beside its pixel data: the header, a colour profile, texts.
constexpr qint64 PngAllowanceBytes = 64 * 1024;

thread_local ReportRenderPictures* currentPictures = nullptr;

// Hands a file's bytes to a decoder, asking before every read whether to go on. Decoders read
// as they decode (libpng a few kilobytes of pixel data at a time), so a decoding of seconds is
// asked all along, and once told to stop it fails at its next read and frees what it holds.
// Reads are passed on whole: a short read would look like the end of the file.
class AskingDevice : public QIODevice
{
public:
    AskingDevice(QIODevice* source, const ReportRenderPictures::StillWorking& ask)
        : m_source(source)
        , m_ask(ask)
    {
        setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool stopped() const { return m_stopped; }

    bool isSequential() const override { return m_source->isSequential(); }
    qint64 size() const override { return m_source->size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_source->seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_stopped || !m_ask()) {
            m_stopped = true;
            setErrorString(QStringLiteral("the report was stopped"));
            return -1;
        }
        return m_source->read(data, maxSize);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* m_source;
    const ReportRenderPictures::StillWorking& m_ask;
    bool m_stopped = false;
};

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
}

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

// The GIF reader names the size of the first frame when the logical screen is far larger,
// but the decoder paints that frame on a canvas of the logical screen's size: 35 bytes that
// declare a screen of 10000 x 10000 pixels around a 1 x 1 frame decode to 400 MB. The canvas
// is the larger of both.
QSize gifCanvas(QImageReader& reader, const QSize& size)
{
    if (reader.format().toLower() != "gif" || !reader.device())
        return size;
    const QByteArray header = reader.device()->peek(10);
    if (header.size() < 10)
        return size;
    const auto word = [&header](int at) { return int(quint8(header.at(at))) | int(quint8(header.at(at + 1))) << 8; };
    return QSize(std::max(size.width(), word(6)), std::max(size.height(), word(8)));
}

// The size the decoder makes the picture, read without decoding it; invalid, with the reason
// (said of the picture, as in "is no picture of a known kind"), when it cannot be told or is
// beyond bounds.
QSize boundedSize(QImageReader& reader, QString* reason)
{
    if (!reader.canRead()) {
        *reason = QStringLiteral("is no picture of a known kind");
        return QSize();
    }
    const QSize size = gifCanvas(reader, reader.size());
    if (!size.isValid()) {
        *reason = QStringLiteral("does not tell its size");
        return QSize();
    }
    if (size.width() > ReportImageMaxSide || size.height() > ReportImageMaxSide) {
        *reason = QStringLiteral("is a picture of %1, larger than %2 pixels a side")
                      .arg(sizeText(size))
                      .arg(ReportImageMaxSide);
        return QSize();
    }
    if (!withinDeclaredSize(reader, size)) {
        *reason = QStringLiteral("holds more data than its %1 can need").arg(sizeText(size));
        return QSize();
    }
    return size;
}

QImage readBounded(QImageReader& reader, QString* reason)
{
    if (!boundedSize(reader, reason).isValid())
        return QImage();
    QImage image;
    if (!reader.read(&image)) {
        *reason = QStringLiteral("cannot be decoded: %1").arg(reader.errorString());
        return QImage();
    }
    return image;
}

// Opens path for reading when it is a regular file. A pipe would wait for a writer for ever
// and a device never ends: they are refused without being opened, and, should the file be
// replaced by one meanwhile, opened without waiting and refused before anything is read.
bool openRegularFile(const QString& path, QFile* file, QString* reason, bool* missing)
{
    const QFileInfo info(path);
    *missing = !info.exists();
    if (*missing) {
        *reason = QStringLiteral("does not exist");
        return false;
    }
    if (!info.isFile()) {
        *reason = QStringLiteral("is no regular file");
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("is no regular file");
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = QStringLiteral("cannot be opened: %1").arg(file->errorString());
        return false;
    }
    return true;
}

// The picture in the file, when it has no more than pixelsLeft pixels; a null image with the
// reason otherwise. Missing is true when there is no file at all. With ask, every read asks it
// first, and stopped tells whether it stopped the reading.
QImage readFile(const QString& path, qint64 pixelsLeft, const ReportRenderPictures::StillWorking& ask,
                QString* reason, bool* missing, bool* stopped)
{
    QFile file;
    if (!openRegularFile(path, &file, reason, missing))
        return QImage();
    if (file.size() > MaxImageFileBytes) {
        *reason = QStringLiteral("is larger than %1 MiB").arg(MaxImageFileBytes >> 20);
        return QImage();
    }
    AskingDevice asking(&file, ask);
    const auto done = qScopeGuard([&] { *stopped = asking.stopped(); });
    QImageReader reader(ask ? static_cast<QIODevice*>(&asking) : &file);
    const QSize size = boundedSize(reader, reason);
    if (!size.isValid())
        return QImage();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > ReportFilePicturePixelLimit) {
        *reason = QStringLiteral("is a picture of %1, more than the %2 megapixels that one picture may have")
                      .arg(sizeText(size))
                      .arg(ReportFilePicturePixelLimit / 1000000);
        return QImage();
    }
    if (pixels > pixelsLeft) {
        *reason = QStringLiteral("is a picture of %1, more than is left of the %2 megapixels that the "
                                 "pictures of one report may have")
                      .arg(sizeText(size))
                      .arg(ReportRenderPixelBudget / 1000000);
        return QImage();
    }
    return readBounded(reader, reason);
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
    QString reason;
    return boundedSize(reader, &reason);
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
    QString reason;
    return readBounded(reader, &reason);
}

QImage reportImageFromFile(const QString& path, QString* reason)
{
    ReportRenderPictures* pictures = currentPictures;
    const QString key = QFileInfo(path).absoluteFilePath();
    if (pictures) {
        const auto known = pictures->m_pictures.constFind(key);
        if (known != pictures->m_pictures.constEnd()) {
            if (reason)
                *reason = known->reason;
            return known->image;
        }
    }

    QString why;
    bool missing = false;
    bool stopped = false;
    const qint64 pixelsLeft = pictures ? pictures->m_pixelsLeft : ReportFilePicturePixelLimit;
    static const ReportRenderPictures::StillWorking unasked;
    const ReportRenderPictures::StillWorking& ask = pictures ? pictures->m_stillWorking : unasked;
    const QImage image = readFile(path, pixelsLeft, ask, &why, &missing, &stopped);
    if (stopped) {
        // The render stops too: there is nothing to tell, and the next one reads the file afresh.
        if (reason)
            *reason = path + QStringLiteral(" is not decoded: the report was stopped");
        return QImage();
    }
    if (image.isNull()) {
        why = path + QLatin1Char(' ') + why;
        if (!missing)
            qCWarning(lcReport).noquote() << QStringLiteral("a picture is left out: %1").arg(why);
    }
    if (pictures) {
        pictures->m_pixelsLeft -= qint64(image.width()) * image.height();
        pictures->m_pictures.insert(key, {image, why});
    }
    if (reason)
        *reason = why;
    return image;
}

ReportRenderPictures::ReportRenderPictures()
    : m_previous(currentPictures)
{
    currentPictures = this;
}

ReportRenderPictures::~ReportRenderPictures()
{
    currentPictures = m_previous;
}
