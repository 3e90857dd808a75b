#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Images reach a report from template attributes and from files that anyone may replace:
// their declared size is checked before any pixel memory is allocated, and a PNG whose data
// is larger than its declared pixels could need is refused before it is inflated.
constexpr int ReportImageMaxSide = 10000;

// The size an image declares in its header, read without decoding it; invalid when the data
// is no readable image of a bounded size.
QSize reportImageSize(const QByteArray& data, const char* format = nullptr);

// A null image when the data is no readable image of a bounded size.
QImage reportImageFromData(const QByteArray& data, const char* format = nullptr);
QImage reportImageFromFile(const QString& path);
