#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// Over all segments (the match is not used): the end point reaching farthest along
// `direction` (the earliest of equal ones), the other end of its segment, and that
// segment's inclination in its stored direction. An unset direction fails.
class KVMATH_EXPORT TSUMFarLineInDirection : public TSUniformMeasurement
{
public:
    TSUMFarLineInDirection(KVVector2D<double> direction = KVVector2D<double>(-1e100, -1e100),
                           QString const& farPointName = QString(""), QString const& nearPointName = QString(""),
                           QString const& angleName = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    KVVector2D<double> getFarPoint();
    KVVector2D<double> getNearPoint();

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    KVVector2D<double> direction;
    KVVector2D<double> farPoint;
    KVVector2D<double> nearPoint;
    bool valid;
};

} // namespace KVMath
