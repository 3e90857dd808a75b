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
        invStep_ = 1.0 / double(step);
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
    // The start of cell i, when the starts are stored.
    float startOf(int64_t i) const { return starts_[size_t(i)]; }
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
        double g = (double(c) - double(start_)) * invStep_;
        if (!(g >= 0.0))
            g = 0.0;
        if (g > double(count_ - 1))
            g = double(count_ - 1);
        const int64_t guess = int64_t(g);
        const float* st = starts_.data();
        const float reach = reach_;
        // Mostly the guess is the answer; the searches are for the rest.
        if (st[guess] <= b && (guess + 1 == count_ || !(st[guess + 1] <= b)))
            last = guess;
        else
            last = partitionPointFrom(count_, guess, [st, b](int64_t i) { return st[i] <= b; }) - 1;
        if (last < 0)
            return false;
        if (!(st[guess] + reach < a) && (guess == 0 || st[guess - 1] + reach < a))
            first = guess;
        else if (guess > 0 && !(st[guess - 1] + reach < a) && (guess == 1 || st[guess - 2] + reach < a))
            first = guess - 1; // on the face shared with the cell before
        else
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
    double invStep_ = 0.0;
    float reach_ = 0.0f;
    float margin_ = 0.0f;
    int64_t count_ = 0;
    bool stored_ = true;
    std::vector<float> starts_;
    std::vector<int64_t> first_;
    std::vector<int64_t> last_;
    std::vector<float> firstStart_;
};

// A point index under a sort key.
struct KeyedIndex
{
    uint64_t key;
    int32_t index;
};

// Sorts entries (anything with a uint64_t `key`) by key, keeping the order of
// equal keys. Counting when the keys (all below keyCount) are few for the
// entries, a merge sort otherwise. The two buffers are reused from call to call.
template<typename Entry>
void stableSortByKey(std::vector<Entry>& v, uint64_t keyCount, std::vector<uint32_t>& counts,
                     std::vector<Entry>& scratch)
{
    if (v.size() < 2)
        return;
    if (keyCount <= 4 * uint64_t(v.size()) + 1024) {
        counts.assign(size_t(keyCount) + 1, 0);
        for (const Entry& e : v)
            ++counts[size_t(e.key) + 1];
        for (size_t k = 1; k < counts.size(); ++k)
            counts[k] += counts[k - 1];
        scratch.resize(v.size());
        for (const Entry& e : v)
            scratch[counts[size_t(e.key)]++] = e;
        v.swap(scratch);
        return;
    }
    std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

} // namespace detail
} // namespace KVMath
