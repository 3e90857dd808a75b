#pragma once

#include "TSMeasurement.h"

#include <QPair>

namespace KVMath {

// An owning list of measurements that run together on one match. Callers append
// heap measurements to `measurements`; the list then owns them.
class KVMATH_EXPORT TSMeasurementList
{
public:
    TSMeasurementList();
    // The target's own members are deleted, then clones of the source's appended.
    TSMeasurementList(const TSMeasurementList& other);
    TSMeasurementList& operator=(const TSMeasurementList& other);
    ~TSMeasurementList();

    // The list keeps ownership.
    QList<TSMeasurement*> getAllMeasurements();
    // The slots of every uniform measurement, in list order; borrowed pointers.
    QList<QPair<QString*, bool*>> getUniformResultsInfo();
    void removeAllMeasurements();

    // A variant list of one map per measurement; false leaves v cleared.
    bool save(QVariant& v);
    // Replaces the members; a failure keeps the members loaded before it.
    bool load(QVariant& v);
    // Raw int32 count, then each measurement's type string and stream form. Nothing is
    // written when a measurement's save refuses.
    bool save(QDataStream& stream);
    // As the variant form; false also for a short or corrupt stream, a negative count
    // or one the remaining bytes cannot hold. A count of 0 loads an empty list.
    bool load(QDataStream& stream);

    QList<TSMeasurement*> measurements; // owned
};

// Measures every member on the match, also after a failure; true when all succeeded.
KVMATH_EXPORT bool evalLinesSet(QList<LinePP>& segments, TSLinesIndecies& match, TSMeasurementList& list);

} // namespace KVMath
