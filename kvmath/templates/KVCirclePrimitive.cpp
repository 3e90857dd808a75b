/*
 * Finds a circular arc in a profile by voting: each contour's corner-polyline segments serve as
 * chords, and each chord votes along both halves of its perpendicular bisector, from minRadius to
 * maxRadius away from its midpoint, into a sparse VoteGrid. findCircle then repeatedly takes the
 * busiest cell as a centre, gathers the unused chords consistent with it, withdraws their votes
 * through ChordVotes, and fits a circle and an eccentricity to the profile points under those
 * chords; the fit with the most points over all contours is returned. VoteGrid maps a cell index
 * to a slot of its parallel cells and counts arrays through an open-addressed table, and busiest
 * rescans only the blocks of slots flagged stale.
 */
#include "KVCirclePrimitive.h"

#include "KVCornerPolylines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace KVMath {
namespace specialFunctionsForPrimitives {

void lsc(QList<KVVector2D<double>>& points, KVVector2D<double>& center, double& radius)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxxx = 0, sxxy = 0, sxyy = 0, syyy = 0;
    for (const KVVector2D<double>& p : points) {
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        syy += p.y * p.y;
        sxy += p.x * p.y;
        sxxx += p.x * p.x * p.x;
        sxxy += p.x * p.x * p.y;
        sxyy += p.x * p.y * p.y;
        syyy += p.y * p.y * p.y;
    }
    const double n = points.size();
    const double mx = sx / n, my = sy / n, mxx = sxx / n, myy = syy / n, mxy = sxy / n;
    const double mxxx = sxxx / n, mxxy = sxxy / n, mxyy = sxyy / n, myyy = syyy / n;
    const double vx = mxx - mx * mx;
    const double vy = myy - my * my;
    const double w = 2 * (mxy - mx * my);
    const double q = mxx + myy;
    const double p = mxyy + mxxx - q * mx;
    const double r = myyy + mxxy - q * my;
    const double d = 4 * vx * vy - w * w;
    center.x = (2 * vy * p - w * r) / d;
    center.y = (2 * vx * r - w * p) / d;
    radius = std::sqrt(center.x * center.x + center.y * center.y + mxx + myy - 2 * (center.x * mx + center.y * my));
}

// Fits the radius about the given centre as r0 + A·cos 2θ + B·sin 2θ, takes r0 ± h (h the
// amplitude) as the two extreme radii, and returns sqrt(1 - (smaller/larger)²). A circle gives h =
// 0 and 0; r0 = 5, h = 1 gives ratio 2/3 and about 0.745.
void ellipseEccentricity(QList<KVVector2D<double>>& points, KVVector2D<double>& center, double& eccentricity)
{
    // Normal equations of r = r0 + A·c + B·s (c = cos 2θ, s = sin 2θ) in means.
    double mc = 0, ms = 0, mcc = 0, mss = 0, mcs = 0, mr = 0, mrc = 0, mrs = 0;
    for (const KVVector2D<double>& p : points) {
        const double dx = p.x - center.x;
        const double dy = p.y - center.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        const double theta = std::atan2(dy, dx);
        const double c = std::cos(2 * theta);
        const double s = std::sin(2 * theta);
        mc += c;
        ms += s;
        mcc += c * c;
        mss += s * s;
        mcs += c * s;
        mr += r;
        mrc += r * c;
        mrs += r * s;
    }
    const double n = points.size();
    // Sums become means, so the normal matrix below has 1 in its corner.
    mc /= n, ms /= n, mcc /= n, mss /= n, mcs /= n, mr /= n, mrc /= n, mrs /= n;
    // Cramer's rule on [1 mc ms; mc mcc mcs; ms mcs mss]·[r0 A B] = [mr mrc mrs].
    auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
                   double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
    };
    const double det = det3(1, mc, ms, mc, mcc, mcs, ms, mcs, mss);
    const double r0 = det3(mr, mc, ms, mrc, mcc, mcs, mrs, mcs, mss) / det;
    const double a = det3(1, mr, ms, mc, mrc, mcs, ms, mrs, mss) / det;
    const double b = det3(1, mc, mr, mc, mcc, mrc, ms, mcs, mrs) / det;
    // h is the amplitude of the fitted 2θ term.
    const double h = std::sqrt(a * a + b * b);
    const double ratio = (r0 - h) / (r0 + h);
    eccentricity = std::sqrt(1 - ratio * ratio);
}

} // namespace specialFunctionsForPrimitives

namespace circleVotes {

namespace {

// floor(v + 0.5) clamped to [lo, hi] before the conversion, so that no huge or
// non-finite value reaches an int; the caller skips a NaN.
bool nearestClamped(double v, double lo, double hi, long long& out)
{
    const double n = std::floor(v + 0.5);
    if (std::isnan(n))
        return false;
    // Callers pass -1 and the grid size as bounds, so an end far outside lands one step outside
    // the grid, where cellAt skips it; a.y = -50 gives from = -1.
    out = (long long)std::max(lo, std::min(hi, n));
    return true;
}

// Calls visit(cell) for every grid cell of the rasterised segment p1-p2 (grid
// coordinates), in walking order; cells outside the grid are skipped.
template <class Visit>
void walkVoteLine(int gridNx, int gridNy, const KVVector2D<double>& p1, const KVVector2D<double>& p2, Visit visit)
{
    // Cell indices are 32-bit: a larger grid takes no votes.
    if (int64_t(gridNx) * gridNy > std::numeric_limits<int32_t>::max())
        return;
    // Ends are rounded to cells first; the branch below compares the rounded spans so that each
    // step moves one cell along the longer axis.
    const double x1r = std::floor(p1.x + 0.5), y1r = std::floor(p1.y + 0.5);
    const double x2r = std::floor(p2.x + 0.5), y2r = std::floor(p2.y + 0.5);
    if (std::isnan(x1r) || std::isnan(y1r) || std::isnan(x2r) || std::isnan(y2r))
        return;
    // v is the nearest integer of a coordinate along the walk: a cell only when it
    // lies inside the grid (a NaN never does).
    auto cellAt = [&](double v, long long other, bool steep) {
        // In a steep walk v is the column, checked against gridNx, and other is the row; otherwise
        // the roles swap. The cell index is row * gridNx + col.
        const long long limit = steep ? gridNx : gridNy;
        if (!(v >= 0 && v < double(limit)) || other < 0 || other >= (steep ? gridNy : gridNx))
            return;
        const long long col = steep ? (long long)v : other;
        const long long row = steep ? other : (long long)v;
        visit(int32_t(row * gridNx + col));
    };
    // The walk is cut to the grid's own range: cells outside it are skipped anyway.
    if (std::fabs(x2r - x1r) < std::fabs(y2r - y1r)) {
        const KVVector2D<double>& a = p1.y <= p2.y ? p1 : p2;
        const KVVector2D<double>& b = p1.y <= p2.y ? p2 : p1;
        // The rounded y values differ in this branch, so the raw ones do too and the division is
        // defined.
        const double slope = (b.x - a.x) / (b.y - a.y);
        const double x0 = a.x - a.y * slope;
        long long from = 0, to = 0;
        if (!nearestClamped(a.y, -1, gridNy, from) || !nearestClamped(b.y, -1, gridNy, to))
            return;
        for (long long row = from; row <= to; ++row)
            cellAt(std::floor(double(row) * slope + x0 + 0.5), row, true);
    } else {
        const KVVector2D<double>& a = p1.x <= p2.x ? p1 : p2;
        const KVVector2D<double>& b = p1.x <= p2.x ? p2 : p1;
        const double dx = b.x - a.x;
        // Equal x ends give slope 0, so the walk covers the single column range at the rounded
        // height of a.
        const double slope = dx != 0 ? (b.y - a.y) / dx : 0;
        const double y0 = a.y - a.x * slope;
        long long from = 0, to = 0;
        if (!nearestClamped(a.x, -1, gridNx, from) || !nearestClamped(b.x, -1, gridNx, to))
            return;
        for (long long col = from; col <= to; ++col)
            cellAt(std::floor(double(col) * slope + y0 + 0.5), col, false);
    }
}

// Calls visit(cell) for every cell of both halves of the chord's bisector.
template <class Visit>
void walkChordBisector(int gridNx, int gridNy, const KVVector2D<double>& p1, const KVVector2D<double>& p2, double a,
                       double b, const KVVector2D<double>& origin, double cellSize, Visit visit)
{
    // Votes go along the chord's perpendicular through its midpoint, at distances a to b on each
    // side.
    const double mx = (p1.x + p2.x) / 2;
    const double my = (p1.y + p2.y) / 2;
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / length, uy = dy / length;
    // The unit normal is the chord direction turned by 90°.
    const double nx = -uy, ny = ux;
    auto toGrid = [&](double x, double y) {
        return KVVector2D<double>((x - origin.x) / cellSize, (y - origin.y) / cellSize);
    };
    // Grid coordinates are in cells from origin, so after rounding, cell (col, row) stands for
    // origin + (col, row) · cellSize, which is how findCircle maps the busiest cell back to a
    // point.
    walkVoteLine(gridNx, gridNy, toGrid(mx + a * nx, my + a * ny), toGrid(mx + b * nx, my + b * ny), visit);
    walkVoteLine(gridNx, gridNy, toGrid(mx - a * nx, my - a * ny), toGrid(mx - b * nx, my - b * ny), visit);
}

} // namespace

size_t VoteGrid::home(int32_t cell) const
{
    // rehash sets shift to 64 - log2(capacity), so the kept top bits always index within the
    // table.
    return size_t((uint64_t(uint32_t(cell)) * 0x9E3779B97F4A7C15ull) >> shift);
}

int32_t VoteGrid::count(int col, int row) const
{
    // Cells outside the grid, or an empty table, count 0.
    if (table.empty() || col < 0 || row < 0 || col >= nx || row >= ny)
        return 0;
    const int32_t cell = int32_t(int64_t(row) * nx + col);
    const size_t mask = table.size() - 1;
    // Linear probing: a -1 entry ends the search, since the cell would have been placed there; the
    // 3/4 load limit in slotOf keeps such an entry present.
    for (size_t i = home(cell);; i = (i + 1) & mask) {
        const int32_t slot = table[i];
        if (slot < 0)
            return 0;
        if (cells[size_t(slot)] == cell)
            return counts[size_t(slot)];
    }
}

int32_t VoteGrid::slotOf(int32_t cell)
{
    // Grows before the load would pass 3/4; the first call creates 1024 entries, which then hold
    // up to 768 cells.
    if (4 * (cells.size() + 1) > 3 * table.size())
        rehash(table.empty() ? 1024 : 2 * table.size());
    const size_t mask = table.size() - 1;
    size_t i = home(cell);
    for (; table[i] >= 0; i = (i + 1) & mask) {
        if (cells[size_t(table[i])] == cell)
            return table[i];
    }
    // Slots are handed out in insertion order and never reused, so cells and counts stay parallel.
    const int32_t slot = int32_t(cells.size());
    table[i] = slot;
    cells.push_back(cell);
    counts.push_back(0);
    // A slot that opens a new block adds a block maximum flagged stale, so busiest scans it.
    if ((size_t(slot) >> kBlockBits) == blockMost.size()) {
        blockMost.push_back(0);
        stale.push_back(1);
    }
    return slot;
}

void VoteGrid::reserve(size_t expectedCells, size_t mostCells)
{
    size_t capacity = 1024;
    // The smallest power of two from 1024 with load under 3/4: expectedCells 1000 needs 3·capacity
    // ≥ 4004, giving 2048. The table only grows here, never shrinks.
    while (3 * capacity < 4 * expectedCells + 4)
        capacity *= 2;
    if (capacity > table.size())
        rehash(capacity);
    cells.reserve(mostCells);
    counts.reserve(mostCells);
    blockMost.reserve((mostCells >> kBlockBits) + 1);
    stale.reserve((mostCells >> kBlockBits) + 1);
}

void VoteGrid::rehash(size_t capacity)
{
    // capacity must be a power of two for the mask; existing slots are reinserted in slot order.
    table.assign(capacity, -1);
    shift = 64;
    for (size_t c = capacity; c > 1; c /= 2)
        --shift;
    const size_t mask = capacity - 1;
    for (size_t slot = 0; slot < cells.size(); ++slot) {
        size_t i = home(cells[slot]);
        while (table[i] >= 0)
            i = (i + 1) & mask;
        table[i] = int32_t(slot);
    }
}

int64_t VoteGrid::busiest()
{
    // The greatest count first, then the lowest cell holding it, looking only into
    // the blocks that hold that count.
    const size_t blockSize = size_t(1) << kBlockBits;
    int32_t most = 0;
    for (size_t b = 0; b < blockMost.size(); ++b) {
        // Only blocks flagged stale are rescanned, and the flag is cleared after.
        if (stale[b]) {
            const size_t end = std::min(counts.size(), (b + 1) * blockSize);
            int32_t m = std::numeric_limits<int32_t>::min();
            for (size_t slot = b * blockSize; slot < end; ++slot)
                m = std::max(m, counts[slot]);
            blockMost[b] = m;
            stale[b] = 0;
        }
        most = std::max(most, blockMost[b]);
    }
    // most starts at 0, so negative or zero counts never make a cell busiest; -1 then means no
    // votes.
    if (most <= 0)
        return -1;
    // Among cells with the greatest count the lowest index wins, that is the lowest row and then
    // the lowest column.
    int32_t best = std::numeric_limits<int32_t>::max();
    for (size_t b = 0; b < blockMost.size(); ++b) {
        if (blockMost[b] != most)
            continue;
        const size_t end = std::min(counts.size(), (b + 1) * blockSize);
        for (size_t slot = b * blockSize; slot < end; ++slot) {
            if (counts[slot] == most)
                best = std::min(best, cells[slot]);
        }
    }
    return best;
}

void drawVoteLine(VoteGrid& grid, const KVVector2D<double>& p1, const KVVector2D<double>& p2, int add)
{
    walkVoteLine(grid.nx, grid.ny, p1, p2, [&](int32_t cell) { grid.add(cell, add); });
}

void voteChordBisector(VoteGrid& grid, const KVVector2D<double>& p1, const KVVector2D<double>& p2, double a,
                       double b, const KVVector2D<double>& origin, double cellSize, int add)
{
    walkChordBisector(grid.nx, grid.ny, p1, p2, a, b, origin, cellSize,
                      [&](int32_t cell) { grid.add(cell, add); });
}

void ChordVotes::cast(VoteGrid& grid, const KVVector2D<double>& p1, const KVVector2D<double>& p2, double a, double b,
                      const KVVector2D<double>& origin, double cellSize)
{
    // Every slot voted for is recorded so that withdraw can take back exactly this chord's votes;
    // ends[k] is one past chord k's last vote, so chords are numbered in casting order.
    walkChordBisector(grid.nx, grid.ny, p1, p2, a, b, origin, cellSize, [&](int32_t cell) {
        const int32_t slot = grid.slotOf(cell);
        grid.addToSlot(slot, 1);
        voteSlots.push_back(slot);
    });
    ends.push_back(voteSlots.size());
}

void ChordVotes::reserve(size_t voteCount, size_t chordCount)
{
    voteSlots.reserve(voteCount);
    ends.reserve(chordCount);
}

void ChordVotes::withdraw(VoteGrid& grid, size_t chord) const
{
    // Chord k's votes are those in [ends[k - 1], ends[k]), with 0 as the start of the first.
    for (size_t i = chord == 0 ? 0 : ends[chord - 1]; i < ends[chord]; ++i)
        grid.addToSlot(voteSlots[i], -1);
}

} // namespace circleVotes
} // namespace KVMath

namespace {

using KVMath::circleVotes::VoteGrid;

// firstBreak and secondBreak are the contour's break entries at the segment's two vertices, used
// as the range of profile points the chord covers.
struct Chord
{
    KVVector2D<double> p1;
    KVVector2D<double> p2;
    int firstBreak;
    int secondBreak;
};

bool finitePoint(const KVVector2D<double>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Segments whose bisector is defined: finite, distinct ends.
std::vector<Chord> votingChords(const KVMath::cornerPolylines::Contour& contour)
{
    std::vector<Chord> chords;
    for (size_t k = 0; k + 1 < contour.vertices.size(); ++k) {
        const KVVector2D<double>& a = contour.vertices[k];
        const KVVector2D<double>& b = contour.vertices[k + 1];
        // Non-finite ends or identical ends have no bisector direction.
        if (!finitePoint(a) || !finitePoint(b) || (a.x == b.x && a.y == b.y))
            continue;
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Ends far enough apart to overflow the squared length are dropped too.
        if (!std::isfinite(std::sqrt(dx * dx + dy * dy)))
            continue;
        chords.push_back({a, b, contour.breaks[k], contour.breaks[k + 1]});
    }
    return chords;
}

// The radius bin of r; bounded before the conversion (only absurd radius ranges reach the bound).
long long binOf(double r, double minRadius, double resolution)
{
    // Bins are half a resolution wide; the offset of 4 keeps candidates down to minRadius -
    // resolution (bin 2) positive. minRadius 10, resolution 1, r = 12.3 gives floor(4.6) + 4 = 8.
    const double b = std::floor(2 * (r - minRadius) / resolution);
    return (long long)std::max(-1e15, std::min(1e15, b)) + 4;
}

} // namespace

bool findCircle(KVMath::KVProfile& profile, double& centerX, double& centerY, double& radius,
                double& eccentricity, double maxGap, double maxDeviation, double resolution, double minRadius,
                double maxRadius)
{
    centerX = 0;
    centerY = 0;
    radius = 0;
    eccentricity = 0;
    // Invalid resolution or radius range: false with every output 0.
    if (!(resolution > 0) || !std::isfinite(resolution) || !std::isfinite(minRadius) || !std::isfinite(maxRadius)
        || maxRadius < minRadius)
        return false;
    if (profile.size() < 1)
        return false;

    const std::vector<KVMath::cornerPolylines::Contour> contours =
        KVMath::cornerPolylines::extract(profile, maxGap, maxDeviation);

    bool found = false;
    int bestPointCount = 0;
    for (const KVMath::cornerPolylines::Contour& contour : contours) {
        const std::vector<Chord> chords = votingChords(contour);
        // Fewer than three usable chords cannot give an accepted fit, so the contour is skipped.
        if (chords.size() < 3)
            continue;

        double minX = chords[0].p1.x, maxX = minX, minY = chords[0].p1.y, maxY = minY;
        for (const Chord& c : chords) {
            for (const KVVector2D<double>& p : {c.p1, c.p2}) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        }
        // The grid covers the chords' bounding box widened by maxRadius on every side: a width of
        // 10 with maxRadius 5 and resolution 1 gives ceil(21) = 21 columns.
        const double nxd = std::ceil((maxX - minX + 2 * maxRadius) / resolution + 1);
        const double nyd = std::ceil((maxY - minY + 2 * maxRadius) / resolution + 1);
        const double maxCells = double(std::numeric_limits<int32_t>::max());
        // Skips NaN, empty and grids whose cell index would not fit 32 bits.
        if (!(nxd >= 1) || !(nyd >= 1) || nxd > maxCells || nyd > maxCells || nxd * nyd > maxCells)
            continue;
        VoteGrid grid;
        grid.nx = int(nxd);
        grid.ny = int(nyd);
        const KVVector2D<double> origin(minX - maxRadius, minY - maxRadius);
        // Each bisector half visits about (maxRadius - minRadius) / resolution cells,
        // and the bisectors of an arc's chords share many cells near its centre: the
        // table is sized for half the votes (a smaller table, fewer fresh pages to
        // touch) and grows past that when needed.
        const double perChord = 2 * (std::fabs(maxRadius - minRadius) / resolution + 3);
        // The vote estimate is capped at 2^22 so reservation stays bounded for wide radius ranges.
        const size_t voteBound = size_t(std::min(double(1 << 22), perChord * double(chords.size())));
        grid.reserve(voteBound / 2, voteBound);
        KVMath::circleVotes::ChordVotes votes;
        votes.reserve(voteBound, chords.size());
        for (const Chord& c : chords)
            votes.cast(grid, c.p1, c.p2, minRadius, maxRadius, origin, resolution);

        std::vector<bool> used(chords.size(), false);
        for (;;) {
            const int64_t cell = grid.busiest();
            if (cell < 0)
                break;
            const KVVector2D<double> c0(double(cell % grid.nx) * resolution + origin.x,
                                        double(cell / grid.nx) * resolution + origin.y);

            std::vector<std::pair<size_t, double>> candidates;
            for (size_t k = 0; k < chords.size(); ++k) {
                if (used[k])
                    continue;
                const Chord& c = chords[k];
                const double mx = (c.p1.x + c.p2.x) / 2, my = (c.p1.y + c.p2.y) / 2;
                const double dx = c.p2.x - c.p1.x, dy = c.p2.y - c.p1.y;
                const double length = std::sqrt(dx * dx + dy * dy);
                // along is the offset of the midpoint from the centre measured along the chord;
                // near 0 means the centre lies close to the chord's bisector. r is the midpoint's
                // distance from the centre.
                const double along = (dx / length) * (mx - c0.x) + (dy / length) * (my - c0.y);
                const double r = std::sqrt((mx - c0.x) * (mx - c0.x) + (my - c0.y) * (my - c0.y));
                // Accepts chords within two resolutions of the bisector and up to one resolution
                // outside the radius range.
                if (std::fabs(along) < 2 * resolution && minRadius - resolution <= r && r <= maxRadius + resolution)
                    candidates.emplace_back(k, r);
            }
            // Radius histogram over the candidates only; the lowest of the fullest bins.
            std::map<long long, int> bins;
            for (const auto& cand : candidates)
                ++bins[binOf(cand.second, minRadius, resolution)];
            // With no candidates modeBin stays 0, nothing is accepted below, and the loop ends.
            long long modeBin = 0;
            int modeCount = 0;
            for (const auto& bin : bins) {
                if (bin.second > modeCount) {
                    modeBin = bin.first;
                    modeCount = bin.second;
                }
            }
            // The bin's lower edge back as a distance: bin 8 with minRadius 10 and resolution 1
            // gives 12.
            const double r0 = minRadius + double(modeBin - 4) * resolution / 2;

            QList<KVVector2D<double>> arcPoints;
            int accepted = 0;
            for (const auto& cand : candidates) {
                // Only candidates within one resolution of the mode's radius are taken.
                if (!(std::fabs(cand.second - r0) < resolution))
                    continue;
                const Chord& c = chords[cand.first];
                // Each chord contributes the points from its first break up to, not including, its
                // second, so adjacent chords add disjoint points.
                for (int i = c.firstBreak; i < c.secondBreak; ++i)
                    arcPoints.append(contour.points[size_t(i)]);
                used[cand.first] = true;
                // Withdrawing the accepted chords' votes lets the next busiest cell reflect only
                // what is left.
                votes.withdraw(grid, cand.first);
                ++accepted;
            }
            // Every iteration must take some votes away, or it would repeat for ever.
            if (accepted == 0)
                break;
            // Fits only groups of three or more chords with more points than any earlier fit in
            // any contour; a later fit with equal points does not replace it.
            if (accepted >= 3 && arcPoints.size() > bestPointCount) {
                KVVector2D<double> center;
                double r = 0;
                double e = 0;
                KVMath::specialFunctionsForPrimitives::lsc(arcPoints, center, r);
                KVMath::specialFunctionsForPrimitives::ellipseEccentricity(arcPoints, center, e);
                centerX = center.x;
                centerY = center.y;
                radius = r;
                eccentricity = e;
                found = true;
                bestPointCount = arcPoints.size();
            }
        }
    }
    return found;
}
