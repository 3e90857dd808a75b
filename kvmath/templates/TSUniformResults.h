#pragma once
// Named points, lines and angles: the one form in which measurements report results.

#include "core/KVMathGlobal.h"
#include "core/KVVector2D.h"

#include <QList>
#include <QString>

namespace KVMath {

// A value or coordinate that has not been measured; every test compares with it exactly.
constexpr double TSUM_UNSET = -1e100;

// A result's name is borrowed from the slot of the measurement that produced it; it
// stays valid while that measurement lives and keeps its slots.
struct KVMATH_EXPORT TSUniformResultPoint
{
    TSUniformResultPoint();
    TSUniformResultPoint(const KVVector2D<double>& point, QString* name);

    KVVector2D<double> point;
    QString* name; // borrowed
};

struct KVMATH_EXPORT TSUniformResultLine
{
    TSUniformResultLine();
    TSUniformResultLine(const KVVector2D<double>& p1, const KVVector2D<double>& p2, double value, QString* name);

    KVVector2D<double> p1;
    KVVector2D<double> p2;
    double value; // the length or shift the line shows
    QString* name; // borrowed
};

struct KVMATH_EXPORT TSUniformResultAngle
{
    TSUniformResultAngle();
    TSUniformResultAngle(const KVVector2D<double>& p1, const KVVector2D<double>& p2, const KVVector2D<double>& p3,
                         double value, QString* name);

    KVVector2D<double> p1; // the vertex
    KVVector2D<double> p2; // on the first arm
    KVVector2D<double> p3; // on the second arm
    double value;          // radians
    QString* name;         // borrowed
};

class KVMATH_EXPORT TSUniformResults
{
public:
    TSUniformResults();
    TSUniformResults(const TSUniformResults& other);
    TSUniformResults(TSUniformResults&& other) noexcept;
    TSUniformResults& operator=(const TSUniformResults& other);
    TSUniformResults& operator=(TSUniformResults&& other) noexcept;
    ~TSUniformResults();

    void clear();

    QList<TSUniformResultPoint> resultPoints;
    QList<TSUniformResultLine> resultLines;
    QList<TSUniformResultAngle> resultAngles;
};

} // namespace KVMath
