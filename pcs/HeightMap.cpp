#include "HeightMap.h"

#include "HeightColor.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace PCS {
namespace detail {

namespace {

// About a gigabyte of pixels: beyond it a step or a bound is surely wrong.
constexpr double maxPixels = double(1 << 28);

constexpr int scaleHeight = 264;

// One side of the image: the extent + 1 rounded in float (halves away from
// zero), times the pixels per unit in double, truncated. 0 when not usable.
int sideLength(float lo, float hi, double pixelsPerUnit)
{
    const double side = double(std::round(hi - lo + 1.0f)) * pixelsPerUnit;
    if (!std::isfinite(side) || side < 1.0 || side > maxPixels)
        return 0;
    return int(side);
}

// The cell value of a height: its place between minZ and zHigh in 1536 steps,
// truncated, keeping the low 16 bits (fmod is exact for every double, so huge
// values wrap as the integer would). 0 for NaN or an infinite quotient.
quint16 cellValue(float z, float minZ, float zHigh)
{
    const double q = ((double(z) - double(minZ)) * 1536.0) / (double(zHigh) - double(minZ));
    if (!std::isfinite(q))
        return 0;
    double low = std::fmod(std::trunc(q), 65536.0);
    if (low < 0.0)
        low += 65536.0;
    return quint16(low);
}

// Cell index of one coordinate: rounded (halves away from zero), -1 outside
// 0 ... size - 1 or for NaN.
int cellIndex(float c, float lo, double pixelsPerUnit, int size)
{
    const double v = std::round(double(c - lo) * pixelsPerUnit);
    return (v >= 0.0 && v <= double(size - 1)) ? int(v) : -1;
}

void drawScaleBox(QImage& image, const unsigned int* table, bool withLabels)
{
    const int w = image.width();
    const int h = image.height();
    const int boxWidth = withLabels ? 64 : 32;
    const unsigned int frame = QColor(QStringLiteral("lightGrey")).rgb();
    // Mirrored: c = 0 is the rightmost column, r = 0 the bottom row.
    for (int r = 0; r < scaleHeight && r < h; ++r) {
        auto* line = reinterpret_cast<unsigned int*>(image.scanLine(h - 1 - r));
        for (int c = 0; c < boxWidth && c < w; ++c) {
            unsigned int colour;
            if (c >= 4 && c <= 28 && r >= 4 && r <= 260)
                colour = heatmapEntry(table, unsigned(6 * r));
            else if (c == 0 || c == boxWidth - 1 || r == 0 || r == scaleHeight - 1)
                colour = frame;
            else
                colour = 2; // near-black fill
            line[w - 1 - c] = colour;
        }
    }
}

void drawScaleLabels(QImage& image, float minZ, float zHigh)
{
    // Fonts need a GUI application; without one the numbers are left out.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const int w = image.width();
    const int h = image.height();
    QPainter painter(&image);
    painter.setPen(QColor(Qt::lightGray));
    painter.setFont(QFont(QStringLiteral("Terminal"), 8, QFont::Normal, false));
    for (int k = 0; k < 15; ++k) {
        // The strip runs from minZ to zHigh: its numbers do too.
        const double value = double(minZ) + double(k) * (double(zHigh) - double(minZ)) / 14.0;
        const int y = h - 4 + 10 / (15 - k) - (256 * k) / 14;
        painter.drawText(QPoint(w - 60, y), QString::number(value, 'f', 1));
    }
}

} // namespace

HeightMapSize heightMapSize(const PointCloud::Limits& limits, double pixelsPerUnit)
{
    const int w = sideLength(limits.minX, limits.maxX, pixelsPerUnit);
    const int h = sideLength(limits.minY, limits.maxY, pixelsPerUnit);
    if (w == 0 || h == 0 || double(w) * double(h) > maxPixels)
        return {};
    return { w, h };
}

bool renderHeightMap(const QList<const Vector3D*>& points, const PointCloud::Limits& limits,
                     double pixelsPerUnit, const QString& path, float zTop, bool drawScale, bool drawLabels)
{
    const HeightMapSize size = heightMapSize(limits, pixelsPerUnit);
    if (size.width == 0)
        return false;
    const int w = size.width;
    const int h = size.height;
    const float zHigh = zTop != 0.0f ? zTop : limits.maxZ;

    // 0 marks an empty cell, even where a point's value was 0.
    std::vector<quint16> cells(std::size_t(w) * std::size_t(h), 0);
    for (const Vector3D* p : points) {
        const int c = cellIndex(p->x, limits.minX, pixelsPerUnit, w);
        const int r = cellIndex(p->y, limits.minY, pixelsPerUnit, h);
        if (c < 0 || r < 0)
            continue;
        const int v = cellValue(p->z, limits.minZ, zHigh);
        quint16& cell = cells[std::size_t(r) * std::size_t(w) + std::size_t(c)];
        cell = quint16(cell != 0 ? (v + cell) / 2 : v);
    }

    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const unsigned int* table = heatmap();
    for (int r = 0; r < h; ++r) {
        auto* line = reinterpret_cast<unsigned int*>(image.scanLine(r));
        const quint16* row = cells.data() + std::size_t(r) * std::size_t(w);
        for (int c = 0; c < w; ++c)
            line[c] = heatmapEntry(table, row[c]);
    }
    std::vector<quint16>().swap(cells);

    if (drawScale) {
        drawScaleBox(image, table, drawLabels);
        if (drawLabels)
            drawScaleLabels(image, limits.minZ, zHigh);
    }
    return image.save(path);
}

} // namespace detail
} // namespace PCS
