#pragma once
// Random numbers from the C runtime's shared generator. The library never seeds
// it: a caller that calls srand gets the same sequence again.

#include "core/KVMathGlobal.h"

namespace KVMath {

// r / 32768 for the next 15-bit generator value r: 0 <= randu < 1.
KVMATH_EXPORT double randu();
// Sum of the next twelve 15-bit values times 1/32768, minus 6: roughly N(0, 1),
// within [-6, 6).
KVMATH_EXPORT double randn();

} // namespace KVMath
