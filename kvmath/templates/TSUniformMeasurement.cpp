/*
 * Holds the shared part of every uniform measurement: slot lists of (name, active) pointers for
 * points, lines and angles, plus the results a measure produced, each naming its slot by pointer.
 * Subclasses call reportPoint, reportLine or reportAngle with a slot index during measure. save
 * writes the three slot lists before the subclass's own data, and load reads them back in the same
 * order before letting the subclass load. Copying and loading both rebind the results' name
 * pointers by slot index, so results follow the slots this object holds.
 */
#include "TSUniformMeasurement.h"

#include "TSMeasurementIO.h"

#include <vector>

namespace KVMath {

namespace {

using Slots = QList<QPair<QString*, bool*>>;

// The name of the same slot in `to`, or the name itself when it is no slot of `from`.
QString* renamed(QString* name, const Slots& from, const Slots& to)
{
    // Matches by pointer, not by text: a name at index 2 of from, with only two entries in to,
    // stays as it was.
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
    // A missing key fails the load, and so does an entry without name or isActive, after earlier
    // entries were already appended.
    if (!map.contains(key))
        return false;
    const QVariantList entries = map.value(key).toList();
    for (const QVariant& entry : entries) {
        const QMap<QString, QVariant> slot = entry.toMap();
        if (!slot.contains(QStringLiteral("name")) || !slot.contains(QStringLiteral("isActive")))
            return false;
        // Each slot gets a fresh name and flag on the heap.
        list.append(qMakePair(new QString(slot.value(QStringLiteral("name")).toString()),
                              new bool(slot.value(QStringLiteral("isActive")).toBool())));
    }
    return true;
}

bool slotsToStream(QDataStream& stream, const Slots& list)
{
    // Only the count and names are written, not the active flags, so slotsFromStream marks every
    // slot it reads as active.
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

// For each result the index of the slot that names it, or -1 for a name that is
// no slot of ours.
template<typename Result>
std::vector<int> slotIndices(const QList<Result>& results, const Slots& list)
{
    std::vector<int> indices;
    indices.reserve(std::size_t(results.size()));
    for (const Result& r : results) {
        // Scans from the last slot down, so when two slots share a pointer the higher index wins.
        int k = list.size() - 1;
        while (k >= 0 && list[k].first != r.name)
            --k;
        indices.push_back(k);
    }
    return indices;
}

// Names each result by the slot of the same index in the reloaded list (null when
// there is none), so that no result keeps the name of a deleted slot.
template<typename Result>
void renameBySlot(QList<Result>& results, const std::vector<int>& indices, const Slots& list)
{
    for (int i = 0; i < results.size() && i < int(indices.size()); ++i) {
        const int k = indices[std::size_t(i)];
        if (k >= 0)
            results[i].name = k < list.size() ? list[k].first : nullptr;
    }
}

} // namespace

struct TSUniformMeasurement::SlotsOfResults
{
    // Each holds one entry per result, in result order, for its kind.
    std::vector<int> points, lines, angles;
};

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
    // Filled in a copy, so that a refused save leaves the map as it was.
    QMap<QString, QVariant> filled = map;
    filled.insert(QStringLiteral("pointsInfos"), slotsToVariant(resultsInfos.pointsInfos));
    filled.insert(QStringLiteral("linesInfos"), slotsToVariant(resultsInfos.linesInfos));
    filled.insert(QStringLiteral("anglesInfos"), slotsToVariant(resultsInfos.anglesInfos));
    if (!saveConcreteUniform(filled))
        return false;
    map = filled;
    return true;
}

bool TSUniformMeasurement::save(QDataStream& stream)
{
    // The order is points, lines, angles, then the subclass block, and load(QDataStream&) reads in
    // exactly this order.
    return detail::writeWhole(stream, [this](QDataStream& out) {
        return slotsToStream(out, resultsInfos.pointsInfos) && slotsToStream(out, resultsInfos.linesInfos)
               && slotsToStream(out, resultsInfos.anglesInfos) && saveConcreteUniform(out);
    });
}

TSUniformMeasurement::SlotsOfResults TSUniformMeasurement::slotsOfResults() const
{
    // Indexes against the current slots; load takes these before clearing, since afterwards the
    // old pointers match nothing.
    return { slotIndices(results.resultPoints, resultsInfos.pointsInfos),
             slotIndices(results.resultLines, resultsInfos.linesInfos),
             slotIndices(results.resultAngles, resultsInfos.anglesInfos) };
}

void TSUniformMeasurement::renameResults(const SlotsOfResults& indices)
{
    renameBySlot(results.resultPoints, indices.points, resultsInfos.pointsInfos);
    renameBySlot(results.resultLines, indices.lines, resultsInfos.linesInfos);
    renameBySlot(results.resultAngles, indices.angles, resultsInfos.anglesInfos);
}

bool TSUniformMeasurement::load(QMap<QString, QVariant>& map)
{
    // The results stay; their names move to the reloaded slots.
    const SlotsOfResults indices = slotsOfResults();
    resultsInfos.clear();
    const bool ok = slotsFromVariant(map, QStringLiteral("pointsInfos"), resultsInfos.pointsInfos)
                    && slotsFromVariant(map, QStringLiteral("linesInfos"), resultsInfos.linesInfos)
                    && slotsFromVariant(map, QStringLiteral("anglesInfos"), resultsInfos.anglesInfos);
    // This runs even when slot loading failed, so results never keep a name from the cleared
    // lists; in that case the subclass load is skipped.
    renameResults(indices);
    return ok && loadConcreteUniform(map);
}

bool TSUniformMeasurement::load(QDataStream& stream)
{
    const SlotsOfResults indices = slotsOfResults();
    resultsInfos.clear();
    const bool ok = slotsFromStream(stream, resultsInfos.pointsInfos)
                    && slotsFromStream(stream, resultsInfos.linesInfos)
                    && slotsFromStream(stream, resultsInfos.anglesInfos) && stream.status() == QDataStream::Ok;
    renameResults(indices);
    return ok && loadConcreteUniform(stream);
}

TSUniformResults TSUniformMeasurement::getUniformResult()
{
    return results;
}

QList<QPair<QString*, bool*>> TSUniformMeasurement::getUniformResultsInfoAll()
{
    // Points come first, then lines, then angles; the pairs share pointers with this object, so
    // setting a flag through them switches that slot's reporting.
    return resultsInfos.pointsInfos + resultsInfos.linesInfos + resultsInfos.anglesInfos;
}

// Appends nothing when the slot is switched off; otherwise the result stores the slot's name
// pointer, so a later rename of that slot shows in the result.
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
    // As TSUMRotationAngle calls it, p1 is the vertex and p2 and p3 are the ends of the two arms.
    if (slot < resultsInfos.anglesInfos.size() && *resultsInfos.anglesInfos[slot].second)
        results.resultAngles.append(TSUniformResultAngle(p1, p2, p3, value, resultsInfos.anglesInfos[slot].first));
}

} // namespace KVMath
