#pragma once
// Internal: the cells of the density filters' grid walk, found from the points.
//
// The filters walk "for (s = start; s < end; s += step)" on each axis (the sum in
// float, so the cell starts are not evenly spaced) and look at the points of each
// cell. Asking every cell for its points would scan the cloud once per cell; here
// each point is asked for its cells instead, with the same float cell limits, and
// the points are then grouped by cell in the walk's order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace KVMath {
namespace detail {

// First index in [0, n) at which a monotone predicate (true on a prefix, then
// false) is false; n when it never is. Searches outwards from a guess, so a good
// guess costs a couple of probes.
template<typename Pred>
int64_t partitionPointFrom(int64_t n, int64_t guess, Pred pred)
{
    if (n <= 0)
        return 0;
    guess = std::min(std::max(guess, int64_t(0)), n - 1);
    int64_t lo, hi; // pred is true below lo, false from hi on
    if (pred(guess)) {
        lo = guess + 1;
        int64_t step = 1;
        int64_t probe = guess + 1;
        while (probe < n && pred(probe)) {
            lo = probe + 1;
            step *= 2;
            probe = guess + step;
        }
        hi = std::min(probe, n);
    } else {
        hi = guess;
        int64_t step = 1;
        int64_t probe = guess - 1;
        while (probe >= 0 && !pred(probe)) {
            hi = probe;
            step *= 2;
            probe = guess - step;
        }
        lo = probe < 0 ? 0 : probe + 1;
    }
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// One axis of the walk. Cell i starts at s_i and reaches to s_i + reach (float);
// a coordinate c is a candidate of cell i when s_i - margin <= c <= s_i + reach +
// margin. With margin 0 that is exactly the inclusive box test of the walk.
class GridAxis
{
public:
    // Lays the cell starts. False when the walk would never end: the float start
    // does not move (step too small for it, or not a positive number).
    // Up to maxStored starts are kept; a longer axis is walked again per query
    // batch instead (see prepare).
    bool build(float start, float end, float step, float reach, float margin, int64_t maxStored)
    {
        start_ = start;
        step_ = step;
        reach_ = reach;
        margin_ = margin;
        starts_.clear();
        count_ = 0;
        if (!(step > 0.0f))
            return false;
        float s = start;
        while (s < end) {
            if (count_ < maxStored)
                starts_.push_back(s);
            ++count_;
            const float next = s + step;
            if (!(next > s) || count_ >= kMaxCells)
                return false;
            s = next;
        }
        stored_ = count_ <= maxStored;
        if (!stored_)
            starts_.clear();
        return true;
    }

    int64_t cellCount() const { return count_; }
    bool stored() const { return stored_; }
    float step() const { return step_; }

    // For a long axis: finds the cells of all coordinates at once by one more walk
    // over the sorted coordinates. Needed before cellsOf when !stored().
    void prepare(const std::vector<float>& coords)
    {
        if (stored_)
            return;
        const size_t n = coords.size();
        first_.assign(n, count_);
        last_.assign(n, -1);
        firstStart_.assign(n, 0.0f);
        std::vector<uint32_t> order;
        order.reserve(n);
        for (size_t i = 0; i < n; ++i)
            if (!std::isnan(coords[i]))
                order.push_back(uint32_t(i));
        std::stable_sort(order.begin(), order.end(),
                         [&coords](uint32_t a, uint32_t b) { return coords[a] < coords[b]; });
        // Both thresholds grow with the coordinate, so one pointer each suffices.
        size_t u = 0, v = 0;
        float s = start_;
        for (int64_t i = 0; i < count_; ++i) {
            const float hi = s + reach_;
            while (u < order.size() && coords[order[u]] - margin_ <= hi) {
                first_[order[u]] = i;
                firstStart_[order[u]] = s;
                ++u;
            }
            while (v < order.size() && coords[order[v]] + margin_ < s) {
                last_[order[v]] = i - 1;
                ++v;
            }
            s = s + step_;
        }
        for (; v < order.size(); ++v)
            last_[order[v]] = count_ - 1;
    }

    // The candidate cells [first, last] of coordinate c of point `index`, and the
    // start of the first; false when there are none.
    bool cellsOf(size_t index, float c, int64_t& first, int64_t& last, float& firstStart) const
    {
        if (std::isnan(c) || count_ == 0)
            return false;
        if (!stored_) {
            first = first_[index];
            last = last_[index];
            firstStart = firstStart_[index];
            return first <= last;
        }
        const float a = c - margin_;
        const float b = c + margin_;
        double g = (double(c) - double(start_)) / double(step_);
        if (!(g >= 0.0))
            g = 0.0;
        if (g > double(count_ - 1))
            g = double(count_ - 1);
        const int64_t guess = int64_t(g);
        const float* st = starts_.data();
        const float reach = reach_;
        last = partitionPointFrom(count_, guess, [st, b](int64_t i) { return st[i] <= b; }) - 1;
        if (last < 0)
            return false;
        first = partitionPointFrom(count_, guess, [st, a, reach](int64_t i) { return st[i] + reach < a; });
        if (first > last)
            return false;
        firstStart = st[first];
        return true;
    }

private:
    // Cell indexes must fit the 32-bit parts of a cell key; a float walk that does
    // not stall ends long before this.
    static constexpr int64_t kMaxCells = int64_t(1) << 31;

    float start_ = 0.0f;
    float step_ = 0.0f;
    float reach_ = 0.0f;
    float margin_ = 0.0f;
    int64_t count_ = 0;
    bool stored_ = true;
    std::vector<float> starts_;
    std::vector<int64_t> first_;
    std::vector<int64_t> last_;
    std::vector<float> firstStart_;
};

// A point's membership in one cell.
struct CellEntry
{
    uint32_t i, j, k; // cell along x, y, z
    int32_t index;    // point index
};

inline int bitWidth(int64_t n)
{
    int bits = 0;
    while (n > 0) {
        ++bits;
        n >>= 1;
    }
    return bits;
}

// The points of each non-empty cell, cells in the walk's order (x, then y, then
// z) and points in entry order within a cell, which is ascending point index when
// the entries were made in that order.
struct CellGroups
{
    std::vector<int32_t> index; // point indexes, cell after cell
    std::vector<size_t> ends;   // one past the last position of each cell in index
};

inline void groupByCell(const std::vector<CellEntry>& entries, int64_t nx, int64_t ny, int64_t nz, CellGroups& out)
{
    out.index.clear();
    out.ends.clear();
    const size_t n = entries.size();
    if (n == 0)
        return;
    out.index.reserve(n);
    const int bx = bitWidth(nx - 1), by = bitWidth(ny - 1), bz = bitWidth(nz - 1);
    const int total = bx + by + bz;
    if (total > 64) {
        std::vector<CellEntry> sorted = entries;
        auto cellLess = [](const CellEntry& a, const CellEntry& b) {
            if (a.i != b.i)
                return a.i < b.i;
            if (a.j != b.j)
                return a.j < b.j;
            return a.k < b.k;
        };
        std::stable_sort(sorted.begin(), sorted.end(), cellLess);
        for (size_t e = 0; e < n; ++e) {
            if (e > 0 && cellLess(sorted[e - 1], sorted[e]))
                out.ends.push_back(e);
            out.index.push_back(sorted[e].index);
        }
        out.ends.push_back(n);
        return;
    }
    // Stable radix sort on the packed cell key.
    struct Keyed
    {
        uint64_t key;
        int32_t index;
    };
    std::vector<Keyed> a(n), b(n);
    for (size_t e = 0; e < n; ++e) {
        const CellEntry& c = entries[e];
        a[e].key = (uint64_t(c.i) << (by + bz)) | (uint64_t(c.j) << bz) | uint64_t(c.k);
        a[e].index = c.index;
    }
    constexpr int digitBits = 11;
    constexpr size_t buckets = size_t(1) << digitBits;
    std::vector<size_t> count(buckets);
    for (int shift = 0; shift < total; shift += digitBits) {
        std::fill(count.begin(), count.end(), 0);
        for (const Keyed& x : a)
            ++count[(x.key >> shift) & (buckets - 1)];
        size_t sum = 0;
        for (size_t& c : count) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        for (const Keyed& x : a)
            b[count[(x.key >> shift) & (buckets - 1)]++] = x;
        a.swap(b);
    }
    for (size_t e = 0; e < n; ++e) {
        if (e > 0 && a[e].key != a[e - 1].key)
            out.ends.push_back(e);
        out.index.push_back(a[e].index);
    }
    out.ends.push_back(n);
}

} // namespace detail
} // namespace KVMath
