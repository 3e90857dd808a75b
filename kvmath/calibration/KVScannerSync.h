#pragma once
// Synchronisation of the profile sets of several scanners recording at once: each
// profile's z carries its scanner's frame counter.

#include "core/KVMathGlobal.h"
#include "core/KVProfileZ.h"

#include <QList>

namespace KVMath {

// A profile's index in its set and its counter value.
struct ProfileCounter
{
    int index;
    int counter;
};

// Keeps in every set only the profiles whose counter occurs exactly once in every
// set, ordered by counter, with the (adjusted) counter written into z. excluded:
// raw counters to drop (null for none); relative: counters taken relative to the
// first; a counter below first - wrapThreshold gets wrapPeriod added; offsets: one
// per set (null for none). A z that is NaN, infinite or outside int range, or an
// adjusted counter outside int range, gives no counter.
KVMATH_EXPORT void synchronizeProfilesFromScanners(KVProfileZSet** sets, int n, QList<int>* excluded,
                                                   bool relative, int wrapThreshold, int wrapPeriod, int* offsets);

KVMATH_AUTOTEST_EXPORT void collectUniqueProfileCounters(const KVProfileZSet& set, const QList<int>* excluded,
                                                         bool relative, int wrapThreshold, int wrapPeriod,
                                                         int offset, QList<ProfileCounter>& out);
KVMATH_AUTOTEST_EXPORT void intersectProfileCounters(QList<ProfileCounter>* lists, int n);
KVMATH_AUTOTEST_EXPORT void rebuildSynchronizedSets(KVProfileZSet** sets, const QList<ProfileCounter>* lists, int n);

} // namespace KVMath
