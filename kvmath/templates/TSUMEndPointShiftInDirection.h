#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The signed distance by which an end point Q of the to-line lies beyond an end point
// P of the from-line, along the reference line's direction turned by directionAngle
// (radians, positive from +x towards +y).
class KVMATH_EXPORT TSUMEndPointShiftInDirection : public TSUniformMeasurement
{
public:
    TSUMEndPointShiftInDirection(int measureLineFromIndex = 0, int measureLineToIndex = 1,
                                 bool isLFStartPoint = false, bool isLTStartPoint = true,
                                 int measureLineReferenceIndex = 0, bool isLineReferenceReversed = false,
                                 double directionAngle = 0.0, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    double getShift();
    double getDirectionAngle();
    bool getLineReferenceReversed();
    void getMeasureLinesIndecies(int& from, int& to, int& reference);
    void getPointsChoice(bool& lf, bool& lt);
    void setMeasureLinesIndecies(int from, int to, int reference);
    void setPointsChoice(bool lf, bool lt);
    void setLineReferenceReversed(bool reversed);
    void setDirectionAngle(double angle);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureLineFromIndex;
    int measureLineToIndex;
    bool isLFStartPoint;
    bool isLTStartPoint;
    int measureLineReferenceIndex;
    bool isLineReferenceReversed;
    double directionAngle;
    double shift;
    bool valid;
};

} // namespace KVMath
