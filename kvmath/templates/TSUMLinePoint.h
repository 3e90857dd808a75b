/*
 * Declares the line-point measurement: the line index and position are its settings, while point
 * and valid hold the outcome of the last measure.
 */
#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The point start + (end − start)·position of one template line as the match uses it.
class KVMATH_EXPORT TSUMLinePoint : public TSUniformMeasurement
{
public:
    TSUMLinePoint(int measureLineIndex = 0, double position = 0.0, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    KVVector2D<double> getPoint();
    double getPosition();
    void setMeasureLineIndex(int line);
    void setPosition(double position);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureLineIndex;
    // This is the fraction along the line: 0 gives its start, 1 its end and 0.5 the midpoint.
    double position;
    KVVector2D<double> point;
    // False until a measure succeeds, and reset at the start of every measure.
    bool valid;
};

} // namespace KVMath
