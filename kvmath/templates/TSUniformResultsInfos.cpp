/*
 * Gives result slots value semantics: a copy allocates a fresh name and switch for every slot with
 * the source's contents. clear(), which both the destructor and assignment run, deletes them and
 * empties the lists.
 */
#include "TSUniformResultsInfos.h"

namespace KVMath {

namespace {

using Slots = QList<QPair<QString*, bool*>>;

Slots copySlots(const Slots& source)
{
    Slots copy;
    copy.reserve(source.size());
    for (const auto& slot : source)
        copy.append(qMakePair(new QString(*slot.first), new bool(*slot.second)));
    return copy;
}

void deleteSlots(Slots& list)
{
    for (auto& slot : list) {
        delete slot.first;
        delete slot.second;
    }
    list.clear();
}

} // namespace

TSUniformResultsInfos::TSUniformResultsInfos() = default;

TSUniformResultsInfos::TSUniformResultsInfos(const TSUniformResultsInfos& other)
    : pointsInfos(copySlots(other.pointsInfos)),
      linesInfos(copySlots(other.linesInfos)),
      anglesInfos(copySlots(other.anglesInfos))
{
}

void TSUniformResultsInfos::operator=(const TSUniformResultsInfos& other)
{
    // Deleting our own slots first would destroy the source of a self-assignment.
    if (this == &other)
        return;
    // Old slots are freed before the new ones are made, so any name pointer handed out earlier,
    // such as a result's borrowed name, dangles afterwards.
    clear();
    pointsInfos = copySlots(other.pointsInfos);
    linesInfos = copySlots(other.linesInfos);
    anglesInfos = copySlots(other.anglesInfos);
}

TSUniformResultsInfos::~TSUniformResultsInfos()
{
    clear();
}

void TSUniformResultsInfos::clear()
{
    deleteSlots(pointsInfos);
    deleteSlots(linesInfos);
    deleteSlots(anglesInfos);
}

} // namespace KVMath
