/*
 * Defines the process-wide constraint registry, and its destructor deletes every prototype still
 * filed in it.
 */
#include "TSManagerOfConstraints.h"

namespace KVMath {

TSManagerOfConstraints constraintManager;

TSManagerOfConstraints::TSManagerOfConstraints() = default;

TSManagerOfConstraints::~TSManagerOfConstraints()
{
    qDeleteAll(prototypes);
    prototypes.clear();
}

} // namespace KVMath
