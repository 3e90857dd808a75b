#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The direction of one template line, as the match uses it, against +x, in (−π, π].
class KVMATH_EXPORT TSUMInclinationAngle : public TSUniformMeasurement
{
public:
    TSUMInclinationAngle(int measureLineIndex = 0, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    double getAngle();
    void getMeasureLineIndex(int& line);
    void setMeasureLineIndex(int line);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureLineIndex;
    double angle;
    bool valid;
};

} // namespace KVMath
