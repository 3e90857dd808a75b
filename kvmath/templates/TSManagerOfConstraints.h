#pragma once

#include "TSConstraint.h"

#include <QMap>
#include <QString>

namespace KVMath {

// Prototype constraints by type string, for loading saved templates. The manager
// owns its prototypes and destroys them with itself; a caller replacing an entry
// destroys the old prototype itself. Not copyable: prototypes have one owner.
class KVMATH_EXPORT TSManagerOfConstraints
{
public:
    TSManagerOfConstraints();
    TSManagerOfConstraints(const TSManagerOfConstraints&) = delete;
    TSManagerOfConstraints& operator=(const TSManagerOfConstraints&) = delete;
    ~TSManagerOfConstraints();

    QMap<QString, TSConstraint*> prototypes;
};

// The process-wide registry that template loading clones from. The library registers
// nothing; callers place one prototype per type string they load. Not locked.
extern KVMATH_EXPORT TSManagerOfConstraints constraintManager;

} // namespace KVMath
