#pragma once

#include "TSMeasurement.h"

#include <QMap>
#include <QString>

namespace KVMath {

// Prototype measurements by type string, for loading saved lists. The manager owns
// its prototypes; copies clone them.
class KVMATH_EXPORT TSManagerOfMeasurements
{
public:
    TSManagerOfMeasurements();
    TSManagerOfMeasurements(const TSManagerOfMeasurements& other);
    TSManagerOfMeasurements& operator=(const TSManagerOfMeasurements& other);
    ~TSManagerOfMeasurements();

    // Takes ownership and files the prototype under its getType(); false, with the
    // prototype left to the caller, for null or a type already registered.
    bool registerMeasurement(TSMeasurement* prototype);
    // A new clone of the registered prototype (the caller owns it); null when none is.
    TSMeasurement* getMeasurement(QString type);

    QMap<QString, TSMeasurement*> prototypes;
};

// The process-wide registry that measurement loading clones from. The library
// registers nothing; callers place one prototype per type string they load. Not locked.
extern KVMATH_EXPORT TSManagerOfMeasurements measurementManager;

} // namespace KVMath
