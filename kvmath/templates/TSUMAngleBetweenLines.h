#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The angle swept in the positive sense from the direction back along the from-line
// to the direction of the to-line, in [0, 2π] (π in single precision).
class KVMATH_EXPORT TSUMAngleBetweenLines : public TSUniformMeasurement
{
public:
    TSUMAngleBetweenLines(int measureLineFromIndex = 0, int measureLineToIndex = 1, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    double getAngle();
    void getMeasureLinesIndecies(int& from, int& to);
    void setMeasureLinesIndecies(int from, int to);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureLineFromIndex;
    int measureLineToIndex;
    double angle;
    bool valid;
};

} // namespace KVMath
