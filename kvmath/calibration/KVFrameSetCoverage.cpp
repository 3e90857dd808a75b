/*
 * Finds the central feature track of a frame set from per-column counts of non-zero values. A
 * track is a run of occupied columns bounded by empty columns, lying strictly inside the used
 * columns and enclosing at least 800 values. checkFrameSetCoverage first tries the run through
 * kCentreColumn, then runs starting ever further right and left of it. It writes each candidate to
 * the outputs as it tests it. countFrameValuesBetween and checkColumnFrameSpan run comparable
 * tests directly on the frames.
 */
#include "KVFrameSetCoverage.h"

#include "KVCalibrationConstants.h"

#include <array>

namespace KVMath {

using namespace calibration;

namespace {

int columnValueCount(unsigned short** frames, int c)
{
    int n = 0;
    for (int f = 0; f < kFrames; ++f)
        n += frames[c][f] != 0;
    return n;
}

// Non-zero values per column, counted once and summed by prefix, so that testing a
// candidate costs nothing beyond the span tests.
struct ColumnCounts
{
    std::array<int, kColumns> count{};
    // prefix[c] is the total of columns 0…c − 1. Example: with L = 10 and R = 14, prefix[14] −
    // prefix[11] counts columns 11-13.
    std::array<long long, kColumns + 1> prefix{};

    explicit ColumnCounts(unsigned short** frames)
    {
        for (int c = 0; c < kColumns; ++c) {
            count[c] = columnValueCount(frames, c);
            prefix[c + 1] = prefix[c] + count[c];
        }
    }
    // Columns outside the image count as empty, which stops the run scans at −1 and at kColumns.
    bool occupied(int c) const { return c >= 0 && c < kColumns && count[c] > 0; }
    bool enoughBetween(int left, int right) const
    {
        if (left + 1 >= right)
            return false;
        return prefix[right] - prefix[left + 1] >= 800;
    }
};

} // namespace

bool countFrameValuesBetween(unsigned short** frames, int left, int right)
{
    if (left + 1 >= right)
        return false;
    long long n = 0;
    for (int c = left + 1; c < right; ++c)
        n += columnValueCount(frames, c);
    return n >= 800;
}

bool checkColumnFrameSpan(unsigned short** frames, int column, int a, int b)
{
    int first = -1, last = -1;
    for (int f = 0; f < kFrames; ++f) {
        if (frames[column][f] != 0) {
            if (first < 0)
                first = f;
            last = f;
        }
    }
    // A column with no values has first = last = −1 and passes this test.
    if (last - first > 400)
        return false;
    if (a >= 1 && a <= 647 && b >= 1 && b <= 647 && a < b) {
        for (int f = 0; f < kFrames; ++f) {
            bool seen = false;
            for (int c = a; c < b && !seen; ++c)
                seen = frames[c][f] != 0;
            if (!seen)
                return false;
        }
    }
    return true;
}

void checkFrameSetCoverage(unsigned short** frames, int* left, int* right)
{
    *left = -1;
    *right = -1;
    const ColumnCounts counts(frames);
    int occupiedColumns = 0;
    for (int c = 0; c < kColumns; ++c)
        occupiedColumns += counts.occupied(c);
    // Fewer than 10 occupied columns give no candidate, and both outputs stay −1.
    if (occupiedColumns < 10)
        return;

    int firstUsed = 647;
    for (int c = 0; c <= 646; ++c) {
        if (counts.occupied(c)) {
            firstUsed = c;
            break;
        }
    }
    int lastUsed = 0;
    for (int c = 647; c >= 1; --c) {
        if (counts.occupied(c)) {
            lastUsed = c;
            break;
        }
    }
    if (!(firstUsed <= kCentreColumn && kCentreColumn <= lastUsed))
        return;

    // A candidate passes if its run is under 5 columns wide, or if the span test holds and it lies
    // between columns 100 and 548. It must also enclose 800 values and lie strictly inside the
    // used columns.
    auto accept = [&](int L, int R, bool spanTest) {
        *left = L;
        *right = R;
        const bool a = R - L < 5 || (spanTest && R < 548 && L > 100);
        return a && counts.enoughBetween(L, R) && firstUsed < L && R < lastUsed;
    };

    if (counts.occupied(kCentreColumn)) {
        int R = kCentreColumn;
        while (R < kColumns && counts.occupied(R))
            ++R;
        int L = kCentreColumn;
        while (L >= 0 && counts.occupied(L))
            --L;
        // Each of the centre run's two edge columns must hold values spanning at most 400 frames.
        const bool span = checkColumnFrameSpan(frames, R - 1, -1, -1) && checkColumnFrameSpan(frames, L + 1, -1, -1);
        if (accept(L, R, span))
            return;
    }

    // Runs are searched outward from the centre, the right one before the left at each distance.
    for (int d = 1; d <= 322; ++d) {
        const int cr = kCentreColumn + d;
        if (counts.occupied(cr) && !counts.occupied(cr - 1)) {
            int R = cr;
            while (R < kColumns && counts.occupied(R))
                ++R;
            if (accept(cr - 1, R, true))
                return;
        }
        const int cl = kCentreColumn - d;
        if (counts.occupied(cl) && !counts.occupied(cl + 1)) {
            int L = cl;
            while (L >= 0 && counts.occupied(L))
                --L;
            if (accept(L, cl + 1, true))
                return;
        }
    }
}

} // namespace KVMath
