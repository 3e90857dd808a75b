#pragma once
// Result records of the wheel circle and wheel-profile measurements. Callers read
// both records directly, so their layouts are fixed.

#include "core/KVMathGlobal.h"

#include <cstddef>

// Index, in each of the three clouds, of the point the wheel circle went through.
struct debugWheelPosCalc
{
    int index1;
    int index2;
    int index3;
};

namespace KVMath {

#pragma pack(push, 1)
// One leading byte, then twelve doubles; NaN marks a value that was not measured.
// No library function reads or writes the leading byte or fields 5 and 6.
struct _WheelProfileValues
{
    unsigned char leading;
    double field1;  // flange height
    double field2;  // flange-face position 18 mm below the tip (or flange thickness)
    double field3;  // depth of a characteristic point (locomotive, tram)
    double field4;  // the same on the second cloud (locomotive)
    double field5;
    double field6;
    double field7;  // wheel width (locomotive, tram)
    double field8;  // flange-flank steepness (locomotive)
    double field9;  // flange height minus its nominal value
    double field10; // flange-face distance between the 2 mm and h - 13 mm levels
    double field11;
    double field12; // outer-rim lip (tram)
};
#pragma pack(pop)

static_assert(sizeof(_WheelProfileValues) == 97, "callers read the packed 97-byte record");
static_assert(offsetof(_WheelProfileValues, field1) == 1, "the doubles follow the leading byte directly");

} // namespace KVMath
