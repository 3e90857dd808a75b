#include "TSUniformMeasurement.h"

#include "TSMeasurementIO.h"

namespace KVMath {

namespace {

using Slots = QList<QPair<QString*, bool*>>;

// The name of the same slot in `to`, or the name itself when it is no slot of `from`.
QString* renamed(QString* name, const Slots& from, const Slots& to)
{
    for (int k = 0; k < from.size(); ++k) {
        if (from[k].first == name)
            return k < to.size() ? to[k].first : name;
    }
    return name;
}

QVariantList slotsToVariant(const Slots& list)
{
    QVariantList out;
    for (const auto& slot : list) {
        QMap<QString, QVariant> map;
        map.insert(QStringLiteral("name"), *slot.first);
        map.insert(QStringLiteral("isActive"), *slot.second);
        out.append(map);
    }
    return out;
}

bool slotsFromVariant(const QMap<QString, QVariant>& map, const QString& key, Slots& list)
{
    if (!map.contains(key))
        return false;
    const QVariantList entries = map.value(key).toList();
    for (const QVariant& entry : entries) {
        const QMap<QString, QVariant> slot = entry.toMap();
        if (!slot.contains(QStringLiteral("name")) || !slot.contains(QStringLiteral("isActive")))
            return false;
        list.append(qMakePair(new QString(slot.value(QStringLiteral("name")).toString()),
                              new bool(slot.value(QStringLiteral("isActive")).toBool())));
    }
    return true;
}

bool slotsToStream(QDataStream& stream, const Slots& list)
{
    if (!detail::writeRawInt32(stream, list.size()))
        return false;
    for (const auto& slot : list) {
        if (!detail::writeString(stream, *slot.first))
            return false;
    }
    return true;
}

bool slotsFromStream(QDataStream& stream, Slots& list)
{
    qint32 count = 0;
    if (!detail::readRawInt32(stream, count) || !detail::countFits(stream, count))
        return false;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        if (!detail::readString(stream, name))
            return false;
        list.append(qMakePair(new QString(name), new bool(true)));
    }
    return true;
}

} // namespace

TSUniformMeasurement::TSUniformMeasurement() = default;

TSUniformMeasurement::TSUniformMeasurement(const TSUniformMeasurement& other)
    : TSMeasurement(), results(other.results), resultsInfos(other.resultsInfos)
{
    adoptResultNames(other.resultsInfos);
}

TSUniformMeasurement& TSUniformMeasurement::operator=(const TSUniformMeasurement& other)
{
    if (this == &other)
        return *this;
    results = other.results;
    resultsInfos = other.resultsInfos;
    adoptResultNames(other.resultsInfos);
    return *this;
}

TSUniformMeasurement::~TSUniformMeasurement()
{
    resultsInfos.clear();
    results.clear();
}

void TSUniformMeasurement::adoptResultNames(const TSUniformResultsInfos& source)
{
    for (TSUniformResultPoint& r : results.resultPoints)
        r.name = renamed(r.name, source.pointsInfos, resultsInfos.pointsInfos);
    for (TSUniformResultLine& r : results.resultLines)
        r.name = renamed(r.name, source.linesInfos, resultsInfos.linesInfos);
    for (TSUniformResultAngle& r : results.resultAngles)
        r.name = renamed(r.name, source.anglesInfos, resultsInfos.anglesInfos);
}

bool TSUniformMeasurement::save(QMap<QString, QVariant>& map)
{
    map.insert(QStringLiteral("pointsInfos"), slotsToVariant(resultsInfos.pointsInfos));
    map.insert(QStringLiteral("linesInfos"), slotsToVariant(resultsInfos.linesInfos));
    map.insert(QStringLiteral("anglesInfos"), slotsToVariant(resultsInfos.anglesInfos));
    return saveConcreteUniform(map);
}

bool TSUniformMeasurement::save(QDataStream& stream)
{
    return slotsToStream(stream, resultsInfos.pointsInfos) && slotsToStream(stream, resultsInfos.linesInfos)
           && slotsToStream(stream, resultsInfos.anglesInfos) && saveConcreteUniform(stream);
}

bool TSUniformMeasurement::load(QMap<QString, QVariant>& map)
{
    resultsInfos.clear();
    return slotsFromVariant(map, QStringLiteral("pointsInfos"), resultsInfos.pointsInfos)
           && slotsFromVariant(map, QStringLiteral("linesInfos"), resultsInfos.linesInfos)
           && slotsFromVariant(map, QStringLiteral("anglesInfos"), resultsInfos.anglesInfos)
           && loadConcreteUniform(map);
}

bool TSUniformMeasurement::load(QDataStream& stream)
{
    resultsInfos.clear();
    return slotsFromStream(stream, resultsInfos.pointsInfos) && slotsFromStream(stream, resultsInfos.linesInfos)
           && slotsFromStream(stream, resultsInfos.anglesInfos) && stream.status() == QDataStream::Ok
           && loadConcreteUniform(stream);
}

TSUniformResults TSUniformMeasurement::getUniformResult()
{
    return results;
}

QList<QPair<QString*, bool*>> TSUniformMeasurement::getUniformResultsInfoAll()
{
    return resultsInfos.pointsInfos + resultsInfos.linesInfos + resultsInfos.anglesInfos;
}

void TSUniformMeasurement::reportPoint(int slot, const KVVector2D<double>& point)
{
    // A loaded form may carry fewer slots than the class defines: that result is skipped.
    if (slot < resultsInfos.pointsInfos.size() && *resultsInfos.pointsInfos[slot].second)
        results.resultPoints.append(TSUniformResultPoint(point, resultsInfos.pointsInfos[slot].first));
}

void TSUniformMeasurement::reportLine(int slot, const KVVector2D<double>& p1, const KVVector2D<double>& p2,
                                      double value)
{
    if (slot < resultsInfos.linesInfos.size() && *resultsInfos.linesInfos[slot].second)
        results.resultLines.append(TSUniformResultLine(p1, p2, value, resultsInfos.linesInfos[slot].first));
}

void TSUniformMeasurement::reportAngle(int slot, const KVVector2D<double>& p1, const KVVector2D<double>& p2,
                                       const KVVector2D<double>& p3, double value)
{
    if (slot < resultsInfos.anglesInfos.size() && *resultsInfos.anglesInfos[slot].second)
        results.resultAngles.append(TSUniformResultAngle(p1, p2, p3, value, resultsInfos.anglesInfos[slot].first));
}

} // namespace KVMath
