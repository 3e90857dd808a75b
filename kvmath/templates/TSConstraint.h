#pragma once
// A geometric condition on the segments chosen for one or two template lines.

#include "core/KVLinePrimitives.h"
#include "core/KVMathGlobal.h"

#include <QDataStream>
#include <QMap>
#include <QString>
#include <QVariant>

namespace KVMath {

// Bounds and angles hold this value when unset; every test compares with it exactly.
constexpr double TSC_UNSET = -1e100;

class KVMATH_EXPORT TSConstraint
{
public:
    // A new heap copy; the caller owns it.
    virtual TSConstraint* clone() = 0;
    virtual ~TSConstraint();
    // Tests the directed segments that the choice vector gives the lines this
    // constraint refers to; the indices are not checked against the vector.
    virtual bool check(LinePP* segments, int* choice) = 0;
    // The highest template line referred to; a template files the constraint there.
    virtual int getMaximumLineIndex() = 0;
    // The registry key of the class.
    virtual QString getType() const = 0;
    // Inserts or replaces the class keys (not "constraintType").
    virtual bool save(QMap<QString, QVariant>& map) = 0;
    // Writes the raw little-endian block of the class.
    virtual bool save(QDataStream& stream) = 0;
    // False, with the constraint unchanged, when a class key is missing.
    virtual bool load(QMap<QString, QVariant>& map) = 0;
    // Reads the raw block; false, with the constraint unchanged, when it is cut short.
    virtual bool load(QDataStream& stream) = 0;
    // The lowest template line referred to; a template refuses a constraint whose
    // lines do not all lie within it. One-line classes need not override it.
    virtual int getMinimumLineIndex();
};

} // namespace KVMath
