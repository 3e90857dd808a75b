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

TEST(TrianglePlate, DistanceToTriangleFromAround)
{
    // The right triangle A (0, 0), B (6, 0), C (0, 8) in a tilted plane that misses the
    // origin: (u, v, h) stands for O + u·eu + v·ev + h·n, with eu, ev spanning the plane and n
    // its unit normal, so every distance can be worked out in (u, v, h).
    const double O[3] = {10, -20, 30};
    const double eu[3] = {0.6, 0.8, 0}, ev[3] = {0, 0, 1}, n[3] = {0.8, -0.6, 0};
    const auto at = [&](double u, double v, double h, double* out) {
        for (int i = 0; i < 3; ++i)
            out[i] = O[i] + u * eu[i] + v * ev[i] + h * n[i];
    };
    double tri[9];
    at(0, 0, 0, tri);
    at(6, 0, 0, tri + 3);
    at(0, 8, 0, tri + 6);

    struct Case
    {
        const char* what;
        double u, v, h;
        double distance;
    };
    const Case cases[] = {
        // Nearest is AB's middle (3, 0): sqrt(3² + 4²). A and B are sqrt(34) away.
        {"beyond the middle of AB", 3, -3, 4, 5},
        // BC's outward normal is (0.8, 0.6); (7, 7) lies 5 past its middle (3, 4): sqrt(5² + 12²).
        // B and C are sqrt(194) away.
        {"beyond the middle of BC", 7, 7, 12, 13},
        // Nearest is CA's middle (0, 4): sqrt(8² + 6²). A and C are sqrt(116) away.
        {"beyond the middle of CA", -8, 4, 6, 10},
        // Before A along AB and past A along CA: |p − A| = sqrt(2² + 1² + 2²).
        {"beyond corner A", -2, -1, 2, 3},
        // Past B along AB and before B along BC: |p − B| = sqrt(2² + 4² + 4²).
        {"beyond corner B", 8, -4, 4, 6},
        // Before C along CA and past C along BC: |p − C| = sqrt(2² + 3² + 6²).
        {"beyond corner C", -2, 11, 6, 7},
        // (1, 2) lies inside: the height above the plane.
        {"above the inside", 1, 2, 7, 7},
        // (2, 3) lies inside: the depth below the plane.
        {"below the inside", 2, 3, -9, 9},
    };
    for (const Case& c : cases) {
        double p[3];
        at(c.u, c.v, c.h, p);
        EXPECT_NEAR(c.distance, getDistanceToTriangle(tri, p), 1e-12) << c.what;
    }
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
