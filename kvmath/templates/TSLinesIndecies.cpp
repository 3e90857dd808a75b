/*
 * Holds one match as a list of encoded ints, each entry being 2 × segment plus a reversal bit, and
 * decodes either half on request. Both accessors check the line, and for a line outside the match
 * they return false with zeroed outputs.
 */
#include "TSLinesIndecies.h"

#include <utility>

namespace KVMath {

TSLinesIndecies::TSLinesIndecies(int* entries, int n)
{
    // A null array or n below 1 gives an empty match, with getNumOfLines() returning 0.
    if (n < 1 || !entries)
        return;
    indecies.reserve(n);
    for (int i = 0; i < n; ++i)
        indecies.append(entries[i]);
}

TSLinesIndecies::TSLinesIndecies(const TSLinesIndecies& other) = default;
TSLinesIndecies::TSLinesIndecies(TSLinesIndecies&& other) noexcept : indecies(std::move(other.indecies)) {}
TSLinesIndecies& TSLinesIndecies::operator=(const TSLinesIndecies& other) = default;

TSLinesIndecies& TSLinesIndecies::operator=(TSLinesIndecies&& other) noexcept
{
    indecies = std::move(other.indecies);
    return *this;
}

TSLinesIndecies::~TSLinesIndecies() = default;

int TSLinesIndecies::getNumOfLines() const
{
    return indecies.size();
}

bool TSLinesIndecies::getLineIndex(int line, int& segment) const
{
    if (line < 0 || line >= indecies.size()) {
        segment = 0;
        return false;
    }
    // Integer halving drops the reversal bit, so the entries 6 and 7 both name segment 3.
    segment = indecies[line] / 2;
    return true;
}

bool TSLinesIndecies::getLineOrientation(int line, bool& reversed) const
{
    if (line < 0 || line >= indecies.size()) {
        reversed = false;
        return false;
    }
    // The low bit carries the orientation: 7 is reversed and 6 is forward.
    reversed = (indecies[line] & 1) != 0;
    return true;
}

} // namespace KVMath
