#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>

// Images reach a report from template attributes and from files that anyone may replace:
// their declared size is checked before any pixel memory is allocated, and a PNG whose data
// is larger than its declared pixels could need is refused before it is inflated.
constexpr int ReportImageMaxSide = 10000;

// A picture read from a file while a report renders (the program's plot images) may have at
// most this many pixels. A whole A4 sheet at the PDF's 600 dpi has 35 megapixels, so a larger
// picture shows nothing more on paper; 64 megapixels leave room for larger paper and decode to
// at most 256 MB.
constexpr qint64 ReportFilePicturePixelLimit = 64 * 1000 * 1000;
// All the pictures one render reads from files, each counted once, hold at most this many
// pixels (400 MB decoded), as much as a template's embedded pictures may.
constexpr qint64 ReportRenderPixelBudget = 100 * 1000 * 1000;

// The size an image declares in its header, read without decoding it; invalid when the data
// is no readable image of a bounded size.
QSize reportImageSize(const QByteArray& data, const char* format = nullptr);

// A null image when the data is no readable image of a bounded size.
QImage reportImageFromData(const QByteArray& data, const char* format = nullptr);

// The picture in the file; a null image when there is none to show, and then reason, when
// given, says why, beginning with the path (as in "<path> is no regular file"). A path that
// names no regular file (a pipe, a device) is refused before anything is read, and a picture
// of more than ReportFilePicturePixelLimit pixels before it is decoded. While a
// ReportRenderPictures lives on the calling thread, the picture comes from it: decoded at most
// once, and refused past the render's budget; a picture that would use up exactly what is left
// of it is decoded. A refusal other than a missing file is logged with its reason, once per
// render. Decoding asks the render's still-working question at every read of the file and
// stops, with a null image, once it says no; such a picture is neither logged nor kept.
QImage reportImageFromFile(const QString& path, QString* reason = nullptr);

// The pictures that one render reads from files, each decoded once however many records show
// it, and together held to ReportRenderPixelBudget. Every record shows the same decoded image,
// which the PDF then holds once. The report engine makes one for each render; it answers
// reportImageFromFile on its thread while it lives.
class ReportRenderPictures
{
public:
    ReportRenderPictures();
    ~ReportRenderPictures();
    ReportRenderPictures(const ReportRenderPictures&) = delete;
    ReportRenderPictures& operator=(const ReportRenderPictures&) = delete;

    // Asked before every read while a picture is decoded, which may take seconds for a large
    // one; false stops the decoding. Unset, decoding is not asked.
    using StillWorking = std::function<bool()>;
    void setStillWorking(StillWorking ask) { m_stillWorking = std::move(ask); }

private:
    friend QImage reportImageFromFile(const QString& path, QString* reason);

    struct Picture
    {
        QImage image;
        QString reason; // why image is null
    };
    QHash<QString, Picture> m_pictures; // by absolute path
    qint64 m_pixelsLeft = ReportRenderPixelBudget;
    StillWorking m_stillWorking;
    ReportRenderPictures* m_previous = nullptr;
};
