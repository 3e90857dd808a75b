#pragma once

#include "core/KVMathGlobal.h"

#include <QList>
#include <QPair>
#include <QString>

namespace KVMath {

// The result slots of a measurement: per slot a name and a switch (isActive), each
// a heap object owned here. The k-th point slot governs the k-th point result a
// measurement can give, likewise for lines and angles. Copies make new names and
// switches, so copies never share them.
class KVMATH_EXPORT TSUniformResultsInfos
{
public:
    TSUniformResultsInfos();
    TSUniformResultsInfos(const TSUniformResultsInfos& other);
    void operator=(const TSUniformResultsInfos& other);
    ~TSUniformResultsInfos();

    // Deletes every name and switch and empties the lists.
    void clear();

    QList<QPair<QString*, bool*>> pointsInfos;
    QList<QPair<QString*, bool*>> linesInfos;
    QList<QPair<QString*, bool*>> anglesInfos;
};

} // namespace KVMath
