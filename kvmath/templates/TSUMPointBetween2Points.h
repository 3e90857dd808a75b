#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// P + (Q − P)·position, with P the start or end of the from-line and Q that of the
// to-line, as the match uses them. The point reads (0, 0) until the first measure.
class KVMATH_EXPORT TSUMPointBetween2Points : public TSUniformMeasurement
{
public:
    TSUMPointBetween2Points(int measureLineFromIndex = 0, int measureLineToIndex = 1, bool isLFStartPoint = false,
                            bool isLTStartPoint = true, double position = 0.0, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    KVVector2D<double> getPoint();
    double getPosition();
    void getMeasureLinesIndecies(int& from, int& to);
    void getPointsChoice(bool& lf, bool& lt);
    void setMeasureLinesIndecies(int from, int to);
    void setPointsChoice(bool lf, bool lt);
    void setPosition(double position);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureLineFromIndex;
    int measureLineToIndex;
    bool isLFStartPoint;
    bool isLTStartPoint;
    double position;
    KVVector2D<double> point;
    bool valid;
};

} // namespace KVMath
