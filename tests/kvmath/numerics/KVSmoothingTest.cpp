/*
 * Tests the smoothing numerics. The Savitzky–Golay coefficient generators are checked against
 * known tables and against the rule that they recover polynomial coefficients exactly. The tests
 * also check that refused arguments leave the output alone and that the general form orders and
 * pads its output in a set way. The same file covers the LU solver the fit relies on, cyclic
 * correlation with windows that wrap, and filterProfile, which splits a profile into contours by
 * gap distance and drops short ones.
 */
#include "numerics/KVSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

// One expected coefficient set, stored as integer numerators over a common denominator, keyed by
// polynomial order, half-width and derivative.
struct SGTable
{
    int order, halfWidth, derivative;
    std::vector<double> numerators;
    double denominator;
};

TEST(KVSavitzkyGolay, KnownTables)
{
    // Some rows coincide: order 3 smooths like order 2, and order 1 differentiates like order 2,
    // so the generator must give identical results there.
    const SGTable tables[] = {
        {2, 2, 0, {-3, 12, 17, 12, -3}, 35},
        {2, 2, 1, {-2, -1, 0, 1, 2}, 10},
        {2, 2, 2, {2, -1, -2, -1, 2}, 14},
        {3, 2, 0, {-3, 12, 17, 12, -3}, 35},
        {2, 3, 0, {-2, 3, 6, 7, 6, 3, -2}, 21},
        {2, 3, 2, {5, 0, -3, -4, -3, 0, 5}, 84},
        {3, 3, 1, {22, -67, -58, 0, 58, 67, -22}, 252},
        {4, 3, 0, {5, -30, 75, 131, 75, -30, 5}, 231},
        {2, 4, 0, {-21, 14, 39, 54, 59, 54, 39, 14, -21}, 231},
        {4, 4, 0, {15, -55, 30, 135, 179, 135, 30, -55, 15}, 429},
        {1, 2, 1, {-2, -1, 0, 1, 2}, 10},
        {0, 2, 0, {1, 1, 1, 1, 1}, 5},
        {0, 0, 0, {1}, 1},
    };
    for (const SGTable& t : tables) {
        // Filled with 99 first, so an element the generator leaves unwritten fails the comparison.
        std::vector<double> c(t.numerators.size(), 99.0);
        ASSERT_TRUE(SavitzkyGolay1dCoefficients(c.data(), t.order, t.halfWidth, t.derivative))
            << t.order << "/" << t.halfWidth << "/" << t.derivative;
        for (size_t j = 0; j < c.size(); ++j)
            EXPECT_NEAR(c[j], t.numerators[j] / t.denominator, 1e-12)
                << t.order << "/" << t.halfWidth << "/" << t.derivative << " element " << j;
    }
}

TEST(KVSavitzkyGolay, CoefficientsRecoverThePolynomialCoefficient)
{
    // Applied to samples of a polynomial of degree `order`, the coefficients give its
    // coefficient of degree `derivative` exactly.
    const double poly[] = {0.7, -1.3, 0.25, 0.4, -0.05, 0.01};
    for (int order = 0; order <= 5; ++order) {
        // The half-width starts at (order + 1) / 2 so the window has at least order + 1 points;
        // for example, order 5 starts at half-width 3, which gives 7 points.
        for (int halfWidth = (order + 1) / 2; halfWidth <= 6; ++halfWidth) {
            for (int derivative = 0; derivative <= order; ++derivative) {
                std::vector<double> c(size_t(2 * halfWidth + 1));
                ASSERT_TRUE(SavitzkyGolay1dCoefficients(c.data(), order, halfWidth, derivative));
                double sum = 0.0;
                for (int k = -halfWidth; k <= halfWidth; ++k) {
                    double value = 0.0, power = 1.0;
                    for (int p = 0; p <= order; ++p, power *= k)
                        value += poly[p] * power;
                    sum += c[size_t(k + halfWidth)] * value;
                }
                // The result is the coefficient, not the derivative: for p(k) = k², the 2/2/2 row
                // gives (2·4 − 1 − 0 − 1 + 2·4)/14 = 1, not the second derivative 2.
                EXPECT_NEAR(sum, poly[derivative], 1e-9) << order << "/" << halfWidth << "/" << derivative;
            }
        }
    }
}

TEST(KVSavitzkyGolay, RefusedArgumentsLeaveTheCoefficients)
{
    struct Case
    {
        int order, halfWidth, derivative;
    };
    // The cases are: order 5 on only 5 points, a derivative above the order, a negative
    // half-width, a negative derivative, and a negative order.
    for (const Case& c : {Case{5, 2, 0}, Case{2, 2, 3}, Case{2, -1, 0}, Case{2, 2, -1}, Case{-1, 2, -1}}) {
        double coeffs[8] = {4, 4, 4, 4, 4, 4, 4, 4};
        EXPECT_FALSE(SavitzkyGolay1dCoefficients(coeffs, c.order, c.halfWidth, c.derivative))
            << c.order << "/" << c.halfWidth << "/" << c.derivative;
        for (double v : coeffs)
            EXPECT_EQ(v, 4);
    }
}

TEST(KVSavitzkyGolay, GeneralFormWithUnequalSidesPadsWithZeros)
{
    // Two samples left, none right, quadratic through three points: the value at 0
    // is exact, so the coefficients are (0, 0, 1); np 5 pads with zeros.
    double c[5] = {9, 9, 9, 9, 9};
    // Output index i holds the coefficient for offset i − 2 (the left count), so offset 0 sits at
    // c[2]; entries past the window are zero.
    ASSERT_TRUE(savitzkyGolayCoefficients(c, 5, 2, 0, 0, 2));
    const double expect[5] = {0, 0, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c[i], expect[i], 1e-12);
    // Linear fit over offsets -2..1: slope coefficients (-3, -1, 1, 3) / 10.
    double s[4];
    ASSERT_TRUE(savitzkyGolayCoefficients(s, 4, 2, 1, 1, 1));
    const double slope[4] = {-0.3, -0.1, 0.1, 0.3};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s[i], slope[i], 1e-12);
    // The window 2 + 1 + 1 needs four slots, and three are offered.
    EXPECT_FALSE(savitzkyGolayCoefficients(s, 3, 2, 1, 0, 1)); // np too small
}

TEST(KVSavitzkyGolay, LuSolverAndItsZeroRow)
{
    double a[9] = {2, 1, 1, 4, -6, 0, -2, 7, 2};
    int perm[3];
    double parity = 0;
    // luDecomposition overwrites a with its factors and perm with the row order;
    // luBackSubstitution then replaces b with the solution in place.
    ASSERT_TRUE(luDecomposition(a, 3, perm, parity));
    // Check: 2+1+2 = 5, 4−6+0 = −2, −2+7+4 = 9.
    double b[3] = {5, -2, 9}; // solution (1, 1, 2)
    luBackSubstitution(a, 3, perm, b);
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 1, 1e-12);
    EXPECT_NEAR(b[2], 2, 1e-12);

    double z[4] = {1, 2, 0, 0};
    const double zCopy[4] = {1, 2, 0, 0};
    // The second row is zero, so the matrix is singular; the refusal must leave the input
    // unchanged.
    EXPECT_FALSE(luDecomposition(z, 2, perm, parity));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(z[i], zCopy[i]);
}

TEST(KVConvolute, CyclicCorrelation)
{
    struct Case
    {
        std::vector<double> data;
        std::vector<double> kernel;
        int halfWidth;
        std::vector<double> expect;
    };
    // As the cases show, out[i] = Σ kernel[j]·data[(i + j − halfWidth) mod n]; for example, kernel
    // (1, 0, 0) with half-width 1 gives data[i − 1], so (4, 1, 2, 3). A kernel of nine ones over
    // (1, 2, 3) sums three full cycles, which gives 18; a half-width of −1 has no terms, so every
    // output is zero.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 0, 0}, 1, {4, 1, 2, 3}},
        {{1, 2, 3, 4}, {0, 0, 1}, 1, {2, 3, 4, 1}},
        {{1, 2, 3, 4}, {0.25, 0.5, 0.25}, 1, {2, 2, 3, 3}},
        // halfWidth beyond n: the window wraps more than once.
        {{1, 2, 3}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 4, {18, 18, 18}},
        {{1, 2, 3}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 4, {3, 1, 2}},
        {{1, 2, 3}, {}, -1, {0, 0, 0}},
        {{5}, {1, 2, 3}, 1, {30}},
    };
    for (const Case& c : cases) {
        std::vector<double> d = c.data;
        std::vector<double> k = c.kernel;
        convoluteCyclicaly(d.data(), int(d.size()), k.data(), c.halfWidth);
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_DOUBLE_EQ(d[i], c.expect[i]) << "case with halfWidth " << c.halfWidth << " element " << i;
    }
    double untouched = 7;
    double kernel[3] = {1, 1, 1};
    // With zero length the data must not be touched, even though the kernel is not empty.
    convoluteCyclicaly(&untouched, 0, kernel, 1);
    EXPECT_EQ(untouched, 7);
}

namespace {
// A run of count points spaced step apart in x, starting at x0, each appended with the flag true.
KVProfile runOf(float x0, int count, float step)
{
    KVProfile p;
    for (int i = 0; i < count; ++i)
        p.append(KVPointXY(x0 + step * i, 0.5f * i), true);
    return p;
}
} // namespace

TEST(KVFilterProfile, DropsShortFragments)
{
    KVProfile p = runOf(0.0f, 100, 0.1f);
    const KVProfile tail = runOf(50.0f, 3, 0.1f);
    for (const KVPointXY& q : tail.points)
        p.append(q, true);
    // The 0.1 gaps join the 100 points into one contour at distance 1.0, while the three points at
    // 50 form a separate contour that a minimum of 5 removes.
    const KVProfile out = filterProfile(p, 1.0, 5);
    ASSERT_EQ(out.size(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(out.points[i].x, p.points[i].x);
        EXPECT_EQ(out.points[i].y, p.points[i].y);
    }
    // Three points meet a minimum of 3, so the minimum is inclusive; 100 points fail a minimum of
    // 101.
    EXPECT_EQ(filterProfile(p, 1.0, 3).size(), 103);
    EXPECT_EQ(filterProfile(p, 1.0, 101).size(), 0);
    EXPECT_EQ(filterProfile(p, 0.0, 2).size(), 0); // every point a contour of its own
    EXPECT_EQ(filterProfile(KVProfile(), 1.0, 0).size(), 0);
}

TEST(KVFilterProfile, PointsComeContourByContour)
{
    // The point at 10.1 is far from 20 but continues the contour ending at 10.
    KVProfile p;
    for (float x : {0.0f, 0.1f, 10.0f, 20.0f, 10.1f, 20.1f})
        p.append(KVPointXY(x, x), true);
    // A minimum of 1 keeps every contour, so this case checks only the output order: contours in
    // the order they began.
    const KVProfile out = filterProfile(p, 1.0, 1);
    const float expect[] = {0.0f, 0.1f, 10.0f, 10.1f, 20.0f, 20.1f};
    ASSERT_EQ(out.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.points[i].x, expect[i]);
}
