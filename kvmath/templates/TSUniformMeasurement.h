#pragma once

#include "TSMeasurement.h"
#include "TSUniformResults.h"
#include "TSUniformResultsInfos.h"

namespace KVMath {

// A measurement that reports named points, lines and angles, each governed by a
// result slot that callers can rename or switch off. A switched-off result is still
// computed (the class's getters show it) but not reported.
class KVMATH_EXPORT TSUniformMeasurement : public TSMeasurement
{
public:
    TSUniformMeasurement();
    // Copies get their own slots; copied results are re-named with the copy's slot
    // of the same kind and index, so they outlive the source.
    TSUniformMeasurement(const TSUniformMeasurement& other);
    TSUniformMeasurement& operator=(const TSUniformMeasurement& other);
    ~TSUniformMeasurement() override;

    // Slot lists, then the class's keys. A save is refused, with the map left as it
    // was, for what load would refuse: a negative line index.
    bool save(QMap<QString, QVariant>& map) override;
    // Slot counts and names, then the class's raw fields; refused as the map form,
    // with nothing written.
    bool save(QDataStream& stream) override;
    // Replaces the slots; false for a missing slot list, name, switch or class key, and
    // for a line index no match can have. Slots read before a failure stay. Results are kept and named by the new slot
    // of their old slot's index (null when there is none).
    bool load(QMap<QString, QVariant>& map) override;
    // Replaces the slots (all switched on); false for a short or corrupt stream, a
    // negative slot count or line index, or a count the stream cannot hold.
    bool load(QDataStream& stream) override;

    virtual TSUniformResults getUniformResult();
    // Point, line, then angle slots; the pointers are this measurement's own.
    virtual QList<QPair<QString*, bool*>> getUniformResultsInfoAll();

protected:
    virtual bool saveConcreteUniform(QMap<QString, QVariant>& map) = 0;
    virtual bool saveConcreteUniform(QDataStream& stream) = 0;
    virtual bool loadConcreteUniform(QMap<QString, QVariant>& map) = 0;
    virtual bool loadConcreteUniform(QDataStream& stream) = 0;

    // Appends the result when its slot exists and is switched on, named by the slot.
    void reportPoint(int slot, const KVVector2D<double>& point);
    void reportLine(int slot, const KVVector2D<double>& p1, const KVVector2D<double>& p2, double value);
    void reportAngle(int slot, const KVVector2D<double>& p1, const KVVector2D<double>& p2,
                     const KVVector2D<double>& p3, double value);

    TSUniformResults results;
    TSUniformResultsInfos resultsInfos;

private:
    struct SlotsOfResults;
    void adoptResultNames(const TSUniformResultsInfos& source);
    SlotsOfResults slotsOfResults() const;
    void renameResults(const SlotsOfResults& indices);
};

} // namespace KVMath
