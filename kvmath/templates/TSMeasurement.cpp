/*
 * Implements the static helpers that pair a measurement's type string with its own data. Loading
 * reads the type first and takes a clone of the matching prototype from measurementManager. Only
 * then does it hand the rest of the map or stream to that clone's load.
 */
#include "TSMeasurement.h"

#include "TSManagerOfMeasurements.h"
#include "TSMeasurementIO.h"

namespace KVMath {

TSMeasurement::TSMeasurement() = default;

TSMeasurement::~TSMeasurement() = default;

bool TSMeasurement::saveMeasurement(QMap<QString, QVariant>& map, TSMeasurement* m)
{
    map.clear();
    if (!m)
        return false;
    // The keys are built in a local map, so the caller's map stays empty when save refuses.
    QMap<QString, QVariant> filled;
    filled.insert(QStringLiteral("measurementType"), m->getType());
    if (!m->save(filled))
        return false;
    map = filled;
    return true;
}

bool TSMeasurement::loadMeasurement(QMap<QString, QVariant>& map, TSMeasurement*& m)
{
    m = nullptr;
    const QString key = QStringLiteral("measurementType");
    if (!map.contains(key))
        return false;
    // A missing or unregistered type leaves m null and returns false.
    m = measurementManager.getMeasurement(map.value(key).toString());
    if (!m)
        return false;
    return m->load(map);
}

bool TSMeasurement::saveMeasurement(QDataStream& stream, TSMeasurement* m)
{
    if (!m)
        return false;
    // writeWhole stages both the type and the data, so nothing reaches the stream if either write
    // fails.
    return detail::writeWhole(stream, [m](QDataStream& out) {
        return detail::writeString(out, m->getType()) && m->save(out);
    });
}

bool TSMeasurement::loadMeasurement(QDataStream& stream, TSMeasurement*& m)
{
    m = nullptr;
    QString type;
    // This also fails at once on a stream that is already in an error state.
    if (!detail::readString(stream, type))
        return false;
    m = measurementManager.getMeasurement(type);
    if (!m)
        return false;
    return m->load(stream);
}

} // namespace KVMath
