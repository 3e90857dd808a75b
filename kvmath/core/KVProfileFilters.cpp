#include "KVCircle.h"
#include "KVProfile.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace KVMath {

namespace {

// Weights of the current point (0) and its 19 predecessors; they sum to 1.0001.
constexpr float kKihWeights[20] = { 0.0f,    0.0013f, 0.0047f, 0.0117f, 0.0238f, 0.0407f, 0.0612f,
                                    0.0824f, 0.1011f, 0.1139f, 0.1185f, 0.1139f, 0.1011f, 0.0824f,
                                    0.0612f, 0.0407f, 0.0238f, 0.0117f, 0.0047f, 0.0013f };

// Single-precision pi, as the rest of the polar frame uses it.
constexpr float kPi = 3.1415927f;

// The heights of a window kept in ascending order, NaN heights only counted. Equal
// heights (+0 and -0 among them) stay in the order they entered, so that the
// element at a rank is the one a stable sort of the window puts there: a new height
// goes after its equals, and the oldest of a group of equals, the one that leaves
// first, is found first.
class SortedWindow
{
public:
    explicit SortedWindow(int capacity) { values.reserve(std::size_t(capacity)); }

    void insert(float v)
    {
        if (std::isnan(v)) {
            ++nanCount;
            return;
        }
        values.insert(std::upper_bound(values.begin(), values.end(), v), v);
    }

    void remove(float v)
    {
        if (std::isnan(v)) {
            --nanCount;
            return;
        }
        values.erase(std::lower_bound(values.begin(), values.end(), v));
    }

    bool hasNaN() const { return nanCount > 0; }
    float at(int rank) const { return values[std::size_t(rank)]; }

private:
    std::vector<float> values;
    int nanCount = 0;
};

// Rank `rank` of the window [begin, begin + window) after a stable sort by height in
// which a NaN never moves and nothing crosses it: the NaN itself when one stands at
// that rank, else the element of that rank within the run between NaNs around it.
float rankBetweenNaNs(const std::vector<float>& y, int begin, int window, int rank,
                      std::vector<std::pair<float, int>>& scratch)
{
    const int m = begin + rank;
    if (std::isnan(y[std::size_t(m)]))
        return y[std::size_t(m)];
    int a = m;
    while (a > begin && !std::isnan(y[std::size_t(a - 1)]))
        --a;
    int b = m + 1;
    while (b < begin + window && !std::isnan(y[std::size_t(b)]))
        ++b;
    scratch.clear();
    for (int k = a; k < b; ++k)
        scratch.emplace_back(y[std::size_t(k)], k);
    const auto nth = scratch.begin() + (m - a);
    std::nth_element(scratch.begin(), nth, scratch.end(), [](const std::pair<float, int>& l, const std::pair<float, int>& r) {
        return l.first < r.first || (!(r.first < l.first) && l.second < r.second);
    });
    return nth->first;
}

// The outline about its fitted circle: x the angle in degrees, y the radius, in
// ascending angle. False when no circle fits (fewer than three points, or all on a
// line); the working copy is then of no use.
bool enterPolarFrame(const KVProfile& p, KVProfile& w, KVCircle& circle)
{
    w = p;
    if (!circle.calcFromPointCloud(w, nullptr))
        return false;
    w.shift(-circle.x, -circle.y, 0.0f);
    w.toPolar();
    for (KVPointXY& q : w.points)
        std::swap(q.x, q.y);
    w.sort(Ascending, Ascending);
    return true;
}

void leavePolarFrame(KVProfile& w, const KVCircle& circle, KVProfile& p)
{
    for (KVPointXY& q : w.points)
        std::swap(q.x, q.y);
    w.toEvklid();
    w.shift(circle.x, circle.y, 0.0f);
    p = w;
}

} // namespace

void KVProfile::medFilt(KVProfile& out, int window)
{
    const int n = points.size();
    if (window < 1 || n < window)
        return;
    // Each window writes its first index; the window starting at n - window is unused.
    const int count = n - window;
    if (count < 1 || out.size() < count)
        return;

    std::vector<float> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        y[std::size_t(i)] = points.at(i).y;

    const int rank = window / 2;
    SortedWindow sorted(window);
    std::vector<std::pair<float, int>> scratch;
    for (int k = 0; k < window; ++k)
        sorted.insert(y[std::size_t(k)]);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            sorted.remove(y[std::size_t(i - 1)]);
            sorted.insert(y[std::size_t(i + window - 1)]);
        }
        out.points[i].y = sorted.hasNaN() ? rankBetweenNaNs(y, i, window, rank, scratch) : sorted.at(rank);
    }
}

void KVProfile::wndFilter(int window)
{
    const int n = points.size();
    if (window < 1 || n - window < 1)
        return;
    // Divisor 2.5, not 2: the mean lands before the window's middle.
    const int offset = int(float(window) / 2.5f);
    for (int i = 0; i < n - window; ++i) {
        float sum = 0.0f;
        for (int k = i; k < i + window; ++k)
            sum += points.at(k).y;
        // Written at once, so later windows average earlier means (recursive).
        points[i + offset].y = sum / float(window);
    }
}

void KVProfile::kihFilter20(KVProfile& out, float maxStep)
{
    const int n = points.size();
    if (n < 20 || out.size() < n)
        return;
    // All values are formed before anything is written, so out may be the profile.
    std::vector<float> x(static_cast<std::size_t>(n)), f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[std::size_t(i)] = points.at(i).x;
        f[std::size_t(i)] = points.at(i).y;
    }
    std::vector<float> filtered(f);
    for (int i = 20; i < n; ++i) {
        // The point after a gap is taken as it is.
        if (!std::isnan(maxStep) && x[std::size_t(i)] - x[std::size_t(i - 1)] > maxStep)
            continue;
        float sum = 0.0f;
        for (int k = 0; k < 20; ++k)
            sum += kKihWeights[k] * f[std::size_t(i - k)];
        filtered[std::size_t(i)] = sum;
    }
    for (int i = 0; i < n; ++i) {
        KVPointXY& q = out.points[i];
        q.x = x[std::size_t(i)];
        q.y = filtered[std::size_t(i)];
    }
}

void KVProfile::kihFilter20(float maxStep)
{
    kihFilter20(*this, maxStep);
}

void KVProfile::diffFilt(KVProfile& out, int window)
{
    const int n = points.size();
    if (window < 1 || n - 2 < window || out.size() < n)
        return;
    const int h = window / 2;
    // Each window reads from its own index on and writes that index, so earlier
    // writes never enter later windows.
    for (int i = 0; i < n + 1 - window; ++i) {
        float sy = 0.0f;
        float sx = 0.0f;
        for (int k = i + h; k < i + window; ++k) {
            sy += out.points.at(k).y;
            sx += out.points.at(k).x;
        }
        for (int k = i; k < i + h; ++k) {
            sy -= out.points.at(k).y;
            sx -= out.points.at(k).x;
        }
        out.points[i].y = sy / sx;
    }
}

bool KVProfile::splashFilter(KVProfile& p, float maxCurvature, float maxLength)
{
    const int n = p.size();
    if (n < 6)
        return false;
    std::vector<float> d1(std::size_t(n - 1)), d2(std::size_t(n - 2));
    for (int k = 0; k + 1 < n; ++k)
        d1[std::size_t(k)] = p.points.at(k + 1).y - p.points.at(k).y;
    for (int k = 0; k + 2 < n; ++k)
        d2[std::size_t(k)] = d1[std::size_t(k + 1)] - d1[std::size_t(k)];

    std::vector<bool> marked(std::size_t(n), false);
    bool any = false;
    int k = 0;
    while (k < n - 2) {
        if (!(std::fabs(d2[std::size_t(k)]) > maxCurvature)) {
            ++k;
            continue;
        }
        // A spike runs smoothly from a sharp bend to the next bend, a long step or
        // the end of the scan; its end point goes with it.
        float s = 0.0f;
        int j = k + 1;
        while (j < n - 2 && std::fabs(d2[std::size_t(j)]) < maxCurvature) {
            const float dx = p.points.at(j).x - p.points.at(j - 1).x;
            if (!(dx < maxLength))
                break;
            s += dx;
            ++j;
        }
        if (s <= maxLength) {
            for (int m = k; m <= j; ++m)
                marked[std::size_t(m)] = true;
            any = true;
        }
        k = j;
    }
    if (!any)
        return false;
    QList<KVPointXY> kept;
    kept.reserve(n);
    for (int i = 0; i < n; ++i)
        if (!marked[std::size_t(i)])
            kept.append(p.points.at(i));
    p.points.swap(kept);
    return true;
}

bool KVProfile::splashFilterPolar(KVProfile& p, float radius, float maxCurvature, float maxLength)
{
    KVProfile w;
    KVCircle circle;
    if (p.isEmpty() || !enterPolarFrame(p, w, circle))
        return false;
    const float maxAngle = (maxLength * 180.0f) / (radius * kPi);
    const int n = w.size();
    auto r = [&w](int i) { return w.points.at(i).y; };
    auto angle = [&w](int i) { return w.points.at(i).x; };

    // The outline is closed: the last differences reach back to the first point.
    std::vector<float> d1(static_cast<std::size_t>(n)), d2(static_cast<std::size_t>(n));
    for (int k = 0; k + 1 < n; ++k)
        d1[std::size_t(k)] = r(k + 1) - r(k);
    d1[std::size_t(n - 1)] = r(n - 1) - r(0);
    for (int k = 0; k + 1 < n; ++k)
        d2[std::size_t(k)] = d1[std::size_t(k + 1)] - d1[std::size_t(k)];
    d2[std::size_t(n - 1)] = d1[std::size_t(n - 1)] - d1[0];

    std::vector<bool> marked(std::size_t(n), false);
    bool any = false;
    int k = 0;
    while (k < n) {
        if (!(std::fabs(d2[std::size_t(k)]) > maxCurvature)) {
            ++k;
            continue;
        }
        float s = 0.0f;
        int j = k + 1;
        while (j < n && std::fabs(d2[std::size_t(j)]) < maxCurvature) {
            const float da = angle(j) - angle(j - 1);
            if (!(da < maxAngle))
                break;
            s += da;
            ++j;
        }
        if (s <= maxAngle) {
            for (int m = k; m <= j; ++m)
                marked[std::size_t(m < n ? m : 0)] = true;
            any = true;
        }
        k = j;
    }
    if (!any)
        return false;
    QList<KVPointXY> kept;
    kept.reserve(n);
    for (int i = 0; i < n; ++i)
        if (!marked[std::size_t(i)])
            kept.append(w.points.at(i));
    w.points.swap(kept);
    leavePolarFrame(w, circle, p);
    return true;
}

void KVProfile::wndFilterPolar(KVProfile& p, float maxDeviation, int window, int offset)
{
    const int n = p.size();
    if (n < 1 || window < 1 || window > n)
        return;
    KVProfile w;
    KVCircle circle;
    if (!enterPolarFrame(p, w, circle))
        return;
    const int shift = ((offset % n) + n) % n;
    auto r = [&w](int i) -> float& { return w.points[i].y; };

    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < window; ++k)
            sum += r((i + k) % n);
        float mean = sum / float(window);
        if (!std::isnan(maxDeviation)) {
            for (int k = 0; k < window; ++k) {
                float& v = r((i + k) % n);
                if (std::fabs(v - mean) > maxDeviation)
                    v = kNaN;
            }
            float kept = 0.0f;
            int count = 0;
            for (int k = 0; k < window; ++k) {
                const float v = r((i + k) % n);
                if (!std::isnan(v)) {
                    kept += v;
                    ++count;
                }
            }
            // Every value rejected: the mean is NaN, and so are the replacements.
            mean = kept / float(count);
            for (int k = 0; k < window; ++k) {
                float& v = r((i + k) % n);
                if (std::isnan(v))
                    v = mean;
            }
        }
        r((i + shift) % n) = mean;
    }
    leavePolarFrame(w, circle, p);
}

} // namespace KVMath
