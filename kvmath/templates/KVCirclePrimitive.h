#pragma once
// A circular arc in one profile, and circle and ellipse fits of point lists.

#include "core/KVMathGlobal.h"
#include "core/KVProfile.h"
#include "core/KVVector2D.h"

#include <QList>

#include <cstdint>
#include <vector>

namespace KVMath {
namespace specialFunctionsForPrimitives {

// Algebraic least-squares circle.
KVMATH_EXPORT void lsc(QList<KVVector2D<double>>& points, KVVector2D<double>& center, double& radius);
// Eccentricity of the ellipse r = r0 + A·cos 2θ + B·sin 2θ fitted about the centre.
KVMATH_EXPORT void ellipseEccentricity(QList<KVVector2D<double>>& points, KVVector2D<double>& center,
                                       double& eccentricity);

} // namespace specialFunctionsForPrimitives

namespace circleVotes {

// A vote grid of nx columns by ny rows, row-major, of at most 2^31 - 1 cells; cells
// outside it are never touched. Only the cells that received votes are stored, each
// in a slot of its own (slots numbered in the order of the cells' first votes): the
// bisectors reach a small part of a grid that may hold millions of cells, and a
// caller that removes votes again can keep the slots instead of finding the cells.
struct KVMATH_AUTOTEST_EXPORT VoteGrid
{
    int nx = 0;
    int ny = 0;

    int32_t count(int col, int row) const;
    // The slot of a cell inside the grid, made with count 0 on first use.
    int32_t slotOf(int32_t cell);
    void add(int32_t cell, int32_t votes) { addToSlot(slotOf(cell), votes); }
    void addToSlot(int32_t slot, int32_t votes)
    {
        counts[size_t(slot)] += votes;
        stale[size_t(slot) >> kBlockBits] = 1;
    }
    // The cell with the most votes, the lowest index among equals; -1 when no count
    // is positive.
    int64_t busiest();
    size_t cellsVoted() const { return cells.size(); }
    // A table sized for `expectedCells` and room for `mostCells` without moving.
    void reserve(size_t expectedCells, size_t mostCells);

private:
    // Open addressing, linear probing over the slots of the cells; -1 when free.
    std::vector<int32_t> table;
    int shift = 64;
    std::vector<int32_t> cells;
    std::vector<int32_t> counts;
    // The greatest count of each block of slots, recomputed only for blocks whose
    // counts changed: a search takes back a few chords' votes per round, and the
    // rounds would otherwise rescan every voted cell.
    static constexpr int kBlockBits = 8;
    std::vector<int32_t> blockMost;
    std::vector<uint8_t> stale;
    size_t home(int32_t cell) const;
    void rehash(size_t capacity);
};

// Adds `add` to every cell of the rasterised segment p1-p2 (grid coordinates).
KVMATH_AUTOTEST_EXPORT void drawVoteLine(VoteGrid& grid, const KVVector2D<double>& p1, const KVVector2D<double>& p2,
                                         int add);
// Votes along the chord's perpendicular bisector, from a to b away from its midpoint
// on both sides; the chord in world coordinates.
KVMATH_AUTOTEST_EXPORT void voteChordBisector(VoteGrid& grid, const KVVector2D<double>& p1,
                                              const KVVector2D<double>& p2, double a, double b,
                                              const KVVector2D<double>& origin, double cellSize, int add);

// The votes of a contour's chords, cast once and kept by slot, chord by chord, so
// that a chord's votes are taken back without walking its bisector again.
class KVMATH_AUTOTEST_EXPORT ChordVotes
{
public:
    // +1 along the chord's bisector, as voteChordBisector; the chord is numbered in
    // casting order.
    void cast(VoteGrid& grid, const KVVector2D<double>& p1, const KVVector2D<double>& p2, double a, double b,
              const KVVector2D<double>& origin, double cellSize);
    void withdraw(VoteGrid& grid, size_t chord) const;
    void reserve(size_t voteCount, size_t chordCount);

private:
    std::vector<int32_t> voteSlots;
    std::vector<size_t> ends;
};

} // namespace circleVotes
} // namespace KVMath

// Lets the segments of the profile's corner polylines vote for the centres of the
// circles they could be chords of, gathers the segments that agree on a centre and a
// radius, and fits a circle and an eccentricity to the points of the best supported
// set (at least 3 segments). All outputs 0 and false when none is found, and when
// resolution is not a positive number, a radius is not finite or maxRadius < minRadius.
KVMATH_EXPORT bool findCircle(KVMath::KVProfile& profile, double& centerX, double& centerY, double& radius,
                              double& eccentricity, double maxGap, double maxDeviation, double resolution,
                              double minRadius, double maxRadius);
