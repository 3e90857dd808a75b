/*
 * Gives one-line constraints a minimum line equal to their maximum.
 */
#include "TSConstraint.h"

namespace KVMath {

TSConstraint::~TSConstraint() = default;

int TSConstraint::getMinimumLineIndex()
{
    return getMaximumLineIndex();
}

} // namespace KVMath
