#pragma once
// What every measurement on a template match offers: measuring, its type string,
// cloning and its two saved forms.

#include "TSLinesIndecies.h"

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"

#include <QDataStream>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace KVMath {

class KVMATH_EXPORT TSMeasurement
{
public:
    TSMeasurement();
    virtual bool measure(QList<LinePP>& segments, TSLinesIndecies& match) = 0;
    virtual bool isValid() = 0;
    // The registry key of the class.
    virtual QString getType() const = 0;
    // A new heap copy; the caller owns it.
    virtual TSMeasurement* clone() = 0;
    virtual ~TSMeasurement();
    virtual bool save(QMap<QString, QVariant>& map) = 0;
    virtual bool save(QDataStream& stream) = 0;
    virtual bool load(QMap<QString, QVariant>& map) = 0;
    virtual bool load(QDataStream& stream) = 0;

    // Empties the map, sets "measurementType" and adds the measurement's keys. False,
    // with the map left empty, when the measurement's save refuses.
    static bool saveMeasurement(QMap<QString, QVariant>& map, TSMeasurement* m);
    // m becomes a clone of the prototype registered in measurementManager under the
    // map's "measurementType" (null when there is none), loaded from the map. When
    // the load fails m still holds the new measurement: the caller owns it.
    static bool loadMeasurement(QMap<QString, QVariant>& map, TSMeasurement*& m);
    // The type string, then the measurement's own stream form; nothing is written when
    // the measurement's save refuses.
    static bool saveMeasurement(QDataStream& stream, TSMeasurement* m);
    // As the map form; false also for a short or corrupt stream.
    static bool loadMeasurement(QDataStream& stream, TSMeasurement*& m);
};

} // namespace KVMath
