#pragma once

#include "core/KVMathGlobal.h"

#include <QList>

namespace KVMath {

// One match of a template search: per template line, 2 × segment index, + 1 when the
// segment is used reversed.
class KVMATH_EXPORT TSLinesIndecies
{
public:
    // Copies n entries (none when n < 1).
    TSLinesIndecies(int* entries = nullptr, int n = 0);
    TSLinesIndecies(const TSLinesIndecies& other);
    TSLinesIndecies(TSLinesIndecies&& other) noexcept;
    TSLinesIndecies& operator=(const TSLinesIndecies& other);
    TSLinesIndecies& operator=(TSLinesIndecies&& other) noexcept;
    ~TSLinesIndecies();

    int getNumOfLines() const;
    // False, with 0 / false, for a line outside the match.
    bool getLineIndex(int line, int& segment) const;
    bool getLineOrientation(int line, bool& reversed) const;

private:
    QList<int> indecies;
};

} // namespace KVMath
