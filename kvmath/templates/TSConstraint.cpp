#include "TSConstraint.h"

namespace KVMath {

TSConstraint::~TSConstraint() = default;

} // namespace KVMath
