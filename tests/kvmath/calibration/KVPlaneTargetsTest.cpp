/*
 * Checks how plane faces, each given as a point, two tilt angles and three axis numbers, become
 * unit normals and plane coefficients. It also checks how sets of such faces, or faces given as
 * three points each, yield a reference frame: origin, axes, inverse axes, edge heights and
 * offsets. Most tests use the seven-face plate from PlateFixture placed by its measuring pose, so
 * expected values are written in plate coordinates and moved by the pose. Invalid axis numbers
 * leave a single normal untouched but turn the frame values that depend on the bad face into NaN.
 */
#include "calibration/KVPlaneTargets.h"

#include "numerics/KVAlgebra3D.h"

#include "PlateFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

namespace {

// Degree-to-radian factor used for the expected values; the near-exact comparison below relies on
// this exact factor.
const double kDegree = 0.01745329238474369;

// Plain dot product of two 3-vectors, used for the unit-length check.
double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

TEST(PlaneTargets, NormalFromZeroAnglesFollowsMainAxisSign)
{
    // The guard value 7 in each slot shows that all three components get written.
    double n[3] = {7, 7, 7};
    convertVarnelAngles2NormVector(0, 0, 3, 1, 2, n);
    // The zero components are compared through fabs, so their sign is not checked.
    EXPECT_EQ(0.0, std::fabs(n[0]));
    EXPECT_EQ(0.0, std::fabs(n[1]));
    EXPECT_EQ(1.0, n[2]);
    convertVarnelAngles2NormVector(0, 0, -3, 1, 2, n);
    EXPECT_EQ(-1.0, n[2]);
}

TEST(PlaneTargets, TiltedComponentKeepsItsSignWhateverTheMainAxisSign)
{
    // A 45-degree angle1 must give the same positive x component for main axis 3 and for -3.
    for (int main : {3, -3}) {
        double n[3];
        convertVarnelAngles2NormVector(45, 0, main, 1, 2, n);
        const double t1 = std::tan(-45 * kDegree);
        // c = 1/sqrt(tan²(-45°) + 1) is about 0.7071, and c·tan(45°) is also about 0.7071.
        const double c = 1.0 / std::sqrt(t1 * t1 + 1.0);
        EXPECT_DOUBLE_EQ(c * std::tan(45 * kDegree), n[0]) << main;
        EXPECT_GT(n[0], 0.0);
        EXPECT_NEAR(1.0, std::sqrt(dot(n, n)), 1e-15);
    }
}

TEST(PlaneTargets, AxisNumbersOutOfRangeWriteNothing)
{
    // Main axis 0 or beyond ±3, and side axes 0, 4, -1 or 99999, are each rejected.
    const int cases[][3] = {{0, 1, 2}, {4, 1, 2}, {-4, 1, 2}, {3, 0, 2}, {3, 1, 4}, {3, -1, 2}, {3, 1, 99999}};
    for (const auto& c : cases) {
        // guard + 1 is the output, so the outer values 11 and 55 catch any write before or after
        // the three components.
        double guard[5] = {11, 22, 33, 44, 55};
        convertVarnelAngles2NormVector(10, 20, c[0], c[1], c[2], guard + 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(11.0 * (i + 1), guard[i]) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(PlaneTargets, PlanesFromFacesAndBadFaceGivesNaN)
{
    // Face 0 has normal +z through (1, 2, 3), face 1 has main axis 7, and face 2 has normal -x
    // through (4, 0, 0).
    PlaneInfo faces[3] = {{{1, 2, 3}, 0, 0, 3, 1, 2}, {{0, 0, 5}, 0, 0, 7, 1, 2}, {{4, 0, 0}, 0, 0, -1, 2, 3}};
    double planes[14];
    // Three faces use four coefficients each, 12 entries in all, so the 42 in entries 12 and 13
    // shows nothing is written past them.
    planes[12] = planes[13] = 42.0;
    convertVarnelPlanes2planes(faces, 3, planes);
    // Each plane is the normal followed by -n·p: normal (0, 0, 1) through z = 3 gives -3 in the
    // fourth slot.
    EXPECT_EQ(1.0, planes[2]);
    EXPECT_EQ(-3.0, planes[3]);
    // The face with main axis 7 gives NaN in all four of its coefficients, while its neighbours
    // are still filled.
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(std::isnan(planes[i]));
    // Normal (-1, 0, 0) through (4, 0, 0) gives -(-1·4) = 4.
    EXPECT_EQ(-1.0, planes[8]);
    EXPECT_EQ(4.0, planes[11]);
    EXPECT_EQ(42.0, planes[12]);

    double untouched[4] = {1, 2, 3, 4};
    // A count of 0 or below writes nothing.
    convertVarnelPlanes2planes(faces, 0, untouched);
    convertVarnelPlanes2planes(faces, -5, untouched);
    EXPECT_EQ(1.0, untouched[0]);
    EXPECT_EQ(4.0, untouched[3]);
}

TEST(PlaneTargets, SevenFaceFrameOfThePlate)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);

    double origin[3], inverseAxes[9], second[3], first[3], heights[6], rotation[9];
    // Rotation entries are read as rotation[3·r + col], that is row r and column col.
    getAdjustmentDataPlanesMethod(faces, 7, origin, inverseAxes, second, first, heights, rotation);

    // The groove bottoms cross at (0, 0, -15) of the plate.
    const double O[3] = {0, 0, -15};
    double expectedOrigin[3];
    // The origin is stated in plate coordinates and moved into the measuring frame by the pose.
    pose.apply(O, expectedOrigin);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expectedOrigin[i], origin[i], 1e-9);

    const double expectedHeights[6] = {-15, 0, -15, -15, 0, -15};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(expectedHeights[k], heights[k], 1e-9) << k;
    const double expectedOffsets[3] = {15, 0, -15};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(expectedOffsets[j], first[j], 1e-9) << j;
        EXPECT_NEAR(expectedOffsets[j], second[j], 1e-9) << j;
    }

    // Column 0 along groove 1, column 1 in the base plane at right angles to it,
    // column 2 into the plate.
    const double s = 0.5, c = std::sqrt(3.0) / 2.0;
    const double plateColumns[3][3] = {{c, s, 0}, {s, -c, 0}, {0, 0, -1}};
    for (int col = 0; col < 3; ++col) {
        double expected[3];
        // Each expected column is the plate-axis column turned by the pose.
        pose.rotate(plateColumns[col], expected);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(expected[r], rotation[3 * r + col], 1e-12) << r << "," << col;
    }

    // The inverse axis matrix undoes the rows q, p, n.
    const double q[3] = {s, c, 0}, p[3] = {-s, c, 0}, n[3] = {0, 0, -1};
    double A[9];
    pose.rotate(q, A);
    pose.rotate(p, A + 3);
    pose.rotate(n, A + 6);
    double product[9];
    // A·inverseAxes must be the identity; i % 4 == 0 picks the diagonal indices 0, 4 and 8.
    mul33with33(A, inverseAxes, product);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(i % 4 == 0 ? 1.0 : 0.0, product[i], 1e-12);

    // The count is not read.
    double o2[3], ia2[9], s2[3], f2[3], h2[6], r2[9];
    // A count of -3 gives the same origin and heights as a count of 7.
    getAdjustmentDataPlanesMethod(faces, -3, o2, ia2, s2, f2, h2, r2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(origin[i], o2[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(heights[i], h2[i]);
}

TEST(PlaneTargets, FlippedNormalsGiveTheSameFrame)
{
    // Faces measured with inward normals describe the same plate.
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    double origin[3], ia[9], second[3], first[3], heights[6], rotation[9];
    getAdjustmentDataPlanesMethod(faces, 7, origin, ia, second, first, heights, rotation);

    PlaneInfo flipped[7];
    // Negating the main axis and both angles describes each face with the opposite normal, and
    // origin, rotation and heights must still match.
    for (int f = 0; f < 7; ++f) {
        flipped[f] = faces[f];
        flipped[f].mainAxis = -faces[f].mainAxis;
        flipped[f].angle1 = -faces[f].angle1;
        flipped[f].angle2 = -faces[f].angle2;
    }
    double o2[3], ia2[9], s2[3], f2[3], h2[6], r2[9];
    getAdjustmentDataPlanesMethod(flipped, 7, o2, ia2, s2, f2, h2, r2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(origin[i], o2[i], 1e-9);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rotation[i], r2[i], 1e-12);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(heights[i], h2[i], 1e-9);
}

TEST(PlaneTargets, FaceWithBadAxesCarriesNaN)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    double origin[3], ia[9], second[3], first[3], heights[6], rotation[9];

    // Face 3 bounds edges 2 and 3 only.
    faces[3].axis2 = 5;
    // Axis number 5 is out of range for face 3, which spoils heights 2 and 3 and the offsets built
    // on them, while heights[1] stays at 0.
    getAdjustmentDataPlanesMethod(faces, 7, origin, ia, second, first, heights, rotation);
    EXPECT_TRUE(std::isnan(heights[2]));
    EXPECT_TRUE(std::isnan(heights[3]));
    EXPECT_TRUE(std::isnan(first[2]));
    EXPECT_TRUE(std::isnan(second[0]));
    EXPECT_NEAR(0.0, heights[1], 1e-9);

    // Face 1 bounds edge 1, one of the axes: everything is NaN.
    PlateFixture::plateInfos(pose, faces);
    // Main axis 0 on face 1 spoils an edge that defines an axis, so the origin and the rotation
    // come out NaN.
    faces[1].mainAxis = 0;
    getAdjustmentDataPlanesMethod(faces, 7, origin, ia, second, first, heights, rotation);
    EXPECT_TRUE(std::isnan(origin[0]));
    EXPECT_TRUE(std::isnan(rotation[0]));
}

TEST(PlaneTargets, TwelveFaceFrame)
{
    // Six edges: pairs of faces meeting along lines in the plane z = 0 of a frame;
    // edges 0-2 parallel to x at y = 10, 20, 30 (heights 1, 2, 3), edges 3-5 parallel
    // to y at x = 5, 15, 25 (heights 4, 5, 6). Each pair: two faces tilted ±45°
    // about the edge.
    double points[108];
    // Stores face f as three points in nine doubles, starting at index 9f.
    auto face = [&](int f, const double* p0, const double* p1, const double* p2) {
        for (int i = 0; i < 3; ++i) {
            points[9 * f + i] = p0[i];
            points[9 * f + 3 + i] = p1[i];
            points[9 * f + 6 + i] = p2[i];
        }
    };
    for (int j = 0; j < 3; ++j) {
        const double y = 10.0 * (j + 1), z = j + 1.0;
        // a0 and a1 lie on the edge; a2 and b1 lie 2 to either side and 2 lower, giving two faces
        // at 45 degrees that meet along the edge.
        const double a0[3] = {0, y, z}, a1[3] = {50, y, z}, a2[3] = {0, y - 2, z - 2};
        const double b1[3] = {50, y + 2, z - 2};
        face(2 * j, a0, a1, a2);
        face(2 * j + 1, a0, a1, b1);
        const double x = 5.0 + 10.0 * j, zz = j + 4.0;
        // Builds the same kind of face pairs for edges 3 to 5, which run along y at x = 5, 15 and
        // 25 with heights 4 to 6.
        const double c0[3] = {x, 0, zz}, c1[3] = {x, 50, zz}, c2[3] = {x - 2, 0, zz - 2};
        const double d1[3] = {x + 2, 50, zz - 2};
        face(6 + 2 * j, c0, c1, c2);
        face(7 + 2 * j, c0, c1, d1);
    }
    double origin[3], ia[9], second[3], first[3], heights[6], rotation[9];
    getAdjustmentData(points, origin, ia, second, first, heights, rotation);
    for (int j = 0; j < 3; ++j) {
        // Heights are compared by size only, so their sign is left open.
        EXPECT_NEAR(j + 1.0, std::fabs(heights[j]), 1e-9);
        EXPECT_NEAR(j + 4.0, std::fabs(heights[3 + j]), 1e-9);
    }
    // Offsets are measured from edges 1 and 4: ±10 and 0.
    EXPECT_NEAR(0.0, first[1], 1e-9);
    EXPECT_NEAR(0.0, second[1], 1e-9);
    EXPECT_NEAR(10.0, std::fabs(first[0]), 1e-9);
    EXPECT_NEAR(10.0, std::fabs(second[2]), 1e-9);
    // Origin: edges 1 (y = 20) and 4 (x = 15) projected to z = 0.
    EXPECT_NEAR(15.0, origin[0], 1e-9);
    EXPECT_NEAR(20.0, origin[1], 1e-9);
    EXPECT_NEAR(0.0, origin[2], 1e-9);
    // Only the size of the two diagonal entries is checked, not the sign of the axes.
    EXPECT_NEAR(1.0, std::fabs(rotation[0]), 1e-12); // column 0 along x
    EXPECT_NEAR(1.0, std::fabs(rotation[4]), 1e-12); // column 1 along y
}

TEST(PlaneTargets, BogieFrameReverseFlipsFirstTwoColumns)
{
    // Five rows whose faces 2, 3, 4 meet at known vertices; seven points.
    PlaneInfo rows[5][7];
    // Row r holds seven faces through vertex r; faces 2, 3 and 4 have normals along x, y and z, so
    // those three meet exactly at the vertex.
    const double vertices[5][3] = {{100, 0, 0}, {0, 50, 0}, {40, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int r = 0; r < 5; ++r)
        for (int f = 0; f < 7; ++f) {
            PlaneInfo& info = rows[r][f];
            info = PlaneInfo{{vertices[r][0], vertices[r][1], vertices[r][2]}, 0, 0, 3, 1, 2};
            if (f == 2)
                info.mainAxis = 1, info.axis1 = 2, info.axis2 = 3;
            if (f == 3)
                info.mainAxis = 2, info.axis1 = 3, info.axis2 = 1;
        }
    // Plane A: z = 0 (points 0, 1, 5); plane B: y = 0 (points 2, 3, 6).
    const double points[21] = {0, 5, 0, 10, 7, 0, 1, 0, 3, 2, 0, 8, 0, 0, 0, 3, 1, 0, 9, 0, -4};
    double o1[3], r1[9], o2[3], r2[9];
    // The two calls differ only in the reverse flag.
    getBogieReferenceFrame(rows, points, false, o1, r1);
    getBogieReferenceFrame(rows, points, true, o2, r2);
    // Origin: V2 = (40, 0, 0) on the line A ∩ B (the x axis).
    EXPECT_NEAR(40.0, o1[0], 1e-9);
    EXPECT_NEAR(0.0, o1[1], 1e-9);
    EXPECT_NEAR(0.0, o1[2], 1e-9);
    // L along +x (V0 - V4), K towards V1 - V0.
    EXPECT_NEAR(1.0, r1[0], 1e-12);
    // Column 1 is (r1[1], r1[4], r1[7]); its dot product with V1 - V0 = (-100, 50, 0) must be
    // positive.
    EXPECT_GT(r1[4] * 50.0 - r1[1] * 100.0, 0.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o1[i], o2[i]);
    // Reversal negates columns 0 and 1 exactly and leaves column 2 and the origin bit-for-bit the
    // same.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(-r1[3 * r], r2[3 * r]);
        EXPECT_EQ(-r1[3 * r + 1], r2[3 * r + 1]);
        EXPECT_EQ(r1[3 * r + 2], r2[3 * r + 2]);
    }
}

TEST(PlaneTargets, ParallelFacesGiveNonFiniteValuesNotACrash)
{
    PlaneInfo faces[7];
    for (int f = 0; f < 7; ++f)
        faces[f] = PlaneInfo{{0, 0, double(f)}, 0, 0, 3, 1, 2};
    double origin[3], ia[9], second[3], first[3], heights[6], rotation[9];
    getAdjustmentDataPlanesMethod(faces, 7, origin, ia, second, first, heights, rotation);
    EXPECT_FALSE(std::isfinite(origin[0]));
    EXPECT_FALSE(std::isfinite(heights[0]));
    EXPECT_FALSE(std::isfinite(rotation[0]));
}
