#pragma once

#include "KVMathGlobal.h"
#include "KVInterpolant.h"
#include "KVPointCloud.h"

struct LineABC;

#include <QRectF>
#include <QString>

// Parameters of KVMath::transform2dProfile, applied in this order: shift, rotation
// about the origin, then scaling about the smallest x and y.
struct _ProfileTransform2dParams_
{
    double shiftX;
    double shiftY;
    double scaleX;
    double scaleY;
    double angle; // degrees, counter-clockwise
};

namespace KVMath {

class KVCircle;
class KVLine;

// A 2-D profile: a wheel or rail cross-section, or any computed curve.
// Most operations expect the points in ascending x.
class KVMATH_EXPORT KVProfile : public KVPointCloud<KVPointXY>
{
public:
    KVProfile();
    KVProfile(const KVProfile& other);
    KVProfile(float* buffer, unsigned short count);
    ~KVProfile();

    KVProfile& operator=(const KVProfile& other);

    // Appends count points from interleaved x, y floats; bounds are not widened.
    void copyFromXYPointsBuffer(float* buffer, unsigned short count);

    // Stores minX, maxX, minY, maxY; false (bounds kept) for an empty profile.
    bool calcRange();
    // indexes (may be null) receives the index of smallest x, largest x, smallest y, largest y.
    bool calcRange(float* xMin, float* yMin, float* xMax, float* yMax, int* indexes);
    bool calcRange(QRectF& rect, int* indexes);

    // Keeps the first point of each group of equal x, in list order.
    int removeDuplicates();

    void rotateEvklid(float angle);
    void rotateFixed(float angle, KVPointXY& centre);
    void rotatePolar(float angle);
    void toPolar();
    void toEvklid();

    // A NaN limit is no limit; points on a limit stay.
    int trim(float xMin, float yMin, float xMax, float yMax);
    int trim(QRectF rect);
    int trimLower(float yMin);
    int trimUpper(float yMax);
    int trimX(float xMin, float xMax);
    int trimY(float yMin, float yMax);

    void sortByY(KVSortOrder order);

    // Replaces the profile by its spline resampled at step from x0 to below x1 (NaN:
    // the profile's own ends), after dropping repeated x and sorting. A failed build
    // leaves it deduplicated and sorted. Returns the point count afterwards.
    int interpolate(float step, float x0, float x1, _KVInterpolantType_ type);
    // Area under the points with x between those of points i0 and i1: the plain
    // trapezoid sum, or refined through the spline unless plain. NaN for an index
    // outside the profile.
    float integral(int i0, int i1, bool plain) const;

    // Filters. Those with an output write only into points it already holds and do
    // nothing when it holds fewer than they would touch; a window, count or
    // length below 1 does nothing.
    //
    // Running median of window points by height (a stable sort per window in which
    // a NaN height never moves), written at the window's first index: out[i].y for
    // i < size() - window. out may be the profile itself.
    void medFilt(KVProfile& out, int window);
    // Running mean written back at i + window / 2.5; later windows see earlier means.
    void wndFilter(int window);
    // 20-tap backward smoothing from point 20 on (x copied too); the point after an
    // x step above maxStep (NaN: no test) is kept as it is. out needs size() points.
    void kihFilter20(KVProfile& out, float maxStep);
    void kihFilter20(float maxStep);
    // Windowed difference quotient read from and written to out (size() points).
    void diffFilt(KVProfile& out, int window);
    // The three taking p neither read nor change the profile they are called on.
    // Removes short spikes between sharp bends from p; true when any point went.
    bool splashFilter(KVProfile& p, float maxCurvature, float maxLength);
    // The same along the angle about p's fitted circle; p comes back in angle order.
    // False, p unchanged, when nothing is removed or no circle fits.
    bool splashFilterPolar(KVProfile& p, float radius, float maxCurvature, float maxLength);
    // Running mean of the radius along the angle, windows wrapping round; values
    // farther than maxDeviation (NaN: none) from a window's mean are replaced by the
    // mean of the rest. p unchanged when the window is below 1 or above its point
    // count, or no circle fits.
    void wndFilterPolar(KVProfile& p, float maxDeviation, int window, int offset);

    // Least-squares polynomial of degree 1..50; coeffs[k] (m + 1 entries) is the
    // coefficient of x^k. False for a degree out of range or a singular or
    // non-finite system; coeffs then holds nothing usable.
    bool calcPolynomCoeffs(int degree, double* coeffs);
    // Replaces every y by the fitted polynomial's value; false, profile untouched,
    // when the fit fails.
    bool polynomFit(int degree);
    bool calcLine(KVLine& line);
    // relErr may be null.
    bool calcCircle(KVCircle& circle, float* relErr);
    // Orthogonal least-squares line.
    void fitByLine(LineABC& line);
    // Correlation coefficient of x and y; NaN or infinite for constant x or y.
    float calcCorrelation();
    // Slopes between neighbours, at the left neighbour's x; bounds left NaN.
    KVProfile derivative();
    // Centre of the bounds (computed when not all known); NaN when empty.
    float calcCenterX();
    float calcCenterY();
    // Smallest x extent over rotations by multiples of step degrees in [0, 180);
    // width and height of the profile turned by the best angle. A step that is not
    // positive, or above 180, leaves the outputs as they were. Outputs may be null.
    void calcRect(float* width, float* height, float* angle, float step);
    // The four corners of that rectangle around the profile's points; angle may be
    // null.
    void calcRect(KVPointCloud<KVPointXY>& rect, float* angle, float step);
    // Value at x from the two points around it (points in ascending x), NaN when
    // they are farther than tolerance from x or from each other (NaN tolerance: no
    // limit). Beyond either end only slopes up to 1 are extrapolated. index (may be
    // null) receives the left neighbour, -1 before the first point, size() - 1
    // beyond the last, or the point hit exactly; it is not written for fewer than
    // two points.
    float calcY(float x, float tolerance, int* index);

    // Feature detection; appended points carry no bound update.
    //
    // First local top or bottom of the heights smoothed over halfWindow points on
    // each side: the difference of the sums after and before a point changes sign
    // by more than threshold across it. -1 when there is none or halfWindow < 1.
    int calcCutPoint(int halfWindow, float threshold);
    // Every cut point, each search starting after the last one. cuts is replaced;
    // the positions are appended to indices. Returns the number of cuts.
    int detectCutPoints(KVProfile& cuts, QList<int>& indices, int halfWindow, float threshold);
    // A butt joint: appends the gap's two edges, then the bottoms of its two walls.
    // joint is not cleared; its first two points are taken as the edges. Updates
    // the stored bounds.
    bool detectJoint(KVPointCloud<KVPointXY>& joint);
    // The cap of a weld seam: level.b its lowest height (level.k untouched),
    // centreX (may be null) its middle.
    bool detectWeld(KVLine& level, float* centreX);
    // Circle fitted to the points above the lowest millimetre.
    bool detectCircle(KVCircle& circle);
    // The points reachable from the height at startX in steps of at most maxDy,
    // sorted by x into segment; false when the start height is out of bounds,
    // nothing is reached or the span is out of bounds (NaN bound: none).
    bool calcLineSegment(float startX, float maxDy, int maxMisses, KVProfile& segment, float minStartY,
                         float maxStartY, float minSpan, float maxSpan);
    // Replaces the points by (x, z) of the cloud's points with y >= minHeight (NaN:
    // all); returns the point count.
    int makeCloudTopView(KVPointCloud<KVPointXYZ> cloud, float minHeight);

    // Point selection: each keeps the points that pass, in order; bounds stay stale.
    //
    // Keep the points strictly below (High) or above (Low) the line.
    void removeHighLevel(KVLine line);
    void removeLowLevel(KVLine line);
    // Sorts by height and keeps median - range < y < median + range.
    void removePointsByYMedian(double range);
    // Sorts by x, splits at steps longer than maxGap into at most maxParts parts and
    // keeps the parts of more than minPoints points whose |correlation| is below
    // maxCorrelation. maxParts < 2 does nothing.
    void removeLineParts(int maxParts, float maxCorrelation, float maxGap, int minPoints);
    // Keeps whole windows with at most maxJumps height steps above maxJump; only
    // windows ending before the last point are examined. window < 1 does nothing.
    void removeNoise(int window, int maxJumps, float maxJump, float unused);
    // Keeps the runs between height steps above maxJump: runs closed by a step need
    // at least minRun points, the final run more than minRun.
    void removeNoisyPoints(float maxJump, int minRun);

    // Segment lines. Outputs are written only when they hold at least the points
    // written or read; a block size below 1 does nothing. Unnamed ints and floats
    // are not read.
    //
    // Each block of blockSize points replaced in out by the chord from its first
    // point to the next block's first; when the blocks fill the profile exactly,
    // the last block's chord runs to its own last point.
    void addLineSegments(KVProfile& out, int blockSize, int);
    // Each block replaced by the line of the given slope through its middle point.
    void addParallelLine(KVProfile& out, int blockSize, int, float slope);
    // out[i].y = y_i - other[i].y over the common count, then each full block set to
    // the magnitude of its sum; trimOut cuts out to the common count.
    void calcDistance(KVProfile& other, KVProfile& out, int blockSize, int, bool trimOut);
    // Roughness analysis over windows of windowLength mm (seven outputs of at least
    // size() points, or nothing is done): chord deviations and window means, the
    // peaks of rough windows (with a second pass shifted by 30 points unless
    // skipShifted), line records of 8 floats in segments and the polyline through
    // them in approximation. segmentsCapacity is the room in floats: below 8 no
    // float is written, else floats 0 and 6 are zeroed first, so they read 0 when
    // no record is made; records that would not fit end the walk. windowLength
    // that is not a positive number does nothing.
    void addLineSegmentsWithMMWindow(KVProfile& meanDev, KVProfile& deviation, KVProfile& roughMask,
                                     KVProfile& roughMaskShifted, KVProfile& deviationShifted, KVProfile& peaks,
                                     KVProfile& approximation, float* segments, int segmentsCapacity,
                                     float windowLength, float, float minMean, bool skipShifted, int minIndexSpan,
                                     float maxSlopeChange);

    int findNearestToX(float x, bool fromEnd);
    bool findNearestToX(float x, KVPointXY& found, bool fromEnd);
    // xs needs room for size() - 1 entries.
    int findZeros(float* xs);

    // Points "x;y" per line, "," or "." as decimal separator, up to the first
    // empty line. Returns the point count afterwards; an unreadable file leaves
    // the profile as it was.
    int readFromCSVFile(QString path, int xColumn, int yColumn);
    // "%1;%2\n" per point with a decimal comma. False when the file cannot be
    // opened or any write, flush or close fails; the previous file then stays.
    bool writeToCSVFile(QString path);
};

KVMATH_EXPORT void transform2dProfile(KVProfile& profile, _ProfileTransform2dParams_& params);

} // namespace KVMath
