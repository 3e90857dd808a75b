#pragma once
// Internal: the saved forms shared by the two one-line constraint classes.

#include "TSConstraintIO.h"

namespace KVMath {
namespace detail {

// False, with nothing inserted, for a negative line, which no load takes back.
inline bool saveOneLine(QMap<QString, QVariant>& map, int lineIndex, double lower, double upper)
{
    if (lineIndex < 0)
        return false;
    map.insert(QStringLiteral("lineIndex"), lineIndex);
    map.insert(QStringLiteral("lowerBound"), boundToVariant(lower));
    map.insert(QStringLiteral("upperBound"), boundToVariant(upper));
    return true;
}

// False when a key is missing or the line is a number no search could use.
inline bool loadOneLine(const QMap<QString, QVariant>& map, int& lineIndex, double& lower, double& upper)
{
    if (!hasKeys(map, { "lineIndex", "lowerBound", "upperBound" }))
        return false;
    if (!linesFromMap(map, { "lineIndex" }, lineIndex))
        return false;
    lower = boundFromVariant(map.value(QStringLiteral("lowerBound")));
    upper = boundFromVariant(map.value(QStringLiteral("upperBound")));
    return true;
}

// 20 bytes: line int32, lower and upper double. Nothing is written for a negative line.
inline bool saveOneLine(QDataStream& stream, int lineIndex, double lower, double upper)
{
    if (lineIndex < 0)
        return false;
    RawBlockWriter<20> block;
    block.putInt(lineIndex);
    block.putDouble(lower);
    block.putDouble(upper);
    return block.writeTo(stream);
}

inline bool loadOneLine(QDataStream& stream, int& lineIndex, double& lower, double& upper)
{
    RawBlockReader<20> block;
    if (!block.readFrom(stream))
        return false;
    const int line = block.getInt();
    if (line < 0)
        return false;
    lineIndex = line;
    lower = block.getDouble();
    upper = block.getDouble();
    return true;
}

} // namespace detail
} // namespace KVMath
