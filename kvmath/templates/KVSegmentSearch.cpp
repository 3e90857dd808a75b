/*
 * Implements the backtracking template search and its default callbacks. templateSearch places one
 * segment entry per template line, level by level. It skips any segment already held by a lower
 * level and asks the check callback to accept each partial choice; a complete choice is either
 * returned at once or offered to the best callback. defaultCheckFunction reads pairwise gap, angle
 * and turn limits from tables that initDefaultCheckFunctionParams allocates and
 * clearDefaultCheckFunctionParams releases, while defaultBestFunction compares total lengths.
 */
#include "KVSegmentSearch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Every double table uses this value to mark an absent limit, and the checks compare against it
// with ==.
constexpr double kNoLimit = -1.0;

struct Directed
{
    double sx, sy, ex, ey;
};

// Entry 7 names segment 3 reversed, so the result runs from its (x2, y2) to its (x1, y1).
Directed directed(const LinePP* segments, int entry)
{
    const LinePP& s = segments[entry / 2];
    if (entry & 1)
        return { s.x2, s.y2, s.x1, s.y1 };
    return { s.x1, s.y1, s.x2, s.y2 };
}

double segmentLength(const LinePP& s)
{
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    return std::sqrt(dx * dx + dy * dy);
}

// The dot product of two unit vectors may round just past ±1; arccos would give NaN.
double clampedCos(double c)
{
    // NaN (a zero-length segment) stays NaN.
    return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
}

} // namespace

void initDefaultCheckFunctionParams(DefaultCheckFunctionParams& params, int n)
{
    // A non-positive n gives empty tables rather than a negative count turned into a huge
    // allocation.
    const size_t cells = n > 0 ? size_t(n) * size_t(n) : 0;
    params.n = n;
    params.maxDist = new double[cells];
    params.minDist = new double[cells];
    params.maxAngle = new double[cells];
    params.minAngle = new double[cells];
    params.turnSign = new int[cells];
    std::fill_n(params.maxDist, cells, kNoLimit);
    std::fill_n(params.minDist, cells, kNoLimit);
    std::fill_n(params.maxAngle, cells, kNoLimit);
    std::fill_n(params.minAngle, cells, kNoLimit);
    std::fill_n(params.turnSign, cells, 0);
}

void clearDefaultCheckFunctionParams(DefaultCheckFunctionParams params)
{
    delete[] params.maxDist;
    delete[] params.minDist;
    delete[] params.maxAngle;
    delete[] params.minAngle;
    delete[] params.turnSign;
}

bool defaultCheckFunction(LinePP* segments, int* choice, int level, void* param)
{
    const auto* limits = static_cast<const DefaultCheckFunctionParams*>(param);
    const int n = limits->n;
    const Directed current = directed(segments, choice[level]);

    // Each earlier line's end is measured to the current line's start. At level 0 there is no
    // earlier line, so the first placed line always passes.
    for (int j = 0; j < level; ++j) {
        const int i = level * n + j;
        const double maxDist = limits->maxDist[i];
        const double minDist = limits->minDist[i];
        if (maxDist == kNoLimit && minDist == kNoLimit)
            continue;
        const Directed earlier = directed(segments, choice[j]);
        const double gx = current.sx - earlier.ex;
        const double gy = current.sy - earlier.ey;
        const double d = std::sqrt(gx * gx + gy * gy);
        if ((maxDist != kNoLimit && d > maxDist) || (minDist != kNoLimit && d < minDist))
            return false;
    }
    if (level == 0)
        return true;

    const double cdx = current.ex - current.sx;
    const double cdy = current.ey - current.sy;
    // A zero-length current segment divides by zero; the resulting NaN angle fails every
    // comparison, so angle limits cannot reject it.
    const double cLength = std::sqrt(cdx * cdx + cdy * cdy);
    const double ukx = cdx / cLength;
    const double uky = cdy / cLength;
    for (int j = 0; j < level; ++j) {
        const int i = level * n + j;
        const double maxAngle = limits->maxAngle[i];
        const double minAngle = limits->minAngle[i];
        if (maxAngle == kNoLimit && minAngle == kNoLimit)
            continue;
        const Directed earlier = directed(segments, choice[j]);
        const double edx = earlier.ex - earlier.sx;
        const double edy = earlier.ey - earlier.sy;
        const double eLength = std::sqrt(edx * edx + edy * edy);
        const double ujx = edx / eLength;
        const double ujy = edy / eLength;
        // Example: earlier direction (1, 0) and current (0, 1) give cosine 0, hence π/2, and cross
        // product 1, hence turn +1.
        const double angle = std::acos(clampedCos(ujx * ukx + ujy * uky));
        // A zero cross product, whether straight on or reversed, counts as -1.
        const int turn = ujx * uky - ujy * ukx > 0 ? 1 : -1;
        const int wanted = limits->turnSign[i];
        if (wanted != 0 && turn != wanted)
            return false;
        if ((maxAngle != kNoLimit && angle > maxAngle) || (minAngle != kNoLimit && angle < minAngle))
            return false;
    }
    return true;
}

bool defaultBestFunction(LinePP* segments, int* candidate, int* currentBest, int lineCount, void*)
{
    // A best whose first entry is negative means nothing has been found yet, so any candidate
    // replaces it.
    if (currentBest[0] < 0)
        return true;
    double candidateSum = 0;
    double bestSum = 0;
    for (int k = 0; k < lineCount; ++k)
        candidateSum += segmentLength(segments[candidate[k] / 2]);
    for (int k = 0; k < lineCount; ++k)
        bestSum += segmentLength(segments[currentBest[k] / 2]);
    return candidateSum > bestSum;
}

bool templateSearch(LinePP* segments, int segmentCount, int lineCount, bool (*check)(LinePP*, int*, int, void*),
                    void* checkParam, bool (*best)(LinePP*, int*, int*, int, void*), void* bestParam, bool findBest,
                    bool bothDirections, int*& result)
{
    if (lineCount < 1)
        return false;
    // Forward-only mode steps over the odd (reversed) entries. Empty sits one step below 0, so the
    // first increment lands on entry 0.
    const int step = bothDirections ? 1 : 2;
    const int empty = -step;
    // With no segments end is 0, so the first increment already runs out and the search returns
    // false.
    const int end = segmentCount > 0 ? 2 * segmentCount : 0;

    int level = 0;
    if (!result) {
        result = new int[lineCount];
        std::fill_n(result, lineCount, empty);
    } else {
        // Resuming needs a complete choice to continue after; anything else would have
        // the check read lines that have no segment.
        for (int k = 0; k < lineCount; ++k) {
            if (result[k] < 0 || result[k] >= end)
                return false;
        }
        // Resuming at the last level makes the next increment move past the returned choice; the
        // lower levels keep their entries and are counted into usedBelow.
        level = lineCount - 1;
    }

    // The search works on a copy, so in best mode result holds only the preferred choices while
    // the search moves on.
    std::vector<int> working(result, result + lineCount);
    int* choice = working.data();
    // How many lower levels hold each segment: the each-segment-once test in one look.
    std::vector<int> usedBelow(size_t(segmentCount > 0 ? segmentCount : 0), 0);
    for (int k = 0; k < level; ++k)
        ++usedBelow[size_t(choice[k] / 2)];
    bool found = false;
    for (;;) {
        // Example: 2 segments, 2 lines, forward only: step 2, end 4. The order is {0, 2}, then {2,
        // 0}; level 1 skips entry 0 while level 0 holds segment 0.
        choice[level] += step;
        if (choice[level] >= end) {
            // An exhausted level is reset to empty so that a later descent restarts it at 0. The
            // level below, about to advance, then releases its segment.
            choice[level] = empty;
            if (--level < 0)
                return found;
            --usedBelow[size_t(choice[level] / 2)];
            continue;
        }
        if (usedBelow[size_t(choice[level] / 2)] > 0)
            continue;
        if (!check(segments, choice, level, checkParam))
            continue;
        if (level + 1 < lineCount) {
            // A segment is marked used only on descent; the last level needs no mark because it
            // advances next.
            ++usedBelow[size_t(choice[level] / 2)];
            ++level;
            continue;
        }
        found = true;
        if (!findBest) {
            std::copy(working.begin(), working.end(), result);
            return true;
        }
        // Best mode keeps looping and advances the last level past each complete choice until the
        // whole space has been visited.
        if (best(segments, choice, result, lineCount, bestParam))
            std::copy(working.begin(), working.end(), result);
    }
}
