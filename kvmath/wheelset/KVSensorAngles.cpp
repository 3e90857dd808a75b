/*
 * Recovers a sensor's pose in angle form from its profile of a zig-zag calibration target. Apexes
 * come either from the profile, by cutting it into straight runs, fitting a line to each and
 * intersecting neighbours, or from caller-given corners, by joining consecutive corners.
 * KESTA_calcAnglesCoord then orders the apexes and solves the three angles in closed form from
 * apexes 1, 3, 4 and 5 and the target dimensions. From those angles it derives the position of the
 * plane origin, with the mounting variant picking mirrored or turned solutions.
 */
#include "KVSensorAngles.h"

#include <algorithm>
#include <cmath>

namespace KVMath {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Matches the length of the apex arrays in _KVKESTA_DbgData_.
constexpr int kDebugApexes = 10;

// The profile's points from index `from` up to, not including, `to`.
KVProfile run(const KVProfile& profile, int from, int to)
{
    KVProfile part;
    for (int i = std::max(from, 0); i < std::min(to, profile.size()); ++i)
        part.points.append(profile.points.at(i));
    return part;
}

// Lines through consecutive corners; the inner corners are the apexes.
void apexesFromCorners(const QList<QPointF>& corners, KVProfile& apexes, QList<KVLine>& lines)
{
    KVProfile c;
    for (const QPointF& p : corners)
        c.points.append(KVPointXY(float(p.x()), float(p.y())));
    // n corners give n - 1 lines and n - 2 apexes, the same counts as on the detected path.
    for (int i = 0; i + 1 < c.size(); ++i) {
        KVPointCloud<KVPointXY> pair;
        pair.points.append(c.points.at(i));
        pair.points.append(c.points.at(i + 1));
        KVLine line;
        line.calcFromPointCloud(pair);
        lines.append(line);
    }
    for (int i = 1; i + 1 < c.size(); ++i)
        apexes.points.append(c.points.at(i));
}

} // namespace

int KESTA_detectApexes(KVProfile profile, KVProfile& apexes, QList<KVLine>& lines, float tol)
{
    // Sorting first makes the cut indices below refer to this sorted order, which run() then
    // slices.
    profile.sort(Ascending, Ascending);
    KVProfile cuts;
    QList<int> index;
    profile.detectCutPoints(cuts, index, 5, 0.0f);
    QList<KVPointXY>& c = cuts.points;

    // Runs backwards so a removal never shifts an index still to be visited; c and index lose the
    // same entry to stay aligned.
    for (int i = c.size() - 2; i >= 1; --i) {
        if (std::fabs(c.at(i).y - c.at(i - 1).y) < tol && std::fabs(c.at(i).y - c.at(i + 1).y) < tol) {
            c.removeAt(i);
            index.removeAt(i);
        }
    }
    // Each test uses the current neighbours, so removing j makes the next chord run from j - 2 to
    // the former j + 1.
    for (int j = c.size() - 2; j >= 1; --j) {
        KVPointCloud<KVPointXY> pair;
        pair.points.append(c.at(j - 1));
        pair.points.append(c.at(j + 1));
        KVLine line;
        line.calcFromPointCloud(pair);
        if (std::fabs(line.y(c.at(j).x) - c.at(j).y) < 3.0f * tol) {
            c.removeAt(j);
            index.removeAt(j);
        }
    }

    lines.clear();
    for (int k = 0; k + 1 < c.size(); ++k) {
        KVLine line;
        // Fits each run from one cut point up to, not including, the next.
        KVProfile part = run(profile, index.at(k), index.at(k + 1));
        part.calcLine(line);
        lines.append(line);
    }
    // n cut points give n - 1 lines and n - 2 apexes.
    for (int k = 0; k + 1 < lines.size(); ++k) {
        apexes.points.append(KVPointXY());
        KVLine::calcIntersection(lines.at(k), lines.at(k + 1), apexes.points.last());
    }
    return apexes.size();
}

bool KESTA_calcAnglesCoord(KVProfile& profile, float f1, float f2, float f3, float f4, _KVKESTA_SensorCoord_& pose,
                           QList<QPointF> corners, _KVKESTA_DbgData_* dbg)
{
    if (dbg) {
        dbg->count = 0;
        dbg->meanK = kNaN;
    }
    KVProfile apexes;
    QList<KVLine> lines;
    int apexCount = 0;
    if (corners.isEmpty()) {
        apexCount = KESTA_detectApexes(profile, apexes, lines, 2.0f);
    } else {
        apexesFromCorners(corners, apexes, lines);
        apexCount = apexes.size();
    }

    if (dbg) {
        dbg->count = std::min(apexCount, kDebugApexes);
        for (int i = 0; i < dbg->count; ++i) {
            dbg->apexX[i] = apexes.points.at(i).x;
            dbg->apexY[i] = apexes.points.at(i).y;
        }
        // Lines 0 .. count, as far as they exist.
        for (int i = 0; i <= dbg->count && i < lines.size(); ++i) {
            dbg->lineK[i] = lines.at(i).k;
            dbg->lineB[i] = lines.at(i).b;
        }
    }
    if (apexCount < 6)
        return false;

    const float meanK = (lines.at(0).k + lines.at(3).k + lines.at(6).k) / 3.0f;
    const float meanB = (lines.at(0).b + lines.at(3).b + lines.at(6).b) / 3.0f;
    if (dbg) {
        dbg->meanK = meanK;
        dbg->meanB = meanB;
    }

    QList<KVPointXY>& P = apexes.points;
    // When the gap from apex 0 to 1 exceeds that from 4 to 5 the apexes are re-sorted descending;
    // P aliases apexes.points, so the reads below see the new order.
    if (P.at(1).calcDistance(P.at(0)) > P.at(5).calcDistance(P.at(4)))
        apexes.sort(Descending, Ascending);
    const float x1 = P.at(1).x, y1 = P.at(1).y;
    const float x3 = P.at(3).x, y3 = P.at(3).y;
    const float x4 = P.at(4).x, y4 = P.at(4).y;
    const float x5 = P.at(5).x, y5 = P.at(5).y;
    const int V = pose.mountingVariant;
    // Variants 3 and 4 reflect a1 and a3 to 2π minus the angle; variants 2, 4 and 5 add π to a2
    // and measure y0 from f4.
    const bool mirrored = V == 3 || V == 4;
    const bool turned = V == 2 || V == 4 || V == 5;

    // Twice the signed area of apexes 1, 3 and 4.
    const float D = x1 * y4 - x1 * y3 + x3 * y1 - x3 * y4 + x4 * y3 - x4 * y1;
    float a1 = std::asin(-(x3 - 2.0f * x1 + x4) * f1 / D);
    if (mirrored)
        a1 = kTwoPi - a1;
    const float s1 = std::sin(a1), c1 = std::cos(a1);
    float a3 = std::acos(-((y3 - y1) * s1 + f1) / (x1 - x3) / c1);
    if (mirrored)
        a3 = kTwoPi - a3;
    const float s3 = std::sin(a3), c3 = std::cos(a3);
    const float dy35 = y3 - y5;
    const float e1 = dy35 * s1 * s3 + (x3 - x5) * c1;
    const float e2 = dy35 * c3;
    const float e3 = (x5 - x3) * s1 + dy35 * c1 * s3;
    const float L = std::sqrt(e1 * e1 + e2 * e2 + e3 * e3);
    // Only the upper side is clamped; a ratio below -1 gives NaN.
    float a2 = std::asin(std::min(f2 / L, 1.0f));
    // The sign of a2 follows whether apex 4 lies right of apex 1.
    if (!(x4 > x1))
        a2 = -a2;
    if (turned)
        a2 = a2 + kPi;
    const float s2 = std::sin(a2), c2 = std::cos(a2);

    // These terms are those of the angle mapping in KVSensorPose with angles (a1, a2, a3): zu =
    // c1·c3, zv = -s1, and yu below.
    const float z0 = s1 * y3 - c1 * x3 * c3;
    // Puts apex 3 at Y = f2 / 2, as z0 puts it at Z = 0.
    const float yu = s1 * s2 * c3 - s3 * c2;
    const float y0 = f2 / 2.0f - yu * x3 - c1 * s2 * y3;
    const float Q = yu * x1 + y0 + c1 * y1 * s2;
    const float W = (s1 * c2 * c3 + s3 * s2) * (x1 - x4) + (y1 - y4) * c1 * c2;
    const float x0 = Q / f3 - W * (Q - y0) / Q;

    pose.x0 = x0;
    pose.y0 = turned ? f4 - y0 : y0;
    pose.z0 = z0;
    // Only the stored a1 takes the sign of meanK; every term above used the unsigned a1.
    pose.a1 = meanK < 0.0f ? -a1 : a1;
    pose.a2 = a2;
    pose.a3 = a3;
    return true;
}

} // namespace KVMath
