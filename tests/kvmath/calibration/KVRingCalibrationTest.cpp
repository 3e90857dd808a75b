/*
 * Checks the ring calibration in four parts. It fits a mean plus two harmonics to readings over
 * the angle and turns the coefficients into offsets in closed form, with rho free or fixed. It
 * also refines d and e from readings on two rings and maps a reading at an angle into the plane.
 * The readings come from getDistanceAlongRayToRing itself, so the tests check that the model and
 * the fits agree.
 */
#include "calibration/KVRingCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace KVMath;

namespace {

// Returns n angles evenly spaced from 0 up to, but not including, 2π.
std::vector<double> angles(int n)
{
    std::vector<double> phi(n);
    for (int i = 0; i < n; ++i)
        phi[i] = 2.0 * std::acos(-1.0) * i / n;
    return phi;
}

// Model readings at each angle for a ring centred at (b1, b2) with radius R and parameters d and
// e.
std::vector<double> ringReadings(const std::vector<double>& phi, double b1, double b2, double d, double e, double R)
{
    std::vector<double> m;
    for (double a : phi)
        m.push_back(getDistanceAlongRayToRing(a, b1, b2, d, e, R));
    return m;
}

} // namespace

TEST(RingCalibration, TwoHarmonicsRecoverTheirCoefficients)
{
    const std::vector<double> phi = angles(360);
    std::vector<double> m;
    for (double a : phi)
        m.push_back(5.0 + 2.0 * std::cos(a) + 3.0 * std::sin(2.0 * a));
    double c[5];
    ASSERT_TRUE(fitTwoHarmonics(phi.data(), m.data(), int(phi.size()), c));
    const double expected[5] = {5, 2, 0, 0, 3};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(expected[k], c[k], 1e-12) << k;
}

TEST(RingCalibration, TwoHarmonicsRefuseTooFewOrDegenerateSamples)
{
    double c[5] = {1, 2, 3, 4, 5};
    // Three equal angles make the fit singular.
    const double phi[3] = {0.5, 0.5, 0.5}, m[3] = {1, 2, 3};
    EXPECT_FALSE(fitTwoHarmonics(phi, m, 0, c));
    EXPECT_FALSE(fitTwoHarmonics(phi, m, -4, c));
    EXPECT_FALSE(fitTwoHarmonics(phi, m, 3, c)); // one angle: singular
    // c keeps its sentinel values after every refusal.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(k + 1.0, c[k]);
}

TEST(RingCalibration, ModelIsTheRayDistanceToTheRing)
{
    // From (d·sin φ, -d·cos φ) along (cos φ, sin φ) to the circle.
    const double phi = 0.7, b1 = 1.5, b2 = -0.8, d = 2.0, e = 0.3, R = 40.0;
    // Adding e back to the reading gives the distance travelled along the ray.
    const double t = getDistanceAlongRayToRing(phi, b1, b2, d, e, R) + e;
    const double x = d * std::sin(phi) + t * std::cos(phi) - b1;
    const double y = -d * std::cos(phi) + t * std::sin(phi) - b2;
    EXPECT_NEAR(R, std::sqrt(x * x + y * y), 1e-12);
    // A circle of radius 1 centred 100 away from the ray start is never reached, which gives NaN.
    EXPECT_TRUE(std::isnan(getDistanceAlongRayToRing(phi, 100, 0, 0, 0, 1)));
}

TEST(RingCalibration, ClosedFormParameters)
{
    double c[5] = {3, 1, 2, 0, 0};
    double a = 7, b = 7, p = 7, q = 7;
    // Both second-harmonic coefficients at zero is refused, and so is R = 0; a refusal leaves the
    // outputs as they were.
    EXPECT_FALSE(calcCalibrationParameters(c, 50, a, b, p, q));
    c[3] = 0.5;
    c[4] = 0.25;
    EXPECT_FALSE(calcCalibrationParameters(c, 0, a, b, p, q));
    EXPECT_EQ(7.0, a);
    EXPECT_EQ(7.0, q);

    ASSERT_TRUE(calcCalibrationParameters(c, 50, a, b, p, q));
    // With c3 = 0.5, c4 = 0.25 and R = 50: √0.3125 ≈ 0.559, g ≈ 10.574, G ≈ 111.80 and k ≈ 0.2361,
    // and b, a, p and q follow from these.
    const double g = 2 * std::sqrt(50 * std::sqrt(0.3125)), G = g * g;
    const double k = (1 - 4 * 0.5 * 50 / G) / (4 * 0.25 * 50 / G);
    EXPECT_DOUBLE_EQ((2 - k * 1) * 50 / (k * 2 + 1), b);
    EXPECT_DOUBLE_EQ(50 - 3 - (b * b + G * 0.5) / 100, a);
    EXPECT_DOUBLE_EQ(g * std::cos(std::atan(k)), p);
    EXPECT_DOUBLE_EQ(g * std::sin(std::atan(k)), q);

    // c4 = 0 with c3 != 0: infinite k, kept as IEEE gives it, and true.
    c[4] = 0.0;
    EXPECT_TRUE(calcCalibrationParameters(c, 50, a, b, p, q));
    EXPECT_FALSE(std::isfinite(b));
}

TEST(RingCalibration, FixedRho)
{
    const double c[5] = {3, 1.5, -2, 0.1, 0.2};
    double a = 0, b = 0, q = 0;
    // The fourth argument is the fixed rho; with 0 the offsets are c2 and c1, and a = 40 - 3 -
    // (2.25 + 4)/160.
    ASSERT_TRUE(calcCalibrationParametersWithFixedRho(c, 40, a, 0.0, b, q));
    EXPECT_DOUBLE_EQ(-2.0, q);
    EXPECT_DOUBLE_EQ(1.5, b);
    EXPECT_DOUBLE_EQ(40 - 3 - (1.5 * 1.5 + 4.0) / (4 * 40), a);
    ASSERT_TRUE(calcCalibrationParametersWithFixedRho(c, 40, a, 2.0, b, q));
    // Rho 2 at R = 40 gives k = 0.05, which mixes c1 and c2 into q and b.
    const double k = 2.0 / 40;
    EXPECT_DOUBLE_EQ((-2 - k * 1.5) / (k * k + 1), q);
    EXPECT_DOUBLE_EQ(q * k + 1.5, b);
}

TEST(RingCalibration, TwoRingsRecoverOffsetsAndHaveAMirroredMinimum)
{
    const double d = 1.2, e = 0.4, R1 = 30.0, R2 = 45.0;
    const std::vector<double> phi1 = angles(180), phi2 = angles(200);
    const std::vector<double> m1 = ringReadings(phi1, 0.6, -0.3, d, e, R1);
    const std::vector<double> m2 = ringReadings(phi2, -0.5, 0.7, d, e, R2);

    // Starts from d = 1 and e = 0; iterations goes in as the limit 20000 and must come back
    // positive.
    double dd = 1.0, ee = 0.0;
    int iterations = 20000;
    EXPECT_TRUE(calcCalibrationParametersWithTwoRings(phi1.data(), m1.data(), int(phi1.size()), phi2.data(),
                                                      m2.data(), int(phi2.size()), R1, R2, 1e-14, iterations, dd,
                                                      ee));
    EXPECT_GT(iterations, 0);
    EXPECT_NEAR(d, dd, 1e-4);
    EXPECT_NEAR(e, ee, 1e-4);

    // Readings depend on d only through (d - n·b)², so with centres near the axis
    // -d fits almost as well: a start of the wrong sign settles near (-d, e).
    dd = -1.0;
    ee = 0.0;
    iterations = 20000;
    // The return value is not checked here, only where the fit settles.
    calcCalibrationParametersWithTwoRings(phi1.data(), m1.data(), int(phi1.size()), phi2.data(), m2.data(),
                                          int(phi2.size()), R1, R2, 1e-14, iterations, dd, ee);
    EXPECT_LT(dd, 0.0);
    EXPECT_NEAR(-d, dd, 0.1);
    EXPECT_NEAR(e, ee, 0.1);
}

TEST(RingCalibration, MapToPlane)
{
    double x = 0, y = 0;
    // With zero third and fourth arguments the point is just t·(cos φ, sin φ).
    mapTPhi2XY(0.5, 10.0, 0.0, 0.0, x, y);
    EXPECT_DOUBLE_EQ(10.0 * std::cos(0.5), x);
    EXPECT_DOUBLE_EQ(10.0 * std::sin(0.5), y);
    mapTPhi2XY(0.0, 2.0, 1.0, 4.0, x, y);
    EXPECT_DOUBLE_EQ(5.0, x);
    EXPECT_DOUBLE_EQ(0.0, y);
}
