#pragma once

#include "TSUniformMeasurement.h"

namespace KVMath {

// The length of one template line's segment; one line result in the segment's
// stored order. The constructor logs its name under "kvmath.templates.measurements".
class KVMATH_EXPORT TSUMLength : public TSUniformMeasurement
{
public:
    TSUMLength(int measureLineIndex = 0, QString const& name = QString(""));

    bool measure(QList<LinePP>& segments, TSLinesIndecies& match) override;
    bool isValid() override;
    QString getType() const override;
    TSMeasurement* clone() override;

    double getLength();
    void getMeasureLineIndex(int& line);
    void setMeasureLineIndex(int line);

protected:
    bool saveConcreteUniform(QMap<QString, QVariant>& map) override;
    bool saveConcreteUniform(QDataStream& stream) override;
    bool loadConcreteUniform(QMap<QString, QVariant>& map) override;
    bool loadConcreteUniform(QDataStream& stream) override;

    int measureLineIndex;
    double length;
    bool valid;
};

} // namespace KVMath
