#include "calibration/KVCalibrationErrors.h"

#include "Profile3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace KVMath;

namespace {

constexpr int kPositions = 500;

// Teeth with their tips toward smaller y at distance z: V flanks of slope h per
// length unit reaching z + h one length unit from each tip (flat beyond). Points
// every 0.1 from x0 + 0.05, so none lies on a tip at a whole x.
KVProfile sawtooth(const std::vector<float>& tips, float z, float h = 1.0f)
{
    KVProfile p;
    const float x0 = tips.front() - 1.0f, x1 = tips.back() + 1.0f;
    for (int k = 0;; ++k) {
        const float x = x0 + 0.05f + 0.1f * k;
        if (x > x1)
            break;
        float d = 1.0f;
        for (float t : tips)
            d = std::min(d, std::fabs(x - t));
        p.points.append(KVPointXY(x, z + h * d));
    }
    return p;
}

std::vector<float> evenTips(int count, float first, float pitch)
{
    std::vector<float> t;
    for (int i = 0; i < count; ++i)
        t.push_back(first + pitch * i);
    return t;
}

std::vector<double> positionSeries(double first, double step)
{
    std::vector<double> p(kPositions);
    for (int i = 0; i < kPositions; ++i)
        p[i] = first + step * i;
    return p;
}

} // namespace

TEST(KVCalibrationErrors, CalibrationAngle)
{
    KVProfile a;
    for (int i = 0; i < 20; ++i)
        a.points.append(KVPointXY(float(i), 0.1f * i + 5.0f));
    KVProfile b = a;
    double angle = 7;
    EXPECT_TRUE(getCalibrAngle(a, b, 10.0, angle));
    EXPECT_NEAR(angle, -0.1, 1e-6);
    EXPECT_FALSE(getCalibrAngle(a, b, 0.0, angle));
    EXPECT_EQ(angle, 0.0);
    KVProfile single;
    single.points.append(KVPointXY(1, 1));
    angle = 7;
    EXPECT_FALSE(getCalibrAngle(a, single, 10.0, angle));
    EXPECT_EQ(angle, 0.0);

    // Offset lines: (b_B − b_A)/d.
    KVProfile c;
    for (int i = 0; i < 20; ++i)
        c.points.append(KVPointXY(float(i), 7.0f));
    KVProfile e = c;
    for (auto& p : e.points)
        p.y = 9.0f;
    EXPECT_TRUE(getCalibrAngle(c, e, 4.0, angle));
    EXPECT_NEAR(angle, 0.5, 1e-9);
}

TEST(KVCalibrationErrors, CalibrationAngleOfScannerProfiles)
{
    Profile3D a, b;
    for (int i = 0; i < 10; ++i) {
        a.append(new Vector3D(float(i), 99.0f, 0.1f * i + 5.0f));
        b.append(new Vector3D(float(i), -3.0f, 0.1f * i + 5.0f));
    }
    double angle = 1;
    KVProfile pa, pb;
    EXPECT_FALSE(getCalibrAngle(&a, &b, 0.0, angle, &pa, &pb));
    ASSERT_EQ(pa.size(), 10); // filled before the distance is tested
    EXPECT_FLOAT_EQ(pa.points[3].x, 3.0f);
    EXPECT_FLOAT_EQ(pa.points[3].y, 5.3f);
    EXPECT_EQ(pb.size(), 10);
    EXPECT_TRUE(getCalibrAngle(&a, &b, 10.0, angle, nullptr, nullptr));
    EXPECT_NEAR(angle, -0.1, 1e-6);
}

TEST(KVCalibrationErrors, ZErrorMap)
{
    std::vector<KVProfile> profiles(2 * kPositions);
    const auto positions = positionSeries(10.0, 0.1);
    for (int i = 0; i < kPositions; ++i)
        for (int j = 0; j < 700; ++j) // more points than a row has cells
            profiles[2 * i].points.append(KVPointXY(float(j), float(positions[i] + 0.5)));
    std::vector<float> map(kPositions * 648 + 1, -1.0f);
    auto pos = positions;
    EXPECT_TRUE(getMapZErrors(profiles.data(), 2, 50.0f, false, 0, 0, pos.data(), map.data()));
    for (int j = 0; j < 648; ++j)
        EXPECT_EQ(map[j], 0.0f);
    EXPECT_NEAR(map[1 * 648 + 0], 1.0f, 1e-5);
    EXPECT_NEAR(map[499 * 648 + 647], 1.0f, 1e-5);
    EXPECT_EQ(map[kPositions * 648], -1.0f);

    // With the stop flag and every position beyond the range only row 0 exists.
    EXPECT_TRUE(getMapZErrors(profiles.data(), 2, 5.0f, true, 0, 0, pos.data(), map.data()));
    for (int k = 0; k < kPositions * 648; ++k)
        ASSERT_EQ(map[k], 0.0f);
}

TEST(KVCalibrationErrors, VerticesByPolynomial)
{
    KVProfile teeth = sawtooth(evenTips(5, 1.0f, 2.0f), 40.0f), vertices;
    getTrianglesVertexesByPolynom(teeth, vertices);
    ASSERT_EQ(vertices.size(), 5);
    for (int t = 0; t < 5; ++t) {
        EXPECT_NEAR(vertices.points[t].x, 1.0f + 2.0f * t, 1e-3);
        EXPECT_NEAR(vertices.points[t].y, 40.0f, 1e-3);
    }
    // Appended, not replaced.
    KVProfile more = vertices;
    getTrianglesVertexesByPolynom(teeth, more);
    EXPECT_EQ(more.size(), 10);

    // Tips toward larger y: their left flanks rise, so only the four V-shaped
    // valleys between them count.
    KVProfile up = sawtooth(evenTips(5, 1.0f, 2.0f), 40.0f, -1.0f), valleys;
    getTrianglesVertexesByPolynom(up, valleys);
    ASSERT_EQ(valleys.size(), 4);
    for (int t = 0; t < 4; ++t)
        EXPECT_NEAR(valleys.points[t].x, 2.0f + 2.0f * t, 1e-3);
    KVProfile flat, fromFlat;
    for (int i = 0; i < 50; ++i)
        flat.points.append(KVPointXY(float(i), 3.0f));
    getTrianglesVertexesByPolynom(flat, fromFlat);
    EXPECT_EQ(fromFlat.size(), 0);
    KVProfile two, fromTwo;
    two.points.append(KVPointXY(0, 0));
    two.points.append(KVPointXY(1, 1));
    getTrianglesVertexesByPolynom(two, fromTwo);
    EXPECT_EQ(fromTwo.size(), 0);
}

// Teeth with a steep left flank (slope -3) and a gentler right one (2), 18 high,
// sampled at whole x. Each tooth is too short to fit its apex, so the apex is the
// middle of its ends, and for all but the first a sample lies on that middle, one
// right of the tip: it belongs to the right flank, and the tips come out exact.
TEST(KVCalibrationErrors, VerticesOfAsymmetricTeethSampledOnTheMiddle)
{
    const std::vector<float> tips = { 10, 25, 40, 55, 70 };
    KVProfile teeth, vertices;
    for (int x = 4; x <= 79; ++x) {
        float y = 18;
        for (float t : tips)
            y = std::min(y, float(x) < t ? 3 * (t - float(x)) : 2 * (float(x) - t));
        teeth.points.append(KVPointXY(float(x), y));
    }
    getTrianglesVertexesByPolynom(teeth, vertices);
    ASSERT_EQ(vertices.size(), 5);
    for (int t = 0; t < 5; ++t) {
        EXPECT_NEAR(vertices.points[t].x, tips[size_t(t)], 1e-3) << "tooth " << t;
        EXPECT_NEAR(vertices.points[t].y, 0.0f, 1e-3) << "tooth " << t;
    }
}

namespace {

struct ToothSeries
{
    int n = 2;
    std::vector<KVProfile> profiles = std::vector<KVProfile>(2 * kPositions);
    std::vector<double> positions = positionSeries(20.0, 0.05);

    explicit ToothSeries(const std::vector<float>& tips, float zOffset = 0.0f, int offPosition = -1,
                         const std::vector<float>& offTips = {})
    {
        for (int i = 0; i < kPositions; ++i)
            for (int j = 0; j < n; ++j)
                profiles[i * n + j] = sawtooth(i == offPosition ? offTips : tips, float(positions[i]) + zOffset);
    }
};

} // namespace

TEST(KVCalibrationErrors, XErrorsFromTeeth)
{
    const auto tips = evenTips(5, 1.0f, 2.0f);
    ToothSeries ideal(tips);
    std::vector<float> errors(kPositions, 9.0f);
    EXPECT_TRUE(getXErrorsFromTriangles(ideal.profiles.data(), 2, 50.0f, 100.0f, 100.0f, 2000.0f, false,
                                        ideal.positions.data(), errors.data()));
    for (float e : errors)
        ASSERT_NEAR(e, 0.0f, 1e-3);

    // One spacing 0.2 % of the field width too long at position 100.
    ToothSeries off(tips, 0.0f, 100, {1.0f, 3.0f, 5.0f, 7.2f, 9.2f});
    EXPECT_FALSE(getXErrorsFromTriangles(off.profiles.data(), 2, 50.0f, 100.0f, 100.0f, 2000.0f, false,
                                         off.positions.data(), errors.data()));
    EXPECT_NEAR(errors[100], 0.2f, 1e-3);
    EXPECT_NEAR(errors[99], 0.0f, 1e-3);

    // With the stop flag the series ends at position 300, beyond the range; what was
    // written is still checked and later entries stay as they were.
    std::fill(errors.begin(), errors.end(), 9.0f);
    auto positions = off.positions;
    EXPECT_FALSE(getXErrorsFromTriangles(off.profiles.data(), 2, float(positions[300]) - 0.01f, 100.0f, 100.0f,
                                         2000.0f, true, positions.data(), errors.data()));
    EXPECT_EQ(errors[0], 0.0f);
    EXPECT_NEAR(errors[299], 0.0f, 1e-3);
    EXPECT_EQ(errors[300], 9.0f);
    EXPECT_EQ(errors[499], 9.0f);
    EXPECT_TRUE(getXErrorsFromTriangles(ideal.profiles.data(), 2, float(positions[300]) - 0.01f, 100.0f, 100.0f,
                                        2000.0f, true, positions.data(), errors.data()));
}

TEST(KVCalibrationErrors, ZErrorsFromTeeth)
{
    const auto tips = evenTips(5, 1.0f, 2.0f);
    ToothSeries ideal(tips);
    std::vector<float> errors(kPositions, 9.0f);
    EXPECT_TRUE(getZErrorsFromTriangles(ideal.profiles.data(), 2, 50.0f, false, ideal.positions.data(),
                                        errors.data(), false));
    for (float e : errors)
        ASSERT_NEAR(e, 0.0f, 1e-3);

    ToothSeries high(tips, 0.1f); // tips 0.2 % of the range too far
    EXPECT_FALSE(getZErrorsFromTriangles(high.profiles.data(), 2, 50.0f, false, high.positions.data(),
                                         errors.data(), false));
    EXPECT_EQ(errors[0], 0.0f);
    EXPECT_NEAR(errors[10], 0.2f, 1e-3);
    // Centring removes a constant offset.
    EXPECT_TRUE(getZErrorsFromTriangles(high.profiles.data(), 2, 50.0f, false, high.positions.data(),
                                        errors.data(), true));
    EXPECT_NEAR(errors[10], 0.0f, 1e-3);

    // With the stop flag positions beyond the range give 0.
    EXPECT_TRUE(getZErrorsFromTriangles(high.profiles.data(), 2, float(high.positions[300]) - 0.01f, true,
                                        high.positions.data(), errors.data(), false) == false);
    EXPECT_EQ(errors[300], 0.0f);
    EXPECT_EQ(errors[499], 0.0f);
}

TEST(KVCalibrationErrors, CombinedErrorCurves)
{
    ToothSeries ideal(evenTips(5, 1.0f, 2.0f), 0.05f);
    KVProfile xCurve, zCurve;
    double xPass = 0, zPass = 0;
    getXZErrTriangles(ideal.profiles.data(), 2, 50.0f, 2000.0f, 0.0f, ideal.positions.data(), xCurve, zCurve, xPass,
                      zPass, false, 0.1, 0.2);
    ASSERT_EQ(zCurve.size(), 1000);
    ASSERT_EQ(xCurve.size(), 1000);
    EXPECT_EQ(zCurve.points[0].y, 0.0f); // set to 0 also without centring
    EXPECT_EQ(zCurve.points[1].y, 0.0f);
    EXPECT_NEAR(zCurve.points[2].y, 0.1f, 1e-3);
    EXPECT_FLOAT_EQ(zCurve.points[2].x, float(ideal.positions[1]));
    EXPECT_NEAR(xCurve.points[2].y, 0.0f, 1e-3);
    EXPECT_DOUBLE_EQ(xPass, 100.0);
    EXPECT_DOUBLE_EQ(zPass, 100.0);

    // Tighter Z tolerance: every pair but the first fails; the end margin trims the
    // curves near the far end of the range.
    KVProfile x2, z2;
    getXZErrTriangles(ideal.profiles.data(), 2, 40.0f, 2000.0f, 1000.0f, ideal.positions.data(), x2, z2, xPass,
                      zPass, false, 0.1, 0.05);
    for (const KVPointXY& p : z2.points)
        ASSERT_LT(p.x, 39.0f);
    EXPECT_EQ(z2.size(), x2.size());
    EXPECT_LT(z2.size(), 1000);
    EXPECT_DOUBLE_EQ(zPass, (1.0 - (z2.size() / 2 - 1) / 500.0) * 100.0);
}

// A position fails when its least or its greatest error lies outside the tolerance: here the
// second profile of ten positions is off at one end of the error pair only.
TEST(KVCalibrationErrors, EitherEndOfAnErrorPairFailsItsPosition)
{
    const auto tips = evenTips(5, 1.0f, 2.0f);
    struct Case
    {
        const char* what;
        float zOffset;             // of the second profile's tips, in the length unit
        std::vector<float> offTips; // the second profile's tips; empty: as the first's
        bool xFails, zFails;
    };
    const Case cases[] = {
        {"greatest Z error", 0.1f, {}, false, true},
        {"least Z error", -0.1f, {}, false, true},
        {"greatest spacing error", 0.0f, {1.0f, 3.0f, 5.0f, 7.0f, 9.2f}, true, false},
        {"least spacing error", 0.0f, {1.0f, 3.0f, 5.0f, 7.0f, 8.8f}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToothSeries series(tips);
        for (int i = 100; i < 110; ++i)
            series.profiles[i * series.n + 1] =
                sawtooth(c.offTips.empty() ? tips : c.offTips, float(series.positions[i]) + c.zOffset);
        KVProfile xCurve, zCurve;
        double xPass = 0, zPass = 0;
        getXZErrTriangles(series.profiles.data(), series.n, 50.0f, 2000.0f, 0.0f, series.positions.data(), xCurve,
                          zCurve, xPass, zPass, false, 0.1, 0.1);
        ASSERT_EQ(zCurve.size(), 1000);
        // The pair of position 100 holds one error outside the tolerance (0.2 % or 0.4 % of the
        // range) and one inside.
        const KVProfile& off = c.xFails ? xCurve : zCurve;
        EXPECT_NE(std::fabs(off.points[200].y) > 0.1f, std::fabs(off.points[201].y) > 0.1f);
        EXPECT_DOUBLE_EQ(xPass, c.xFails ? 98.0 : 100.0);
        EXPECT_DOUBLE_EQ(zPass, c.zFails ? 98.0 : 100.0);
    }
}

TEST(KVCalibrationErrors, ZErrorsOfAFlatPlate)
{
    const int n = 3;
    std::vector<KVProfile> profiles(n * kPositions);
    auto positions = positionSeries(30.0, 0.02);
    for (int i = 0; i < kPositions; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < 100; ++k)
                profiles[i * n + j].points.append(KVPointXY(float(k), float(positions[i])));
    std::vector<double> errors(kPositions, 5.0);
    KVProfile curve;
    double share = 1, largest = 1;
    // No optional arrays: the curve still comes from the averaged profile.
    EXPECT_TRUE(getZErrorsfromPlane(profiles.data(), n, 50.0f, false, positions.data(), errors.data(), curve, share,
                                    largest, true, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(curve.size(), 1000);
    for (const KVPointXY& p : curve.points)
        ASSERT_NEAR(p.y, 0.0f, 1e-4);
    EXPECT_EQ(share, 0.0);
    EXPECT_NEAR(largest, 0.0, 1e-4);
    for (double e : errors)
        ASSERT_NEAR(e, 0.0, 1e-4);

    // A plate 0.1 further at every position, with the statistics asked for.
    for (auto& p : profiles)
        for (auto& q : p.points)
            q.y += 0.1f;
    std::vector<double> mins(kPositions), maxs(kPositions), means(kPositions), devs(kPositions), pos(kPositions);
    EXPECT_FALSE(getZErrorsfromPlane(profiles.data(), n, 50.0f, false, positions.data(), errors.data(), curve, share,
                                     largest, false, mins.data(), maxs.data(), means.data(), devs.data(),
                                     pos.data()));
    EXPECT_NEAR(curve.points[5].y, 0.2f, 1e-3);
    EXPECT_EQ(curve.points[0].y, 0.0f);
    EXPECT_NEAR(share, 998.0 / 1000.0, 1e-9);
    EXPECT_NEAR(largest, 0.2, 1e-3);
    EXPECT_NEAR(means[7], 0.2, 1e-3);
    EXPECT_NEAR(mins[7], 0.2, 1e-3);
    EXPECT_NEAR(pos[7], 0.2, 1e-3);
    EXPECT_FALSE(std::isnan(devs[7]));
    EXPECT_NEAR(devs[7], 0.0, 1e-3);

    // Stopped after twenty positions: a 40-point curve is centred without dividing
    // by a count that is not positive.
    curve.clear();
    const float shortRange = float(positions[20]) - 0.001f;
    EXPECT_FALSE(getZErrorsfromPlane(profiles.data(), n, shortRange, true, positions.data(), errors.data(), curve,
                                     share, largest, true, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(curve.size(), 40);
    for (const KVPointXY& p : curve.points)
        ASSERT_FALSE(std::isnan(p.y));
    EXPECT_NEAR(curve.points[4].y, 0.1f / shortRange * 100.0f, 1e-3);

    // Nothing before the stop: no curve.
    EXPECT_FALSE(getZErrorsfromPlane(profiles.data(), n, 1.0f, true, positions.data(), errors.data(), curve, share,
                                     largest, false, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(KVCalibrationErrors, VerticesByTemplate)
{
    TSFindTemplateParams params;
    params.contourGap = 0.5;
    params.lineMaxDeviation = 0.02;
    params.minLineLength = 0.5;
    KVProfile teeth = sawtooth(evenTips(5, 1.0f, 2.0f), 40.0f);
    KVProfile vertices;
    vertices.points.append(KVPointXY(-1, -1));
    ASSERT_TRUE(getTrianglesVertexes(teeth, params, 1.4, 1.75, 0.0, 0.5, vertices));
    ASSERT_EQ(vertices.size(), 6); // appended after the point already there
    for (int t = 0; t < 5; ++t) {
        EXPECT_NEAR(vertices.points[t + 1].x, 1.0f + 2.0f * t, 1e-3);
        EXPECT_NEAR(vertices.points[t + 1].y, 40.0f, 1e-3);
    }

    std::vector<KVPointXY> tips(16);
    int count = -1;
    ASSERT_TRUE(getTrianglesVertexes(teeth, params, 1.4, 1.75, 0.0, 0.5, tips.data(), count));
    ASSERT_EQ(count, 5);
    EXPECT_NEAR(tips[4].x, 9.0f, 1e-3);

    // Angle bounds no pair of flanks meets: no match.
    KVProfile none;
    EXPECT_FALSE(getTrianglesVertexes(teeth, params, 0.2, 0.4, 0.0, 0.5, none));
    EXPECT_EQ(none.size(), 0);
    count = -1;
    EXPECT_FALSE(getTrianglesVertexes(teeth, params, 0.2, 0.4, 0.0, 0.5, tips.data(), count));
    EXPECT_EQ(count, 0);
}
