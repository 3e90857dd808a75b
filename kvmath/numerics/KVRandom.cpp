#include "KVRandom.h"

#include <cstdlib>

namespace KVMath {

namespace {
// rand() may reach beyond 15 bits (glibc: 2^31 - 1); the low 15 bits keep the
// classic generator's range so the divisor 32768 keeps every value below 1.
int next15Bits()
{
    return std::rand() & 0x7FFF;
}
} // namespace

double randu()
{
    return double(next15Bits()) / 32768.0;
}

double randn()
{
    double sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += double(next15Bits());
    return sum * (1.0 / 32768.0) - 6.0;
}

} // namespace KVMath
