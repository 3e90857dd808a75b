// The wheel-rail contact sweep: the wheel set is put on the track, moved sideways
// in 0.1 mm steps each way, and at every step the contact point of each wheel on
// its rail gives the rolling-radius difference; the conicity stage takes it from
// there.
//
// Working frame: y upwards, each wheel's lowest point and each rail's highest at
// height 0; the right profiles begin and the left ones end at their inner end.

#include "KVDuduvedo.h"
#include "KVDuduvedoSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KVMath {
namespace duduvedo {

namespace {

constexpr float kGridStep = 0.1f;
constexpr float kHeightTolerance = 0.025f;
constexpr float kStartTolerance = 0.1f;
constexpr float kDisplayGap = 5.0f;
constexpr float kRadiusDiffLimit = 15.0f;
// A measured wheel or rail profile spans a few hundred mm at most; one that spans
// more than a metre across or in height holds a stray point. Resampled across, it
// would cost memory and time without bound; in height, it would pass for a part
// of the wheel or rail.
constexpr float kMaxProfileSpan = 1000.0f;

// One side of the wheel set in the working frame.
struct Side
{
    Side(const KVProfile& wheel_, const KVProfile& rail_) : wheel(wheel_), rail(rail_) {}

    KVProfile wheel;
    KVProfile rail;
    std::vector<double> radii; // rolling radius of every wheel point
    int start = -1;            // wheel point over rail point 0 at the central position; -1: none
    float displayShift = 0.0f; // x offset into the display frame
};

// Where a sweep writes its steps.
struct SweepOutputs
{
    KVProfile** contactsL;
    int& contactsLCount;
    KVProfile** contactsR;
    int& contactsRCount;
    int capacity;
    KVProfile& contactSlopeL;
    KVProfile& contactSlopeR;
};

// y flips to upwards; the left side is mirrored so that both sides run outward
// with growing |x| from their inner end.
void toWorkingOrientation(Side& left, Side& right)
{
    for (KVProfile* p : {&left.wheel, &left.rail}) {
        p->resize(-1.0f, -1.0f, 1.0f);
        p->sort(Ascending, Ascending);
    }
    for (KVProfile* p : {&right.wheel, &right.rail})
        p->resize(1.0f, -1.0f, 1.0f);
}

// Inner ends to x = 0, wheels standing on height 0 and rails reaching up to it.
// Rotation centre does not matter: everything moves to its reference point next.
void inclineAndMoveToReferencePoints(Side& left, Side& right, float railInclL, float railInclR)
{
    left.wheel.calcRange();
    right.wheel.calcRange();
    left.rail.rotateEvklid(-railInclL);
    right.rail.rotateEvklid(railInclR);
    left.rail.calcRange();
    right.rail.calcRange();

    right.wheel.shift(-right.wheel.minX, -right.wheel.minY, 0.0f);
    left.wheel.shift(-left.wheel.maxX, -left.wheel.minY, 0.0f);
    right.rail.shift(-right.rail.minX, -right.rail.maxY, 0.0f);
    left.rail.shift(-left.rail.maxX, -left.rail.maxY, 0.0f);
}

// The inner-end point has the given rolling radius; a point h lower has h more.
std::vector<double> rollingRadii(const KVProfile& wheel, float innerEndY, float rollRadius)
{
    std::vector<double> radii;
    radii.reserve(std::size_t(wheel.size()));
    for (const KVPointXY& p : wheel.points)
        radii.push_back(double(innerEndY - p.y + rollRadius));
    return radii;
}

void placeOnTrack(Side& left, Side& right, float gauge, float backToBack)
{
    right.wheel.shift(backToBack / 2.0f, 0.0f, 0.0f);
    left.wheel.shift(-backToBack / 2.0f, 0.0f, 0.0f);
    right.rail.shift(gauge / 2.0f, 0.0f, 0.0f);
    left.rail.shift(-gauge / 2.0f, 0.0f, 0.0f);
}

bool overRailStart(const Side& side, int i)
{
    return std::fabs(side.wheel.points.at(i).x - side.rail.points.at(0).x) <= kStartTolerance;
}

// One past the first wheel point, from the inner end, over the rail's first point.
int leftStartIndex(const Side& left)
{
    for (int i = 0; i < left.wheel.size(); ++i) {
        if (overRailStart(left, i))
            return i + 1;
    }
    return -1;
}

// One before the last wheel point over the rail's first point, among the first
// size(rail) wheel points. A match at the wheel's first point, or a rail with as
// many points as its wheel, leaves no usable start.
int rightStartIndex(const Side& right)
{
    // Such a rail never fits the wheel's window, and the wheel would only sweep
    // one way: a one-sided radius difference gives no conicity.
    if (right.rail.size() >= right.wheel.size())
        return -1;
    for (int j = right.rail.size() - 1; j >= 0; --j) {
        if (overRailStart(right, j))
            return j - 1;
    }
    return -1;
}

// Width and height within the span. NaN coordinates do not count, they never
// widen the resampling grid; an infinite one fails.
bool withinMeasuredSpan(const KVProfile& profile)
{
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const KVPointXY& p : profile.points) {
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
    }
    // An empty profile gives -inf and passes here; the resampling fails it.
    return maxX - minX <= kMaxProfileSpan && maxY - minY <= kMaxProfileSpan;
}

KVProfile* displayCopy(const KVProfile& profile, float shiftX)
{
    KVProfile* copy = new KVProfile(profile);
    copy->shift(shiftX, 0.0f, 0.0f);
    return copy;
}

void writeDisplayProfiles(const Side& left, const Side& right, KVProfile* displayProfiles[4])
{
    if (!displayProfiles)
        return;
    displayProfiles[0] = displayCopy(left.wheel, left.displayShift);
    displayProfiles[1] = displayCopy(left.rail, left.displayShift);
    displayProfiles[2] = displayCopy(right.wheel, right.displayShift);
    displayProfiles[3] = displayCopy(right.rail, right.displayShift);
}

// Whether the wheel window starting at base is usable: the negative sweep needs the
// whole rail under the wheel, the positive one cuts the window at the wheel's end.
// A side without a start position fails at step 0, whose base is that start.
bool windowFits(const Side& side, int base, bool cutAtWheelEnd)
{
    if (base < 0)
        return false;
    return cutAtWheelEnd ? base < side.wheel.size() : base + side.rail.size() <= side.wheel.size();
}

// Slope of the wheel at point c: forward difference, backward at the last point.
float contactSlope(const KVProfile& wheel, int c)
{
    const QList<KVPointXY>& p = wheel.points;
    if (c + 1 < p.size())
        return (p.at(c + 1).y - p.at(c).y) / kGridStep;
    if (c >= 1)
        return (p.at(c).y - p.at(c - 1).y) / kGridStep;
    return kNaN;
}

KVProfile* contactSegment(const Side& side, int wheelIndex, int railIndex)
{
    const KVPointXY& w = side.wheel.points.at(wheelIndex);
    const KVPointXY& r = side.rail.points.at(railIndex);
    KVProfile* segment = new KVProfile;
    *segment += KVPointXY(w.x + side.displayShift, w.y);
    *segment += KVPointXY(r.x + side.displayShift, r.y);
    return segment;
}

bool hasRoom(const SweepOutputs& out)
{
    return out.contactsL && out.contactsR && out.contactsLCount < out.capacity && out.contactsRCount < out.capacity;
}

// Δr of every step of one sweep, and whether the contact arrays cut it short.
struct SweepResult
{
    std::vector<float> radiusDiffs;
    bool outOfRoom = false;
};

// Sweeps one way: step k puts wheel point start + direction·k over rail point 0,
// direction +1 giving displacement -0.1·k and -1 giving +0.1·k. Ends after the
// first step whose |Δr| reaches 15 mm, or before a step that does not fit or
// finds the contact arrays full.
SweepResult sweep(const Side& left, const Side& right, int direction, SweepOutputs& out)
{
    const bool cutAtWheelEnd = direction < 0;
    const float displacementStep = direction > 0 ? -kGridStep : kGridStep;
    SweepResult result;
    std::vector<float>& radiusDiffs = result.radiusDiffs;
    for (int k = 0;; ++k) {
        const int baseL = left.start + direction * k;
        const int baseR = right.start + direction * k;
        if (!windowFits(left, baseL, cutAtWheelEnd) || !windowFits(right, baseR, cutAtWheelEnd))
            break;
        if (!hasRoom(out)) {
            result.outOfRoom = true;
            break;
        }
        const int cL = baseL + contactIndex(left.wheel, baseL, left.rail);
        const int cR = baseR + contactIndex(right.wheel, baseR, right.rail);
        const float dr = float(right.radii[std::size_t(cR)] - left.radii[std::size_t(cL)]);
        radiusDiffs.push_back(dr);

        const float displacement = float(k) * displacementStep;
        out.contactsL[out.contactsLCount++] = contactSegment(left, cL, cL - baseL);
        out.contactsR[out.contactsRCount++] = contactSegment(right, cR, cR - baseR);
        out.contactSlopeL += KVPointXY(displacement, contactSlope(left.wheel, cL));
        out.contactSlopeR += KVPointXY(displacement, contactSlope(right.wheel, cR));
        if (!(std::fabs(dr) < kRadiusDiffLimit))
            break;
    }
    return result;
}

// Ascending displacement: the negative sweep from its last step down to step 1,
// then the positive sweep from step 0 (so displacement 0 appears once).
KVProfile joinSweeps(const std::vector<float>& negative, const std::vector<float>& positive)
{
    KVProfile d;
    for (std::size_t k = negative.size(); k-- > 1;)
        d += KVPointXY(float(k) * -kGridStep, negative[k]);
    for (std::size_t k = 0; k < positive.size(); ++k)
        d += KVPointXY(float(k) * kGridStep, positive[k]);
    return d;
}

} // namespace

bool matchInnerEndHeights(KVProfile& wheelL, KVProfile& wheelR)
{
    if (wheelL.isEmpty() || wheelR.isEmpty())
        return false;
    const QList<KVPointXY>& left = wheelL.points;
    const QList<KVPointXY>& right = wheelR.points;
    int i = 0;
    int j = left.size() - 1;
    while (std::fabs(right.at(i).y - left.at(j).y) > kHeightTolerance) {
        if (right.at(i).y > left.at(j).y)
            ++i;
        else
            --j;
        if (i >= right.size() || j < 0)
            return false;
    }
    wheelR.points.erase(wheelR.points.begin(), wheelR.points.begin() + i);
    wheelL.points.erase(wheelL.points.begin() + j + 1, wheelL.points.end());
    return true;
}

int contactIndex(const KVProfile& wheel, int base, const KVProfile& rail)
{
    const int window = std::min(rail.size(), wheel.size() - base);
    int best = 0;
    float bestGap = INFINITY;
    for (int j = 0; j < window; ++j) {
        const float gap = std::fabs(wheel.points.at(base + j).y - rail.points.at(j).y);
        if (gap <= bestGap) {
            best = j;
            bestGap = gap;
        }
    }
    return best;
}

} // namespace duduvedo

int EquivalentDuduvedo(KVProfile wheelL, KVProfile wheelR, KVProfile railL, KVProfile railR, float rollRadiusL,
                       float rollRadiusR, float gauge, float backToBack, float railInclL, float railInclR,
                       unsigned int amplitudeCount, KVProfile& duduvedoCurve, KVProfile& radiusDiff,
                       KVProfile& contactSlopeL, KVProfile& contactSlopeR, KVProfile* displayProfiles[4],
                       KVProfile** contactsL, int& contactsLCount, KVProfile** contactsR, int& contactsRCount,
                       float edgeGap, int contactsCapacity)
{
    using namespace duduvedo;

    for (const KVProfile* p : {&wheelL, &wheelR, &railL, &railR}) {
        if (!withinMeasuredSpan(*p))
            return -1;
    }
    Side left(wheelL, railL);
    Side right(wheelR, railR);
    // An empty profile, or one of NaN heights, resamples to nothing; nothing
    // further can be placed.
    for (KVProfile* p : {&left.wheel, &left.rail, &right.wheel, &right.rail}) {
        if (p->interpolate(kGridStep, kNaN, kNaN, KVInterpolantAkima) < 1)
            return -1;
    }
    toWorkingOrientation(left, right);
    inclineAndMoveToReferencePoints(left, right, railInclL, railInclR);
    if (!matchInnerEndHeights(left.wheel, right.wheel))
        return -1;
    left.radii = rollingRadii(left.wheel, left.wheel.points.last().y, rollRadiusL);
    right.radii = rollingRadii(right.wheel, right.wheel.points.first().y, rollRadiusR);
    placeOnTrack(left, right, gauge, backToBack);
    left.start = leftStartIndex(left);
    right.start = rightStartIndex(right);

    contactsLCount = 0;
    contactsRCount = 0;
    left.wheel.calcRange();
    right.wheel.calcRange();
    left.displayShift = -(left.wheel.maxX + kDisplayGap);
    right.displayShift = -(right.wheel.minX - kDisplayGap);
    writeDisplayProfiles(left, right, displayProfiles);

    SweepOutputs out{contactsL, contactsLCount, contactsR, contactsRCount, contactsCapacity,
                     contactSlopeL, contactSlopeR};
    const SweepResult negative = sweep(left, right, +1, out);
    const SweepResult positive = sweep(left, right, -1, out);

    radiusDiff = joinSweeps(negative.radiusDiffs, positive.radiusDiffs);
    // A sweep cut short by the arrays would give a shorter, lopsided curve that
    // looks valid.
    if (negative.outOfRoom || positive.outOfRoom)
        return -1;
    // Fewer than two steps fail in the conicity stage, which finds no centre.
    return duduvedoFromRadiusDiff(radiusDiff, amplitudeCount, edgeGap, duduvedoCurve);
}

} // namespace KVMath
