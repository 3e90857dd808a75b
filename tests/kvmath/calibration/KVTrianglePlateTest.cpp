#include "calibration/KVTrianglePlate.h"

#include "PlateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KVMath;

namespace {

typedef KVVector2D<double> V2;

double planeValue(const double* n, const double* q, const double* p)
{
    return n[0] * (p[0] - q[0]) + n[1] * (p[1] - q[1]) + n[2] * (p[2] - q[2]);
}

} // namespace

TEST(TrianglePlate, IntervalDistance2d)
{
    const V2 a(0, 0), b(4, 0);
    EXPECT_DOUBLE_EQ(5.0, getDistanceToInterval2d(a, b, V2(7, 4)));   // beyond b
    EXPECT_DOUBLE_EQ(5.0, getDistanceToInterval2d(a, b, V2(-3, -4))); // before a
    EXPECT_DOUBLE_EQ(2.5, getDistanceToInterval2d(a, b, V2(1, 2.5))); // beside
    EXPECT_DOUBLE_EQ(0.0, getDistanceToInterval2d(a, b, V2(4, 0)));
}

TEST(TrianglePlate, LinesDistance2d)
{
    QList<LinePP> lines;
    EXPECT_EQ(std::numeric_limits<double>::infinity(), getDistanceToLines2d(lines, V2(1, 1)));
    lines << LinePP{0, 0, 10, 0} << LinePP{0, 5, 10, 5};
    EXPECT_DOUBLE_EQ(1.0, getDistanceToLines2d(lines, V2(3, 4)));
    EXPECT_DOUBLE_EQ(2.0, getDistanceToLines2d(lines, V2(3, -2)));
}

TEST(TrianglePlate, ArcDistance)
{
    const double r = 2.0;
    const V2 c(1, -1);
    // Quarter arc, k > 0.
    EXPECT_NEAR(r * (2 * std::sqrt(2.0) - 1), getDistanceToArc2d(c, V2(r, 0), V2(0, r), r, V2(1 + 2 * r, -1 + 2 * r)),
                1e-12);
    EXPECT_NEAR(std::sqrt(5.0) * r, getDistanceToArc2d(c, V2(r, 0), V2(0, r), r, V2(1 - 2 * r, -1)), 1e-12);
    // Half arc, k = 0: above the centre line radial, below the nearer end.
    EXPECT_NEAR(1.0, getDistanceToArc2d(c, V2(r, 0), V2(-r, 0), r, V2(1, -1 + r + 1)), 1e-12);
    EXPECT_NEAR(std::sqrt(1.0 + 9.0), getDistanceToArc2d(c, V2(r, 0), V2(-r, 0), r, V2(1 + r + 1, -4)), 1e-12);
    // Three-quarter arc from (0, r) to (r, 0), k < 0: a point in the missing quarter
    // goes to the nearer end, others radially.
    EXPECT_NEAR(std::sqrt(2.0),
                getDistanceToArc2d(V2(0, 0), V2(0, r), V2(r, 0), r, V2(3, 1)), 1e-12);
    EXPECT_NEAR(1.0, getDistanceToArc2d(V2(0, 0), V2(0, r), V2(r, 0), r, V2(-3, 0)), 1e-12);
}

TEST(TrianglePlate, PointInsideTriangleAndDistance)
{
    const double tri[9] = {0, 0, 0, 4, 0, 0, 0, 4, 0};
    const double onEdge[3] = {2, 2, 0};
    EXPECT_TRUE(isPointInsideTriangle(onEdge, tri));
    const double above[3] = {1, 1, 3};
    EXPECT_TRUE(isPointInsideTriangle(above, tri));
    EXPECT_DOUBLE_EQ(3.0, getDistanceToTriangle(tri, above));
    const double outside[3] = {-3, 0, 4};
    EXPECT_FALSE(isPointInsideTriangle(outside, tri));
    EXPECT_DOUBLE_EQ(5.0, getDistanceToTriangle(tri, outside));
    const double degenerate[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_FALSE(isPointInsideTriangle(above, degenerate));
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 2}, p[3] = {3, 4, 1};
    EXPECT_DOUBLE_EQ(5.0, getDistanceToInterval3d(a, b, p));
}

TEST(TrianglePlate, DistanceToTrianglesCounts)
{
    Triangle t[2] = {{{0, 0, 0, 4, 0, 0, 0, 4, 0}}, {{0, 0, 1, 4, 0, 1, 0, 4, 1}}};
    const double p[3] = {1, 1, 3};
    EXPECT_DOUBLE_EQ(2.0, getDistanceToTriangles(t, 2, p));
    EXPECT_DOUBLE_EQ(3.0, getDistanceToTriangles(t, -3, p));
    EXPECT_TRUE(std::isnan(getDistanceToTriangles(t, 0, p)));
}

TEST(TrianglePlate, RayAndTriangle)
{
    const Triangle t{{0, 0, 5, 4, 0, 5, 0, 4, 5}};
    const double origin[3] = {1, 1, 0};
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, side[3] = {1, 0, 0};
    double param = 0;
    EXPECT_TRUE(intersectTriangleAndRay(t, up, origin, param));
    EXPECT_DOUBLE_EQ(5.0, param);
    EXPECT_FALSE(intersectTriangleAndRay(t, down, origin, param)); // triangle behind
    EXPECT_DOUBLE_EQ(-5.0, param);
    EXPECT_FALSE(intersectTriangleAndRay(t, side, origin, param)); // parallel
    const double far[3] = {5, 5, 0};
    EXPECT_FALSE(intersectTriangleAndRay(t, up, far, param));
    EXPECT_DOUBLE_EQ(5.0, param);
}

TEST(TrianglePlate, FilterLimitsAreInclusive)
{
    QList<LinePP> lines;
    lines << LinePP{0, 0, 10, 0};
    KVProfile profile;
    profile.append(KVPointXY(5, 1), false);   // exactly at the distance limit: kept
    profile.append(KVPointXY(5, 1.5), false); // too far
    profile.append(KVPointXY(2, 0), false);   // exactly at the end limit: kept
    profile.append(KVPointXY(1, 0), false);   // too near an end
    profile.append(KVPointXY(7, -0.5), false);
    const KVProfile kept = filterProfilePointsOutsideLines(profile, lines, 1.0, 2.0);
    ASSERT_EQ(3, kept.size());
    EXPECT_EQ(1.0f, kept.points[0].y);
    EXPECT_EQ(2.0f, kept.points[1].x);
    EXPECT_EQ(-0.5f, kept.points[2].y);
    EXPECT_EQ(0, filterProfilePointsOutsideLines(profile, QList<LinePP>(), 1e9, 0.0).size());
}

TEST(TrianglePlate, RebuiltVerticesLieOnTheirFacesAndCoverASection)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    double normals[7][3], points[7][3];
    PlateFixture::plateInfos(pose, faces, normals, points);
    Triangle triangles[12];
    reconstructTriangles(faces, 70.0, 70.0, triangles);

    const int faceOf[12] = {0, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6};
    for (int t = 0; t < 12; ++t)
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR(0.0, planeValue(normals[faceOf[t]], points[faceOf[t]], triangles[t].v + 3 * v), 1e-9)
                << t << " " << v;

    // The plate's section x = 60: every point of it between y = 80 and y = -80 lies
    // on the triangles.
    const double c = std::sqrt(3.0) / 2.0;
    const double grooveHalf = 15.0 / c, bottom = 60.0 / std::sqrt(3.0);
    for (double y = -80.0; y <= 80.0; y += 0.5) {
        const double u = std::fabs(y);
        double z = 0.0;
        if (u > bottom - grooveHalf && u < bottom + grooveHalf)
            z = -15.0 + c * std::fabs(u - bottom);
        const double p[3] = {60.0, y, z};
        double q[3];
        pose.apply(p, q);
        EXPECT_NEAR(0.0, getDistanceToTriangles(triangles, 12, q), 1e-9) << y;
    }
}

TEST(TrianglePlate, ParallelFacesGiveNonFiniteTriangles)
{
    PlaneInfo faces[7];
    for (int f = 0; f < 7; ++f)
        faces[f] = PlaneInfo{{0, 0, double(f)}, 0, 0, 3, 1, 2};
    Triangle triangles[12];
    reconstructTriangles(faces, 70.0, 70.0, triangles);
    const double p[3] = {0, 0, 0};
    EXPECT_FALSE(std::isfinite(triangles[0].v[0]));
    const double d = getDistanceToTriangles(triangles, 12, p);
    EXPECT_FALSE(std::isfinite(d) && d >= 0.0 && d < 1e6);
}
