#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The intersection of the lines through two template lines' segments; parallel
// segments give non-finite coordinates with the measurement still valid.
class KVMATH_EXPORT TSUMLinesIntersection : public TSUniformMeasurement
{
public:
    TSUMLinesIntersection(int measureFirstLineIndex = 0, int measureSecondLineIndex = 1,
                          QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    KVVector2D<double> getIntersectionPoint();
    void getMeasureLinesIndex(int& first, int& second);
    void setMeasureLinesIndex(int first, int second);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureFirstLineIndex;
    int measureSecondLineIndex;
    KVVector2D<double> intersectionPoint;
    bool valid;
};

} // namespace KVMath
