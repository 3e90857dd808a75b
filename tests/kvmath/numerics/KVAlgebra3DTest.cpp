/*
 * Checks the row-major array routines of KVAlgebra3D against Eigen as an oracle, with seeded
 * Random streams so every run draws the same inputs. Each test fills plain double arrays, calls
 * the routine, and compares the result with Eigen maps of the same memory or with values worked by
 * hand. Several tests pin down edge behaviour rather than textbook results: singular inverses turn
 * non-finite with no report, the identity gives a NaN axis, and azimuths below the x axis count
 * from single-precision 2π. Tolerances scale with the expected result's norm where conditioning
 * varies.
 */
#include "numerics/KVAlgebra3D.h"

#include "EigenOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace KVMath;

namespace {

// Used to poison entries that a routine must never read; any read would spread NaN into the result
// and fail its checks.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Draws the nine entries in storage order, so the matrix depends on how many values the shared
// Random has already handed out.
Matrix3r randomMatrix(Random& rnd)
{
    Matrix3r m;
    for (int i = 0; i < 9; ++i)
        m.data()[i] = rnd.uniform(-2.0, 2.0);
    return m;
}

// Stops at the first NaN or infinity; a count of 0 gives true.
bool allFinite(const double* v, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

TEST(KVAlgebra3D, VectorOperationsMatchEigen)
{
    Random rnd(11);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> a = rnd.values(3, -5, 5), b = rnd.values(3, -5, 5);
        const Eigen::Vector3d ea = asVector3(a.data()), eb = asVector3(b.data());
        double out[3];
        crossProduct(a.data(), b.data(), out);
        EXPECT_LT((asVector3(out) - ea.cross(eb)).norm(), 1e-13);
        EXPECT_NEAR(mul13with31(a.data(), b.data()), ea.dot(eb), 1e-13);
        EXPECT_NEAR(v3Norm(a.data()), ea.norm(), 1e-14);

        // A copy of a, because the scalar, sum and difference routines overwrite their first
        // argument.
        double v[3] = {a[0], a[1], a[2]};
        mulV3byScalar(v, -2.5);
        EXPECT_LT((asVector3(v) - ea * -2.5).norm(), 1e-14);
        sumPlus31(v, b.data());
        EXPECT_LT((asVector3(v) - (ea * -2.5 + eb)).norm(), 1e-13);
        // Subtracting b twice after adding it once must leave -2.5a - b, so subMinus31 is checked
        // as the exact counterpart of sumPlus31.
        subMinus31(v, b.data());
        subMinus31(v, b.data());
        EXPECT_LT((asVector3(v) - (ea * -2.5 - eb)).norm(), 1e-13);
    }
}

// The axis is chosen by absolute value: for (-1, 0.5, 2) y wins with |0.5| although x is -1, and
// the result is v × e_y = (-2, 0, -1).
TEST(KVAlgebra3D, NormalVectorCrossesTheSmallestComponentsAxis)
{
    struct Case {
        double v[3];
        double expected[3];
    };
    // Each expected vector is v crossed with the chosen unit axis; for (3, 2, 1) it is v × e_z =
    // (2, -3, 0). The zero vector must come back as zero.
    const Case cases[] = {
        {{1, 1, 0}, {1, -1, 0}},   // x and y tie: y is not smaller, z is the smallest
        {{2, 1, 1}, {-1, 0, 2}},   // y and z tie: the lower index (y) is kept
        {{1, 2, 3}, {0, 3, -2}},   // x smallest
        {{3, 2, 1}, {2, -3, 0}},   // z smallest
        {{-1, 0.5, 2}, {-2, 0, -1}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        double out[3];
        normalVector(c.v, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.v[0] << ' ' << c.v[1] << ' ' << c.v[2] << " at " << i;
        // Exact equality holds because every product here is of small integers.
        EXPECT_EQ(mul13with31(out, c.v), 0.0);
    }
}

// The cases fix the convention x = r·cos(elevation)·cos(azimuth), y =
// r·cos(elevation)·sin(azimuth), z = r·sin(elevation); at π/4, π/4 and r = 2 that gives (1, 1,
// √2).
TEST(KVAlgebra3D, Spherical2Cartesian)
{
    double out[3];
    spherical2cartesian(0.0, 0.0, 2.0, out);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
    spherical2cartesian(M_PI / 2, 0.0, 1.0, out);
    EXPECT_NEAR(out[0], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    spherical2cartesian(0.3, -M_PI / 2, 3.0, out);
    EXPECT_NEAR(out[0], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(out[2], -3.0);
    spherical2cartesian(M_PI / 4, M_PI / 4, 2.0, out);
    EXPECT_NEAR(out[0], 1.0, 1e-15);
    EXPECT_NEAR(out[1], 1.0, 1e-15);
    EXPECT_NEAR(out[2], std::sqrt(2.0), 1e-15);
}

TEST(KVAlgebra3D, InversesMatchEigen)
{
    Random rnd(12);
    for (int trial = 0; trial < 50; ++trial) {
        const Matrix3r m = randomMatrix(rnd);
        double a[9];
        // Writes m into a in row-major order through a temporary map.
        Eigen::Map<Matrix3r> {a} = m;
        inverseMatrix33(a);
        // Relative to the inverse's norm, since a nearly singular random matrix has a large
        // inverse and a fixed bound would fail on it.
        EXPECT_LT((asMatrix33(a) - m.inverse()).norm(), 1e-9 * m.inverse().norm()) << m;

        Eigen::Matrix<double, 2, 2, Eigen::RowMajor> m2;
        for (int i = 0; i < 4; ++i)
            m2.data()[i] = rnd.uniform(-2.0, 2.0);
        // Laid out by hand in row-major order to match what inverseMatrix22 reads.
        double b[4] = {m2(0, 0), m2(0, 1), m2(1, 0), m2(1, 1)};
        inverseMatrix22(b);
        const Eigen::Matrix2d inv2 = m2.inverse();
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(b[r * 2 + c], inv2(r, c), 1e-9 * inv2.norm());
    }
}

TEST(KVAlgebra3D, SingularInversesAreNonFiniteWithoutReport)
{
    // The second row is twice the first, so the determinant is zero.
    double m[9] = {1, 2, 3, 2, 4, 6, 0, 1, 5};
    inverseMatrix33(m);
    EXPECT_FALSE(allFinite(m, 9));
    double z[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // For the all-zero matrix the test requires every entry to be NaN, not only non-finite.
    inverseMatrix33(z);
    for (double e : z)
        EXPECT_TRUE(std::isnan(e));
    double m2[4] = {1, 2, 2, 4};
    inverseMatrix22(m2);
    EXPECT_FALSE(allFinite(m2, 4));
}

TEST(KVAlgebra3D, PseudoInverseMatchesEigen)
{
    Random rnd(13);
    for (int trial = 0; trial < 30; ++trial) {
        std::vector<double> a = rnd.values(6, -3, 3);
        const RowMatrix ea = asMatrix(a.data(), 2, 3);
        double out[6];
        pseudoInverseMatrix23(a.data(), out);
        // A random 2×3 matrix has full row rank here, so its pseudoinverse is aᵀ(a·aᵀ)⁻¹, which is
        // also a right inverse.
        const RowMatrix expected = ea.completeOrthogonalDecomposition().pseudoInverse();
        EXPECT_LT((asMatrix(out, 3, 2) - expected).norm(), 1e-10 * expected.norm());
        // A right inverse: a·out = I.
        EXPECT_LT((ea * asMatrix(out, 3, 2) - Eigen::Matrix2d::Identity()).norm(), 1e-12);
    }
}

TEST(KVAlgebra3D, ProductsMatchEigen)
{
    Random rnd(14);
    for (int trial = 0; trial < 20; ++trial) {
        // The nine-value arrays also serve as 3×2 and 2×2 matrices and v as a 2×1 vector; each
        // product reads only the leading entries it needs.
        std::vector<double> a = rnd.values(9), b = rnd.values(9), v = rnd.values(3);
        double out[9];
        mul33with33(a.data(), b.data(), out);
        EXPECT_LT((asMatrix33(out) - asMatrix33(a.data()) * asMatrix33(b.data())).norm(), 1e-14);
        mul33with31(a.data(), v.data(), out);
        EXPECT_LT((asVector3(out) - asMatrix33(a.data()) * asVector3(v.data())).norm(), 1e-14);
        double same[3];
        // Must match mul33with31 bit for bit, not just within a tolerance.
        vectorA2B(a.data(), v.data(), same);
        EXPECT_EQ(0, std::memcmp(out, same, sizeof same));
        // out has room for nine values, enough for the 3×2 product.
        mul33with32(a.data(), b.data(), out);
        EXPECT_LT((asMatrix(out, 3, 2) - asMatrix33(a.data()) * asMatrix(b.data(), 3, 2)).norm(), 1e-14);
        mul32with21(a.data(), v.data(), out);
        EXPECT_LT((asMatrix(out, 3, 1) - asMatrix(a.data(), 3, 2) * asMatrix(v.data(), 2, 1)).norm(), 1e-14);
        mul22with21(a.data(), v.data(), out);
        EXPECT_LT((asMatrix(out, 2, 1) - asMatrix(a.data(), 2, 2) * asMatrix(v.data(), 2, 1)).norm(), 1e-14);
    }
}

TEST(KVAlgebra3D, CopyTransposeIdentity)
{
    const double src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double m[9];
    copyMatrix33(src, m);
    EXPECT_EQ(0, std::memcmp(src, m, sizeof m));
    // Transposes in place; t is src read column by column.
    transposeMatrix33(m);
    const double t[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    EXPECT_EQ(0, std::memcmp(t, m, sizeof m));
    setMatrix33ToIdentity(m);
    EXPECT_EQ(asMatrix33(m), Matrix3r::Identity());
}

TEST(KVAlgebra3D, SetMatrixToZeroWritesOnlyItsBlock)
{
    struct Case {
        int rows, cols, zeroed;
    };
    // A zero or negative dimension must write nothing; 2×3 zeroes the first six of eight entries
    // and leaves the rest at 7.
    for (const Case& c : {Case{2, 3, 6}, Case{0, 3, 0}, Case{3, 0, 0}, Case{-1, 4, 0}, Case{1, 1, 1}}) {
        double m[8];
        std::fill(m, m + 8, 7.0);
        setMatrixToZero(m, c.rows, c.cols);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(m[i], i < c.zeroed ? 0.0 : 7.0) << c.rows << 'x' << c.cols << " at " << i;
    }
}

TEST(KVAlgebra3D, PlacementsWriteTheirBlockOnly)
{
    double m[9];
    std::fill(m, m + 9, 0.0);
    const double v[3] = {1, 2, 3};
    // Writes v as column 1, so rows read 0, v[i], 0.
    place31into33(v, m, 1);
    const double expected[9] = {0, 1, 0, 0, 2, 0, 0, 3, 0};
    EXPECT_EQ(0, std::memcmp(expected, m, sizeof m));

    double dest[4 * 5];
    std::fill(dest, dest + 20, -1.0);
    const double block[6] = {1, 2, 3, 4, 5, 6};  // 2×3
    // The 2×3 block goes to row 1, column 2, filling rows 1 to 2 and columns 2 to 4, up to the
    // last column; everything else must stay -1.
    placeMatrixInMatrix(dest, 4, 5, block, 2, 3, 1, 2);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const bool inside = r >= 1 && r < 3 && c >= 2 && c < 5;
            EXPECT_EQ(dest[r * 5 + c], inside ? block[(r - 1) * 3 + (c - 2)] : -1.0) << r << ',' << c;
        }
}

TEST(KVAlgebra3D, OrthonormalizeMatrixKeepsColumn0AndIgnoresColumn2)
{
    Random rnd(15);
    for (int trial = 0; trial < 20; ++trial) {
        const Matrix3r m = randomMatrix(rnd);
        double a[9];
        Eigen::Map<Matrix3r> {a} = m;
        // Indices 2, 5 and 8 are column 2 in row-major order.
        a[2] = a[5] = a[8] = kNaN;  // never read
        orthonormalizeMatrix(a);
        const Matrix3r q = asMatrix33(a);
        EXPECT_LT((q.transpose() * q - Matrix3r::Identity()).norm(), 1e-13);
        // A determinant of 1 shows column 2 is rebuilt as the right-handed completion of the first
        // two.
        EXPECT_NEAR(q.determinant(), 1.0, 1e-13);
        EXPECT_LT((q.col(0) - m.col(0).normalized()).norm(), 1e-14);
        // Column 1 stays in the plane of the first two columns, on column 1's side.
        EXPECT_NEAR(q.col(1).dot(m.col(0).cross(m.col(1))), 0.0, 1e-12);
        // Positive dot product: the Gram–Schmidt step kept column 1's direction rather than
        // flipping it.
        EXPECT_GT(q.col(1).dot(m.col(1)), 0.0);
    }
}

TEST(KVAlgebra3D, AxisRotationsMatchEigen)
{
    for (double angle : {0.0, 0.3, -1.2, 2.9}) {
        double m[9];
        setMatrixToRotationX(m, angle);
        EXPECT_LT((asMatrix33(m) - Matrix3r(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitX()))).norm(), 1e-15);
        setMatrixToRotationY(m, angle);
        EXPECT_LT((asMatrix33(m) - Matrix3r(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitY()))).norm(), 1e-15);
        setMatrixToRotationZ(m, angle);
        EXPECT_LT((asMatrix33(m) - Matrix3r(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()))).norm(), 1e-15);
    }
}

TEST(KVAlgebra3D, RotationByAxisAndAngleMatchesEigenForUnitAxes)
{
    Random rnd(16);
    for (int trial = 0; trial < 30; ++trial) {
        Eigen::Vector3d axis(rnd.uniform(), rnd.uniform(), rnd.uniform());
        axis.normalize();
        const double angle = rnd.uniform(-3.0, 3.0);
        double m[9];
        getRotationMatrixByAxisAndAngle(axis.data(), angle, m);
        EXPECT_LT((asMatrix33(m) - Matrix3r(Eigen::AngleAxisd(angle, axis))).norm(), 1e-14);
    }
}

TEST(KVAlgebra3D, RotationByAxisUsesTheAxisAsPassed)
{
    // c·I + (1 − c)·u·uᵀ + s·K with u = (0, 0, 2) and a quarter turn.
    const double axis[3] = {0, 0, 2};
    double m[9];
    getRotationMatrixByAxisAndAngle(axis, M_PI / 2, m);
    // With c = 0 and s = 1 only u·uᵀ, whose single nonzero entry is 4 at (2, 2), and K, holding -2
    // and 2 off the diagonal, remain; the axis is not normalised, so the result is no rotation.
    const double expected[9] = {0, -2, 0, 2, 0, 0, 0, 0, 4};
    EXPECT_LT(maxDiff(m, expected, 9), 1e-15);
}

TEST(KVAlgebra3D, AxisAndAngleOfTheIdentityHaveANaNAxis)
{
    double m[9];
    setMatrix33ToIdentity(m);
    // Set to -1 so the test can see that every output was written.
    double angle = -1, azimuth = -1, elevation = -1;
    getAxisAndAngleByRotationMatrix(m, angle, azimuth, elevation);
    EXPECT_EQ(angle, 0.0);
    EXPECT_TRUE(std::isnan(azimuth));
    EXPECT_TRUE(std::isnan(elevation));
}

TEST(KVAlgebra3D, AxisAndAngleOfAZRotation)
{
    double m[9];
    setMatrixToRotationZ(m, 0.3);
    double angle, azimuth, elevation;
    getAxisAndAngleByRotationMatrix(m, angle, azimuth, elevation);
    EXPECT_NEAR(angle, 0.3, 1e-15);
    EXPECT_DOUBLE_EQ(elevation, M_PI / 2);
    // The routine also reports π/2 as the azimuth of the z axis, whose azimuth is otherwise
    // arbitrary.
    EXPECT_DOUBLE_EQ(azimuth, M_PI / 2);
}

TEST(KVAlgebra3D, AzimuthBelowTheXAxisCountsFromSinglePrecisionTwoPi)
{
    const double axis[3] = {std::cos(-0.5), std::sin(-0.5), 0.0};
    double m[9];
    getRotationMatrixByAxisAndAngle(axis, 1.0, m);
    double angle, azimuth, elevation;
    getAxisAndAngleByRotationMatrix(m, angle, azimuth, elevation);
    EXPECT_NEAR(angle, 1.0, 1e-14);
    EXPECT_NEAR(elevation, 0.0, 1e-14);
    // The azimuth is the float value of 2π minus 0.5, not the double 2π minus 0.5.
    EXPECT_NEAR(azimuth, 6.2831854820251465 - 0.5, 1e-14);
    // Proves the difference from the double 2π exceeds 1e-7, so a double-precision result would
    // not pass.
    EXPECT_GT(std::abs(azimuth - (2 * M_PI - 0.5)), 1e-7);
}

// Rounding can push the cosine of the azimuth past 1 for an axis in the x–z
// half-plane; the angles must stay finite and lead back to the axis.
TEST(KVAlgebra3D, AxisAndAngleRoundTripIncludingTheXZHalfPlane)
{
    Random rnd(17);
    int xzCases = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Even trials keep y at 0 and x at least 0.05, placing the axis in the x–z half-plane.
        const bool xz = trial % 2 == 0;
        Eigen::Vector3d axis(rnd.uniform(xz ? 0.05 : -1.0, 1.0), xz ? 0.0 : rnd.uniform(), rnd.uniform());
        axis.normalize();
        const double angle = rnd.uniform(0.05, 3.0);
        double m[9];
        getRotationMatrixByAxisAndAngle(axis.data(), angle, m);
        double a, azimuth, elevation;
        getAxisAndAngleByRotationMatrix(m, a, azimuth, elevation);
        ASSERT_TRUE(std::isfinite(azimuth)) << axis.transpose() << " angle " << angle;
        ASSERT_TRUE(std::isfinite(elevation));
        EXPECT_NEAR(a, angle, 1e-7);
        EXPECT_GE(azimuth, 0.0);
        // The upper bound is single-precision 2π plus slack, matching where negative-y azimuths
        // count from.
        EXPECT_LT(azimuth, 6.2831854820251465 + 1e-12);
        double back[3];
        spherical2cartesian(azimuth, elevation, 1.0, back);
        // acos near ±1 costs about 1e-8; below the x axis the azimuth also counts
        // from single-precision 2π, 1.7e-7 off.
        const double tolerance = azimuth > M_PI ? 2.5e-7 : 5e-8;
        EXPECT_LT((asVector3(back) - axis).norm(), tolerance) << axis.transpose() << " angle " << angle;
        xzCases += xz;
    }
    // Exactly half of the 400 trials are x–z cases.
    EXPECT_EQ(xzCases, 200);
}
