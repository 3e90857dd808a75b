#pragma once

// Helpers shared by the plot widget's tests.

#include "MyPlot.h"

#include <QtTest>

#include <cmath>
#include <initializer_list>

inline KVMath::KVProfile plotProfileOf(std::initializer_list<KVMath::KVPointXY> points)
{
    KVMath::KVProfile profile;
    for (const KVMath::KVPointXY& point : points)
        profile += point;
    return profile;
}

// The items of one kind that are shown.
template <typename Item>
QList<Item*> shownItems(QCustomPlot& plot)
{
    QList<Item*> shown;
    for (int i = 0; i < plot.itemCount(); ++i) {
        auto* item = qobject_cast<Item*>(plot.item(i));
        if (item && item->visible())
            shown << item;
    }
    return shown;
}

// The shown line from start to end, or null.
inline QCPItemLine* shownLine(QCustomPlot& plot, QPointF start, QPointF end)
{
    for (QCPItemLine* line : shownItems<QCPItemLine>(plot)) {
        if (line->start->coords() == start && line->end->coords() == end)
            return line;
    }
    return nullptr;
}

inline QCPColorMap* colorMapOf(QCustomPlot& plot)
{
    for (int i = 0; i < plot.plottableCount(); ++i) {
        if (auto* map = qobject_cast<QCPColorMap*>(plot.plottable(i)))
            return map;
    }
    return nullptr;
}

// Keys and values of a graph, in the graph's (key-sorted) order.
inline QVector<QPointF> graphPoints(QCPGraph* graph)
{
    QVector<QPointF> points;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points << QPointF(it->key, it->value);
    return points;
}

// Mouse positions go through whole pixels, so coordinates agree to rounding.
inline bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

inline bool rangeIs(const QCPRange& range, double lower, double upper)
{
    return near(range.lower, lower) && near(range.upper, upper);
}

#define QVERIFY_RANGE(range, lo, hi)                                                                                   \
    QVERIFY2(rangeIs((range), (lo), (hi)), qPrintable(QString("range %1..%2, expected %3..%4")                       \
                                                          .arg((range).lower, 0, 'g', 17)                              \
                                                          .arg((range).upper, 0, 'g', 17)                              \
                                                          .arg(lo)                                                     \
                                                          .arg(hi)))
