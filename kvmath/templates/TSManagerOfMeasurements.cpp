/*
 * Keeps one owned prototype measurement per type string and hands out clones of it. Copying a
 * manager clones every prototype, and destruction deletes them.
 */
#include "TSManagerOfMeasurements.h"

namespace KVMath {

TSManagerOfMeasurements measurementManager;

TSManagerOfMeasurements::TSManagerOfMeasurements() = default;

TSManagerOfMeasurements::TSManagerOfMeasurements(const TSManagerOfMeasurements& other)
{
    *this = other;
}

TSManagerOfMeasurements& TSManagerOfMeasurements::operator=(const TSManagerOfMeasurements& other)
{
    // Without this guard, deleting the target's prototypes first would destroy the source's
    // prototypes during a self-assignment.
    if (this == &other)
        return *this;
    qDeleteAll(prototypes);
    prototypes.clear();
    // A null prototype entry is copied as null rather than cloned.
    for (auto it = other.prototypes.cbegin(); it != other.prototypes.cend(); ++it)
        prototypes.insert(it.key(), it.value() ? it.value()->clone() : nullptr);
    return *this;
}

TSManagerOfMeasurements::~TSManagerOfMeasurements()
{
    qDeleteAll(prototypes);
    prototypes.clear();
}

bool TSManagerOfMeasurements::registerMeasurement(TSMeasurement* prototype)
{
    if (!prototype)
        return false;
    const QString type = prototype->getType();
    // A duplicate type keeps the existing entry, and the rejected prototype stays with the caller.
    if (prototypes.contains(type))
        return false;
    prototypes.insert(type, prototype);
    return true;
}

TSMeasurement* TSManagerOfMeasurements::getMeasurement(QString type)
{
    // An unknown type yields null without adding an entry to the map.
    TSMeasurement* prototype = prototypes.value(type, nullptr);
    return prototype ? prototype->clone() : nullptr;
}

} // namespace KVMath
