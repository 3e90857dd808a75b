/*
 * Manages an owned list of measurements. Copying clones each member, and the destructor and both
 * loads delete the current members first. Both save forms encode each member through
 * TSMeasurement's static helpers, so loading can find each class by its type string. evalLinesSet
 * runs every member on one match.
 */
#include "TSMeasurementList.h"

#include "TSMeasurementIO.h"
#include "TSUniformMeasurement.h"

namespace KVMath {

TSMeasurementList::TSMeasurementList() = default;

TSMeasurementList::TSMeasurementList(const TSMeasurementList& other)
{
    *this = other;
}

TSMeasurementList& TSMeasurementList::operator=(const TSMeasurementList& other)
{
    // Removing our members first would delete the source of a self-assignment.
    if (this == &other)
        return *this;
    removeAllMeasurements();
    // Null members are copied as null.
    for (TSMeasurement* m : other.measurements)
        measurements.append(m ? m->clone() : nullptr);
    return *this;
}

TSMeasurementList::~TSMeasurementList()
{
    removeAllMeasurements();
}

QList<TSMeasurement*> TSMeasurementList::getAllMeasurements()
{
    // The returned list is a copy of the pointers, and the members stay owned by this list.
    return measurements;
}

QList<QPair<QString*, bool*>> TSMeasurementList::getUniformResultsInfo()
{
    QList<QPair<QString*, bool*>> all;
    for (TSMeasurement* m : qAsConst(measurements)) {
        // Only members that are TSUniformMeasurement contribute slots; all other members are
        // skipped.
        if (auto* uniform = dynamic_cast<TSUniformMeasurement*>(m))
            all.append(uniform->getUniformResultsInfoAll());
    }
    return all;
}

void TSMeasurementList::removeAllMeasurements()
{
    qDeleteAll(measurements);
    measurements.clear();
}

bool TSMeasurementList::save(QVariant& v)
{
    // v is cleared first, so a refusal part way leaves it empty rather than holding a partial
    // list.
    v.clear();
    QVariantList list;
    for (TSMeasurement* m : qAsConst(measurements)) {
        QMap<QString, QVariant> map;
        if (!TSMeasurement::saveMeasurement(map, m))
            return false;
        list.append(map);
    }
    v = list;
    return true;
}

bool TSMeasurementList::load(QVariant& v)
{
    removeAllMeasurements();
    // A variant that is not a list fails and leaves the list empty.
    if (v.userType() != QMetaType::QVariantList)
        return false;
    const QVariantList list = v.toList();
    for (const QVariant& entry : list) {
        // An entry that is not a map converts to an empty map, which loadMeasurement rejects
        // because it has no type.
        QMap<QString, QVariant> map = entry.toMap();
        TSMeasurement* m = nullptr;
        if (!TSMeasurement::loadMeasurement(map, m)) {
            // A failed load can still leave a new measurement in m. It is deleted here rather than
            // appended.
            delete m;
            return false;
        }
        measurements.append(m);
    }
    return true;
}

bool TSMeasurementList::save(QDataStream& stream)
{
    return detail::writeWhole(stream, [this](QDataStream& out) {
        // The count is written as 4 little-endian bytes, whatever the stream's byte order.
        if (!detail::writeRawInt32(out, measurements.size()))
            return false;
        for (TSMeasurement* m : qAsConst(measurements)) {
            if (!TSMeasurement::saveMeasurement(out, m))
                return false;
        }
        return true;
    });
}

bool TSMeasurementList::load(QDataStream& stream)
{
    removeAllMeasurements();
    qint32 count = 0;
    if (!detail::readRawInt32(stream, count))
        return false;
    // A count of 1000 with only 100 bytes left fails here, before any measurement is made.
    if (!detail::countFits(stream, count))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        TSMeasurement* m = nullptr;
        if (!TSMeasurement::loadMeasurement(stream, m)) {
            delete m;
            return false;
        }
        measurements.append(m);
    }
    return true;
}

bool evalLinesSet(QList<LinePP>& segments, TSLinesIndecies& match, TSMeasurementList& list)
{
    // An empty list leaves this true.
    bool all = true;
    for (TSMeasurement* m : qAsConst(list.measurements)) {
        // A null member cannot measure: it counts as a failure.
        if (!m || !m->measure(segments, match))
            all = false;
    }
    return all;
}

} // namespace KVMath
