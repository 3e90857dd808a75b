#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The angle in [0, π] between the directions of two template lines as the match
// uses them, and the sense of the turn from the first to the second. The angle
// result's vertex is the lines' intersection (non-finite for parallel lines).
class KVMATH_EXPORT TSUMRotationAngle : public TSUniformMeasurement
{
public:
    // Saved as a 32-bit value.
    enum Direction : qint32
    {
        NotMeasured = 0,
        Positive = 1, // from × to > 0: the to-line turns from +x towards +y
        Negative = 2  // from × to <= 0
    };

    TSUMRotationAngle(int measureLineFromIndex = 0, int measureLineToIndex = 1, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    double getAngle();
    Direction getDirection();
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
    Direction turnDirection;
    bool valid;
};

} // namespace KVMath
