/*
 * Tests the equivalent-conicity stage, which turns a rolling-radius-difference profile into a
 * curve of conicity over amplitude. Inputs are built either as Δr values on a 0.1 mm grid or
 * directly as the three amplitude curves (level and the two turning points) that
 * curveFromAmplitudes integrates. The helpers build both forms for the linear case Δr = 2·γ·y,
 * whose conicity is known. Results are checked against that known γ, against exact point counts
 * from the stride and padding rules, and against the tabulated EN 15302 tolerance bands.
 */
#include "duduvedo/KVDuduvedo.h"
#include "duduvedo/KVDuduvedoSteps.h"

#include "EN15302Data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

// Δr on the 0.1 mm grid from step `first` on, one value per step.
KVProfile radiusDiffOf(int first, const std::vector<float>& values)
{
    KVProfile d;
    for (std::size_t k = 0; k < values.size(); ++k)
        d += KVPointXY(float(first + int(k)) * 0.1f, values[k]);
    return d;
}

// Δr = 2·γ·y on y = -10 … 10: the equivalent conicity is γ at every amplitude.
KVProfile linearRadiusDiff(float conicity)
{
    std::vector<float> values;
    // 201 values for k = -100 … 100, so x runs from -10.0 to 10.0 mm in 0.1 mm steps and crosses
    // zero at index 100.
    for (int k = -100; k <= 100; ++k)
        values.push_back(2.0f * conicity * (float(k) * 0.1f));
    return radiusDiffOf(-100, values);
}

// The amplitude curves of Δr = 2·γ·y: level γ·ŷ², turning points ±ŷ, ŷ = from, from + step, …
void linearAmplitudeCurves(float conicity, float from, int samples, KVProfile& a, KVProfile& b, KVProfile& c,
                           float step = 0.01f)
{
    for (int k = 0; k < samples; ++k) {
        const float amplitude = from + float(k) * step;
        a += KVPointXY(amplitude, conicity * amplitude * amplitude);
        b += KVPointXY(amplitude, amplitude);
        c += KVPointXY(amplitude, -amplitude);
    }
}

} // namespace

TEST(DuduvedoConicity, LinearRadiusDifferenceGivesItsConicity)
{
    for (float conicity : {0.05f, 0.2f, 0.5f}) {
        KVProfile curve;
        // The return value is the number of curve points, or -1 on failure, so it must match
        // curve.size().
        const int n = duduvedoFromRadiusDiff(linearRadiusDiff(conicity), 100, 0.0007f, curve);
        ASSERT_GT(n, 50) << conicity;
        ASSERT_EQ(n, curve.size());
        EXPECT_NEAR(curve.points.first().x, 1.0f, 0.005f);
        for (const KVPointXY& p : curve.points) {
            // Amplitudes below 3 mm get twice the relative tolerance.
            const float tolerance = p.x >= 3.0f ? 0.015f : 0.03f;
            EXPECT_NEAR(p.y, conicity, tolerance * conicity) << "gamma " << conicity << " amplitude " << p.x;
        }
    }
}

TEST(DuduvedoConicity, StrideFollowsTheWantedSampleCount)
{
    struct Case { int samples; unsigned int wanted; int stride; };
    // The cases fit stride = ceil(samples / wanted), at least 1, with wanted 0 also giving 1. For
    // example, 301 / 100 rounds 3.01 up to 4, and 50 / 100 gives 1.
    const Case cases[] = {
        {250, 100, 3}, {300, 100, 3}, {301, 100, 4}, {50, 100, 1}, {250, 0, 1}, {0, 100, 1}, {1000, 1, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(duduvedo::amplitudeStride(c.samples, c.wanted), c.stride) << c.samples << " / " << c.wanted;
}

TEST(DuduvedoConicity, HundredSamplesOverTwoHundredFiftyGiveEightyFourPoints)
{
    // Amplitudes 0 … 3.49 mm: the first computed one is 1 mm (index 100), 250 remain.
    KVProfile a, b, c;
    linearAmplitudeCurves(0.2f, 0.0f, 350, a, b, c);
    KVProfile curve;
    // From index 100 on, 250 samples remain. The stride is ceil(250 / 100) = 3, which takes
    // indices 100, 103, …, 349: 84 points.
    EXPECT_EQ(duduvedo::curveFromAmplitudes(a, b, c, 100, 0.0007f, curve), 84);
    EXPECT_FLOAT_EQ(curve.points.first().x, a.points.at(100).x);
    EXPECT_FLOAT_EQ(curve.points.at(1).x, a.points.at(103).x);

    // With wanted 0 the stride is 1, so each of the 250 samples from index 100 becomes a point.
    EXPECT_EQ(duduvedo::curveFromAmplitudes(a, b, c, 0, 0.0007f, curve), 250) << "no wanted count: every sample";
}

TEST(DuduvedoConicity, CurveStartingAboveOneMillimetreIsPaddedWithZeros)
{
    // The first computed amplitude is A[1]; the padding steps by A[stride] - A[0] down to the
    // first amplitude at or below 1 mm.
    struct Case
    {
        const char* what;
        float from, step;
        int samples;
        unsigned int wanted;
        int computed, padded;
        float padStep;
    };
    const Case cases[] = {
        // Stride 2 (199 samples from index 1): from 2.01 by 0.02 mm.
        {"from 2 mm by 0.01", 2.0f, 0.01f, 200, 100, 100, 51, 0.02f},
        // Stride 1: 1.5, 1.25 and 1.0 exactly, where the padding stops.
        {"from 1.5 mm by 0.25", 1.5f, 0.25f, 9, 8, 8, 3, 0.25f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        KVProfile a, b, c;
        linearAmplitudeCurves(0.2f, k.from, k.samples, a, b, c, k.step);
        KVProfile curve;
        // In the first case, 199 samples at stride 2 give 100 computed points. Stepping down by
        // 0.02 from 2.01 takes 51 steps to reach 0.99, the first value at or below 1 mm.
        ASSERT_EQ(duduvedo::curveFromAmplitudes(a, b, c, k.wanted, 0.0007f, curve), k.computed + k.padded);
        EXPECT_LE(curve.points.first().x, 1.0f);
        EXPECT_GT(curve.points.first().x, 1.0f - k.padStep);
        for (int i = 0; i < k.padded; ++i)
            EXPECT_EQ(curve.points.at(i).y, 0.0f) << i;
        EXPECT_FLOAT_EQ(curve.points.at(k.padded).x, a.points.at(1).x);
        EXPECT_NEAR(curve.points.at(1).x - curve.points.at(0).x, k.padStep, 1e-5f);
    }
}

TEST(DuduvedoConicity, CentreOfTheRadiusDifference)
{
    struct Case { const char* what; int first; std::vector<float> values; int centre; };
    const Case cases[] = {
        {"plain crossing", -2, {-2, -1, 0.5f, 1, 2}, 2},
        {"two crossings equally far from 0: the negative one", -2, {-1, 0, -1, 0, 1}, 1},
        {"no crossing: the threshold grows until neighbours fit", -1, {5, 5, 5}, 1},
        {"NaN everywhere", -1, {NAN, NAN, NAN}, -1},
        {"single value", 0, {1}, -1},
    };
    // centreIndex returns -1 when no centre can be found.
    for (const Case& c : cases)
        EXPECT_EQ(duduvedo::centreIndex(radiusDiffOf(c.first, c.values)), c.centre) << c.what;
}

TEST(DuduvedoConicity, DegenerateRadiusDifferencesFailAndKeepTheCurve)
{
    struct Case { const char* what; int first; std::vector<float> values; };
    const Case cases[] = {
        {"centre at the last point", -2, {-2, -1, 1}},
        {"centre at the first point", 0, {0, 1, 2, 3}},
        {"one side of equal energy", -2, {0, 0, 0, 1, 2}},
        {"NaN everywhere", -1, {NAN, NAN, NAN}},
        {"single value", 0, {1}},
    };
    for (const Case& c : cases) {
        KVProfile curve;
        // A sentinel point shows that a failed call leaves the caller's curve as it was.
        curve += KVPointXY(42, 42);
        EXPECT_EQ(duduvedoFromRadiusDiff(radiusDiffOf(c.first, c.values), 100, 0.0007f, curve), -1) << c.what;
        ASSERT_EQ(curve.size(), 1) << c.what;
        EXPECT_EQ(curve.points.first().x, 42.0f) << c.what;
    }
}

TEST(DuduvedoConicity, TooLittleToIntegrateFails)
{
    KVProfile a, b, c;
    linearAmplitudeCurves(0.2f, 0.0f, 1, a, b, c);
    KVProfile curve;
    EXPECT_EQ(duduvedo::curveFromAmplitudes(a, b, c, 100, 0.0007f, curve), -1) << "a single amplitude sample";

    // All turning points at one displacement and no margin: a one-point integrand.
    KVProfile levels, unusedB, unusedC, flat;
    linearAmplitudeCurves(0.2f, 0.0f, 200, levels, unusedB, unusedC);
    for (const KVPointXY& p : levels.points)
        flat += KVPointXY(p.x, 0.0f);
    // With a zero edge gap and every turning point at 0, each integration range collapses to a
    // single point.
    EXPECT_EQ(duduvedo::curveFromAmplitudes(levels, flat, flat, 100, 0.0f, curve), -1) << "one-point integrand";
    EXPECT_EQ(curve.size(), 0);
}

TEST(DuduvedoConicity, ReferenceCasesStayInTheirToleranceBand)
{
    for (const en15302::Case& c : en15302::cases()) {
        const en15302::Band band = en15302::band(c);
        KVProfile curve;
        const int n = duduvedoFromRadiusDiff(en15302::radiusDiff(c), en15302::kAmplitudeCount, en15302::kEdgeGap,
                                             curve);
        ASSERT_GT(n, 80) << c.name;
        int checked = 0;
        for (const KVPointXY& p : curve.points) {
            // Curve points outside the tabulated amplitudes are skipped, since the band gives no
            // limits there. At least 71 points must still be checked, so the test cannot pass by
            // skipping them all.
            if (!band.covers(p.x))
                continue;
            EXPECT_TRUE(band.holds(p.x, p.y)) << c.name << " amplitude " << p.x << " conicity " << p.y;
            ++checked;
        }
        EXPECT_GT(checked, 70) << c.name;
    }
}
