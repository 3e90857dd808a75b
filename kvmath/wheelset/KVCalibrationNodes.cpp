/*
 * Finds the calibration target's nodes on a profile in four steps. It splits the profile into
 * contours, fits a polyline to each contour, and then searches the resulting segments for a chain
 * of five edges whose consecutive angles and turn signs match the target. The ends of chain edges
 * 0, 1, 3 and 4 become the six nodes. A second function rotates six image nodes so that the edge
 * from node 2 to node 3 is level, then places each node in 3-D from its horizontal distance to
 * node 4 and the given height, width and divisor.
 */
#include "KVCalibrationNodes.h"

#include "core/KVLine.h"
#include "core/KVLinePrimitives.h"
#include "core/KVVersion.h"
#include "templates/KVPolyline.h"
#include "templates/KVSegmentSearch.h"

#include <cmath>
#include <vector>

namespace KVMath {

namespace {

constexpr int kFewestTargetPoints = 50;
constexpr int kTargetEdges = 5;
// Single-precision pi; the angle limits below are worked out in float and only then widened to
// double.
constexpr float kPi = 3.14159274f;

// All polyline edges of every contour, contour by contour.
std::vector<LinePP> segmentsOf(const std::vector<KVVector2D<double>>& points, double gap, double maxDeviation,
                               int refitPasses)
{
    std::vector<LinePP> segments;
    // profile2contours allocates the contour array, each contour and the sizes array; the loop
    // frees each contour after use and the arrays after the loop.
    KVVector2D<double>** contours = nullptr;
    int contourCount = 0;
    int* sizes = nullptr;
    profile2contours(points.data(), int(points.size()), gap, contours, contourCount, sizes);
    for (int c = 0; c < contourCount; ++c) {
        int* breaks = nullptr;
        int count = 0;
        KVVector2D<double>* corners = nullptr;
        contour2lines(contours[c], sizes[c], maxDeviation, refitPasses, 1e300, breaks, count, corners);
        if (corners) {
            // Consecutive corners are joined, so count corners give count-1 segments; for example,
            // 4 corners yield 3 segments.
            for (int i = 0; i + 1 < count; ++i) {
                LinePP s;
                s.x1 = corners[i].x;
                s.y1 = corners[i].y;
                s.x2 = corners[i + 1].x;
                s.y2 = corners[i + 1].y;
                segments.push_back(s);
            }
        }
        delete[] breaks;
        delete[] corners;
        delete[] contours[c];
    }
    delete[] contours;
    delete[] sizes;
    return segments;
}

// The tables are n×n and row-major, so the constraint on the pair (later, earlier) lands at
// later*n+earlier; with n=5, the pair (2,1) uses entry 11.
void setPair(DefaultCheckFunctionParams& p, int later, int earlier, double maxAngle, int turn)
{
    const int at = later * p.n + earlier;
    p.maxDist[at] = 1.0;
    p.maxAngle[at] = maxAngle;
    p.turnSign[at] = turn;
}

} // namespace

codeResult KESTA_detectCalibrNodes(KVProfile profile, KVVector2D<double>* const nodes, float contourGap,
                                   float maxDeviation, int refitPasses)
{
    if (profile.size() < kFewestTargetPoints)
        return codeTooFewPoints;

    std::vector<KVVector2D<double>> points;
    points.reserve(size_t(profile.size()));
    for (const KVPointXY& p : profile.points)
        points.emplace_back(p.x, p.y);
    std::vector<LinePP> segments = segmentsOf(points, contourGap, maxDeviation, refitPasses);
    if (segments.size() < size_t(kTargetEdges))
        return codeTooFewSegments;

    DefaultCheckFunctionParams check;
    initDefaultCheckFunctionParams(check, kTargetEdges);
    // Edges 0-1 and 3-4 may meet at up to 120 degrees with turn +1, and edges 1-2 and 2-3 at up to
    // 90 degrees with turn -1, so the constraints mirror each other about edge 2.
    const double wide = double(2.0f * kPi / 3.0f);
    const double right = double(kPi / 2.0f);
    setPair(check, 1, 0, wide, +1);
    setPair(check, 2, 1, right, -1);
    setPair(check, 3, 2, right, -1);
    setPair(check, 4, 3, wide, +1);

    KVProfile ends;
    for (const LinePP& s : segments) {
        ends.points.append(KVPointXY(float(s.x1), float(s.y1)));
        ends.points.append(KVPointXY(float(s.x2), float(s.y2)));
    }
    // A failed write is only traced; detection goes on.
    if (!ends.writeToCSVFile(QStringLiteral("points.csv")))
        writeTrace(1, QStringLiteral("Calibration nodes: cannot write points.csv"));

    int* chain = nullptr;
    const bool found = templateSearch(segments.data(), int(segments.size()), kTargetEdges, defaultCheckFunction,
                                      &check, defaultBestFunction, nullptr, true, true, chain);
    // The tables are freed before the chain is checked, so every later return has already released
    // them.
    clearDefaultCheckFunctionParams(check);
    // The best chain's entries stay negative until a complete choice is found.
    if (!found || !chain || chain[0] < 0) {
        delete[] chain;
        return codeNoTargetChain;
    }
    // Each chain entry is halved to get a segment index; for example, entry 7 names segment 3.
    const LinePP& s0 = segments[size_t(chain[0] / 2)];
    const LinePP& s1 = segments[size_t(chain[1] / 2)];
    const LinePP& s3 = segments[size_t(chain[3] / 2)];
    const LinePP& s4 = segments[size_t(chain[4] / 2)];
    delete[] chain;
    // Nodes 0-2 come from edges 0 and 1, and nodes 3-5 from edges 3 and 4; edge 2 gives no node of
    // its own.
    nodes[0] = KVVector2D<double>(s0.x1, s0.y1);
    nodes[1] = KVVector2D<double>(s0.x2, s0.y2);
    nodes[2] = KVVector2D<double>(s1.x2, s1.y2);
    nodes[3] = KVVector2D<double>(s3.x1, s3.y1);
    nodes[4] = KVVector2D<double>(s3.x2, s3.y2);
    nodes[5] = KVVector2D<double>(s4.x2, s4.y2);
    return codeNodesFound;
}

bool KESTA_detectCalibr3DNodes(KVPointXY* const nodes, KVPointXYZ* const nodes3D, float h, float w, float s)
{
    KVProfile image;
    for (int i = 0; i < 6; ++i)
        image.points.append(nodes[i]);
    KVLine edge;
    edge.calcFromTwoPoints(nodes[2], nodes[3]);
    // Rotating by minus the edge's angle, in degrees, levels the 2-3 edge, so the distances below
    // are taken along x only.
    image.rotateEvklid(-std::atan(edge.k) * 180.0f / kPi);

    const QList<KVPointXY>& p = image.points;
    const float d02 = std::fabs(p[0].x - p[2].x);
    float d4[6];
    for (int i = 0; i < 6; ++i)
        d4[i] = std::fabs(p[i].x - p[4].x);

    // r is the true width over the image distance from node 0 to node 2, and c=sqrt(1-r²) scales x
    // distances from node 4; for example, w=3 and d02=5 give r=0.6 and c=0.8.
    const float r = w / d02;
    const float c = std::sqrt(1.0f - r * r);
    const float e = d4[1] * w / d02;
    // Computed in double and then narrowed; node 4 lies at this x, and the other nodes lie c times
    // their distance from it to either side.
    const float base = float(double(d4[1]) * double(w) / double(d02) / double(s) - 2000.0);

    nodes3D[0] = KVPointXYZ(base + c * d4[0], -w / 2.0f, 0.0f);
    nodes3D[1] = KVPointXYZ(base + c * d4[1], 0.0f, h);
    nodes3D[2] = KVPointXYZ(base + c * d4[2], w / 2.0f, 0.0f);
    nodes3D[3] = KVPointXYZ(base + c * d4[3], e - d4[3] * w / d02, 0.0f);
    nodes3D[4] = KVPointXYZ(base, e, h / 2.0f);
    nodes3D[5] = KVPointXYZ(base - c * d4[5], e + d4[5] * w / d02, 0.0f);
    return true;
}

} // namespace KVMath
