#pragma once
// Internal: the fields and saved forms shared by the two-line constraint classes.

#include "TSConstraintIO.h"

namespace KVMath {
namespace detail {

struct TwoLineFields
{
    int from;
    int to;
    double lower;
    double upper;
};

// A negative line is what no load takes back: such fields are not saved.
inline bool savable(const TwoLineFields& f)
{
    return f.from >= 0 && f.to >= 0;
}

// False, with nothing inserted, for fields that are not savable.
inline bool saveTwoLine(QMap<QString, QVariant>& map, const TwoLineFields& f)
{
    if (!savable(f))
        return false;
    map.insert(QStringLiteral("lineFromIndex"), f.from);
    map.insert(QStringLiteral("lineToIndex"), f.to);
    map.insert(QStringLiteral("lowerBound"), boundToVariant(f.lower));
    map.insert(QStringLiteral("upperBound"), boundToVariant(f.upper));
    return true;
}

// Needs the four shared keys besides `extra`; false for a line number no search could
// use.
inline bool readTwoLine(const QMap<QString, QVariant>& map, std::initializer_list<const char*> extra,
                        TwoLineFields& f)
{
    if (!hasKeys(map, { "lineFromIndex", "lineToIndex", "lowerBound", "upperBound" }) || !hasKeys(map, extra))
        return false;
    if (!linesFromMap(map, { "lineFromIndex", "lineToIndex" }, f.from, f.to))
        return false;
    f.lower = boundFromVariant(map.value(QStringLiteral("lowerBound")));
    f.upper = boundFromVariant(map.value(QStringLiteral("upperBound")));
    return true;
}

// The first 24 bytes of each two-line block: from and to int32, lower and upper double.
template<int Size>
void putTwoLine(RawBlockWriter<Size>& block, const TwoLineFields& f)
{
    block.putInt(f.from);
    block.putInt(f.to);
    block.putDouble(f.lower);
    block.putDouble(f.upper);
}

template<int Size>
bool getTwoLine(RawBlockReader<Size>& block, TwoLineFields& f)
{
    f.from = block.getInt();
    f.to = block.getInt();
    f.lower = block.getDouble();
    f.upper = block.getDouble();
    return f.from >= 0 && f.to >= 0;
}

} // namespace detail
} // namespace KVMath
