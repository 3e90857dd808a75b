/*
 * Checks the 3D geometry helpers against hand-worked cases and against Eigen solves: planes
 * through three points, projection onto a plane, plane and line intersections, nearest points,
 * frame conversion and a linear rule in 2D. A plane is four doubles (a, b, c, d) for a·x + b·y +
 * c·z + d = 0. The random cases draw unit-normal planes from a seeded Random, so every run
 * repeats. Degenerate inputs (collinear points, parallel planes or lines) are checked only for a
 * non-finite result, not for a particular value.
 */
#include "numerics/KVGeometry3D.h"

#include "numerics/KVAlgebra3D.h"

#include "EigenOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KVMath;

namespace {

// Residual of p in the plane equation. It is zero when p lies on the plane, and it is the signed
// distance when the normal has unit length.
double planeValue(const double* plane, const double* p)
{
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// A random plane with a unit normal.
std::vector<double> randomPlane(Random& rnd)
{
    // Normalising makes the first three entries a unit normal, so planeValue returns true
    // distances and the tolerances below are lengths.
    Eigen::Vector3d n(rnd.uniform(), rnd.uniform(), rnd.uniform());
    n.normalize();
    return {n.x(), n.y(), n.z(), rnd.uniform(-10, 10)};
}

} // namespace

TEST(KVGeometry3D, PointsToPlane)
{
    const double points[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double plane[4];
    // Worked case: (p1 − p0) × (p2 − p0) = (−1, 1, 0) × (−1, 0, 1) = (1, 1, 1). Normalised, each
    // entry is k, and d = −n·p0 = −k.
    points2plane(points, plane);
    const double k = 1.0 / std::sqrt(3.0);
    EXPECT_NEAR(plane[0], k, 1e-15);
    EXPECT_NEAR(plane[1], k, 1e-15);
    EXPECT_NEAR(plane[2], k, 1e-15);
    EXPECT_NEAR(plane[3], -k, 1e-15);

    // Orientation follows (p1 − p0) × (p2 − p0).
    const double flat[9] = {0, 0, 5, 0, 1, 5, 1, 0, 5};
    // Here (0, 1, 0) × (1, 0, 0) = (0, 0, −1), so d = −n·p0 = 5. Every step is exact, which is why
    // EXPECT_EQ can be used.
    points2plane(flat, plane);
    EXPECT_EQ(plane[0], 0.0);
    EXPECT_EQ(plane[1], 0.0);
    EXPECT_EQ(plane[2], -1.0);
    EXPECT_EQ(plane[3], 5.0);

    const double collinear[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    // The cross product of collinear points is zero, and the test requires NaN rather than some
    // arbitrary plane.
    points2plane(collinear, plane);
    EXPECT_TRUE(std::isnan(plane[0]));
}

TEST(KVGeometry3D, ProjectPointToPlane)
{
    const double plane[4] = {0, 0, 1, -2};  // z = 2
    const double p[3] = {3, 4, 7};
    double out[3];
    // The point's plane value is 7 − 2 = 5, so it moves 5 units along −n to (3, 4, 2).
    projectPoint2plane(p, plane, out);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 4.0);
    EXPECT_EQ(out[2], 2.0);
}

TEST(KVGeometry3D, IntersectPlanesMatchesEigen)
{
    Random rnd(21);
    for (int trial = 0; trial < 30; ++trial) {
        const std::vector<double> p1 = randomPlane(rnd), p2 = randomPlane(rnd), p3 = randomPlane(rnd);
        Matrix3r n;
        n << p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], p3[0], p3[1], p3[2];
        // Reference answer: the x with N·x = −d for the three offsets, solved with full pivoting.
        // The tolerance grows with the solution's size, because near-parallel random normals can
        // make it large.
        const Eigen::Vector3d expected = n.fullPivLu().solve(Eigen::Vector3d(-p1[3], -p2[3], -p3[3]));
        double out[3];
        intersectPlanes(p1.data(), p2.data(), p3.data(), out);
        EXPECT_LT((asVector3(out) - expected).norm(), 1e-9 * (1 + expected.norm()));
    }
    // Parallel planes: no point, no report.
    const double a[4] = {0, 0, 1, 0}, b[4] = {0, 0, 1, -1}, c[4] = {1, 0, 0, 0};
    double out[3];
    // Planes a and b share the normal (0, 0, 1) but have different offsets, so the system is
    // singular and only a non-finite output is required.
    intersectPlanes(a, b, c, out);
    EXPECT_FALSE(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]));
}

TEST(KVGeometry3D, LineOfTwoPlanes)
{
    Random rnd(22);
    for (int trial = 0; trial < 30; ++trial) {
        const std::vector<double> p1 = randomPlane(rnd), p2 = randomPlane(rnd);
        double direction[3], point[3], any[3];
        planes2line(p1.data(), p2.data(), direction, point);
        anyLinePoint(p1.data(), p2.data(), any);
        // memcmp demands identical bits, so planes2line must produce its point exactly as
        // anyLinePoint does.
        EXPECT_EQ(0, std::memcmp(point, any, sizeof any));
        EXPECT_NEAR(v3Norm(direction), 1.0, 1e-15);
        // The direction must be orthogonal to each plane's normal, which means it lies in both
        // planes.
        EXPECT_NEAR(mul13with31(direction, p1.data()), 0.0, 1e-14);
        EXPECT_NEAR(mul13with31(direction, p2.data()), 0.0, 1e-14);
        EXPECT_NEAR(planeValue(p1.data(), point), 0.0, 1e-11);
        EXPECT_NEAR(planeValue(p2.data(), point), 0.0, 1e-11);
        // Nearest to the origin: the point is perpendicular to the line.
        EXPECT_NEAR(mul13with31(direction, point), 0.0, 1e-10 * (1 + v3Norm(point)));
    }
}

TEST(KVGeometry3D, LinePlaneIntersection)
{
    const double plane[4] = {0, 0, 2, -4};  // z = 2, normal not unit
    const double direction[3] = {1, 1, 1}, linePoint[3] = {0, 0, 0};
    double out[3];
    // Worked case: the line t·(1, 1, 1) meets 2z − 4 = 0 at t = 2. The non-unit normal must not
    // scale the answer.
    linePlaneIntersection(direction, linePoint, plane, out);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[1], 2.0);
    EXPECT_DOUBLE_EQ(out[2], 2.0);

    const double parallel[3] = {1, 0, 0};
    // This direction is orthogonal to the normal, so the line never meets the plane and x must
    // come out non-finite.
    linePlaneIntersection(parallel, linePoint, plane, out);
    EXPECT_FALSE(std::isfinite(out[0]));
}

TEST(KVGeometry3D, NearestPointToLine)
{
    const double direction[3] = {0, 2, 0}, linePoint[3] = {1, 1, 1}, point[3] = {5, 7, -3};
    double out[3];
    // Worked case: (point − linePoint)·d = (4, 6, −4)·(0, 2, 0) = 12, and 12 / |d|² = 12 / 4 gives
    // t = 3. The foot is (1, 1, 1) + 3·(0, 2, 0) = (1, 7, 1).
    nearestPointToLine(direction, linePoint, point, out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 7.0);
    EXPECT_EQ(out[2], 1.0);
}

TEST(KVGeometry3D, Lines3dIntersectionNormalisesTheCallersDirections)
{
    double d1[3] = {0, 0, 2}, d2[3] = {3, 0, 0};
    const double p1[3] = {0, 0, 5}, p2[3] = {7, 0, 0};
    double out[3];
    // d1 and d2 are written back as unit vectors, so a caller that reuses them sees changed
    // values.
    lines3dIntersection(d1, p1, d2, p2, out);
    EXPECT_EQ(d1[0], 0.0);
    EXPECT_EQ(d1[1], 0.0);
    EXPECT_EQ(d1[2], 1.0);
    EXPECT_EQ(d2[0], 1.0);
    EXPECT_EQ(d2[1], 0.0);
    EXPECT_EQ(d2[2], 0.0);
    EXPECT_NEAR(out[0], 0.0, 1e-14);
    EXPECT_NEAR(out[1], 0.0, 1e-14);
    EXPECT_NEAR(out[2], 0.0, 1e-14);
}

TEST(KVGeometry3D, Lines3dIntersectionOfSkewLinesIsTheMiddleOfTheCommonPerpendicular)
{
    Random rnd(23);
    for (int trial = 0; trial < 30; ++trial) {
        // Two lines through the ends of a known common perpendicular.
        const Eigen::Vector3d a(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        Eigen::Vector3d n(rnd.uniform(), rnd.uniform(), rnd.uniform());
        n.normalize();
        // b lies 2 units along n from a, and u and v are both perpendicular to n. So the segment
        // a–b is the common perpendicular of the line through a along u and the line through b
        // along v.
        const Eigen::Vector3d b = a + 2.0 * n;
        Eigen::Vector3d u = n.cross(Eigen::Vector3d(rnd.uniform(), rnd.uniform(), rnd.uniform()));
        Eigen::Vector3d v = n.cross(Eigen::Vector3d(rnd.uniform(), rnd.uniform(), rnd.uniform()));
        // The points passed in are shifted along their lines, away from a and b, so the function
        // has to find the perpendicular itself.
        const Eigen::Vector3d p1 = a + 3.0 * u, p2 = b - 1.5 * v;
        double d1[3] = {u.x(), u.y(), u.z()}, d2[3] = {v.x(), v.y(), v.z()};
        double out[3];
        lines3dIntersection(d1, p1.data(), d2, p2.data(), out);
        EXPECT_LT((asVector3(out) - (a + b) / 2).norm(), 1e-9);
    }
}

TEST(KVGeometry3D, MiddlePointOf6PointsLeavesOutTheFarthestOfEachTriple)
{
    const double direction[3] = {1, 0, 0}, linePoint[3] = {0, 0, 0};
    // First triple: the points at x = 2 and x = 3 are equally far (3); the first goes.
    const double first[9] = {1, 1, 0, 2, 3, 0, 3, 0, -3};
    // Second triple: the point at x = 20 is farthest.
    const double second[9] = {10, 0, 1, 20, 0, 9, 30, 2, 0};
    double out[3];
    // Distances to the x axis are 1, 3, 3 in the first triple and 1, 9, 2 in the second. Dropping
    // (2, 3, 0) and (20, 0, 9) leaves x = 1, 3, 10, 30, whose mean is 11.
    middlePointOf6Points(direction, linePoint, first, second, out);
    EXPECT_DOUBLE_EQ(out[0], (1 + 3 + 10 + 30) * 0.25);
    // The kept points' y values average 0.75, yet the result has y = z = 0, so it lies on the
    // line.
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(KVGeometry3D, SpaceConversionCarriesFrameCoordinates)
{
    Random rnd(24);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> originA = rnd.values(3, -10, 10), originB = rnd.values(3, -10, 10);
        std::vector<double> axesA = rnd.values(9), axesB = rnd.values(9);
        const std::vector<double> axesBCopy = axesB;
        double R[9], T[3];
        // Random axes are not orthonormal, so R must carry a general linear map. axesB is compared
        // with a copy afterwards to show it is only read.
        determineSpaceConvertionA2B(originA.data(), axesA.data(), originB.data(), axesB.data(), R, T);
        EXPECT_EQ(axesB, axesBCopy);
        // A point with coordinates p in frame A has coordinates R·p + T in frame B.
        std::vector<double> p = rnd.values(3, -5, 5);
        double q[3];
        pointA2B(R, T, p.data(), q);
        const Eigen::Vector3d worldA = asVector3(originA.data()) + asMatrix33(axesA.data()) * asVector3(p.data());
        const Eigen::Vector3d worldB = asVector3(originB.data()) + asMatrix33(axesB.data()) * asVector3(q);
        // The tolerance scales with the norm of axesB's inverse, since a badly conditioned random
        // frame magnifies rounding in q.
        EXPECT_LT((worldA - worldB).norm(), 1e-9 * (1 + worldA.norm()) * asMatrix33(axesB.data()).inverse().norm());
    }
}

TEST(KVGeometry3D, Linear2dRule)
{
    const double p1[2] = {0, 0}, p2[2] = {2, 0}, p3[2] = {0, 4};
    double rule[3];
    // Worked case: the origin gives c = 1, then 2a + 1 = 5 gives a = 2 and 4b + 1 = 3 gives b =
    // 0.5.
    determineLinear2dRule(p1, p2, p3, 1.0, 5.0, 3.0, rule);  // z = 2x + 0.5y + 1
    EXPECT_DOUBLE_EQ(rule[0], 2.0);
    EXPECT_DOUBLE_EQ(rule[1], 0.5);
    EXPECT_DOUBLE_EQ(rule[2], 1.0);
    const double q[2] = {-1, 2};
    // At (−1, 2) the rule gives 2·(−1) + 0.5·2 + 1 = 0.
    EXPECT_DOUBLE_EQ(applyLinear2dRule(q, rule), 0.0);

    const double c3[2] = {4, 0};  // collinear with p1, p2
    // Three collinear points leave the rule undetermined, so only a non-finite coefficient is
    // required.
    determineLinear2dRule(p1, p2, c3, 1.0, 5.0, 3.0, rule);
    EXPECT_FALSE(std::isfinite(rule[0]) && std::isfinite(rule[1]) && std::isfinite(rule[2]));
}
