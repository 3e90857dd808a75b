/*
 * Checks the orthogonal scanner calibration on scans of a simulated triangle plate against the
 * pose that the virtual scanner reports as true. Each test builds a profile set from one profile
 * copied at several z values and runs getScannerOrthogonalCalibrationByTriangles. It then checks
 * the fitted rule, the objective and distance counters, the random draws taken and what becomes of
 * the set. The counters are read before and after each call, so only their differences matter. The
 * last test shows that refused input leaves the set, the rule and the iteration count as they
 * were.
 */
#include "calibration/KVTrianglePlateCalibration.h"

#include "PlateFixture.h"
#include "PlateScans.h"
#include "VirtualScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace KVMath;
using namespace PlateScans;

namespace {

// Fills the set with count copies of the scanner's profile, with z set to 0, 1, 2 and so on; a
// count of 0 gives an empty set.
KVProfileZSet scanSet(const VirtualScanner::Scanner& s, int count)
{
    KVProfileZSet set;
    const KVProfile profile = VirtualScanner::profile(s);
    for (int i = 0; i < count; ++i) {
        KVProfileZ p(profile);
        p.z = float(i);
        set.profiles.append(p);
    }
    return set;
}

} // namespace

TEST(OrthogonalCalibration, RecoversThePoseWithOrthonormalAxes)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    // Runs the whole check for both scanner variants; the same flag is also passed to the
    // calibration.
    for (bool other : {false, true}) {
        const VirtualScanner::Scanner s = VirtualScanner::scanner(other);
        double t[3], mu[3], mv[3];
        VirtualScanner::trueRule(pose, s, t, mu, mv);
        KVProfileZSet set = scanSet(s, 2);
        const int before = set.profiles[0].size();
        TSFindTemplateParams params = searchParams();
        _KVKESTA_SensorCoordROT_ rule{};
        int iterations = -1;
        const long long calls = trianglesCalibrationObjectiveCalls();
        const long long distances = trianglesCalibrationDistanceCount();
        ASSERT_TRUE(getScannerOrthogonalCalibrationByTriangles(faces, 70.0, 70.0, set, params, 20.0, 5.0, kPiF,
                                                               kHalfPiF, 2.0, other, 0.05, 0.05, 5000, 1e-12,
                                                               iterations, rule, 0.0, 123.0));
        // One evaluation before, seven for the start simplex, one after.
        const long long evaluations = trianglesCalibrationObjectiveCalls() - calls;
        // With the breakdown above, 100 iterations would have to show as 109 objective calls.
        EXPECT_EQ(iterations + 9, evaluations);
        int n = 0;
        for (const KVProfileZ& p : set.profiles)
            n += p.size();
        // n is counted after the call, on the filtered points, so each objective evaluation must
        // take 12 distances per retained point; for example 400 points and 109 evaluations give
        // 523200.
        EXPECT_EQ(12LL * n * evaluations, trianglesCalibrationDistanceCount() - distances);

        // Sums the squares of the first two columns and their dot product over the three rows;
        // orthonormal columns give 1, 1 and 0.
        double uu = 0, vv = 0, uv = 0;
        for (int r = 0; r < 3; ++r) {
            uu += rule.m[r][0] * rule.m[r][0];
            vv += rule.m[r][1] * rule.m[r][1];
            uv += rule.m[r][0] * rule.m[r][1];
        }
        EXPECT_NEAR(1.0, uu, 1e-9);
        EXPECT_NEAR(1.0, vv, 1e-9);
        EXPECT_NEAR(0.0, uv, 1e-9);
        // The translation is allowed 1e-3 and the axis components 1e-5; the stream message names
        // the scanner variant and the row.
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(t[r], rule.t[r], 1e-3) << other << " t" << r;
            EXPECT_NEAR(mu[r], rule.m[r][0], 1e-5) << other << " mu" << r;
            EXPECT_NEAR(mv[r], rule.m[r][1], 1e-5) << other << " mv" << r;
        }
        // Replaced by the filtered points: the corners' neighbourhoods go.
        ASSERT_EQ(2, set.size());
        EXPECT_LT(set.profiles[0].size(), before);
        // The filtered profile must lose points but keep more than half of them.
        EXPECT_GT(set.profiles[0].size(), before / 2);
        // Both replaced profiles carry NaN as their z.
        EXPECT_TRUE(std::isnan(set.profiles[0].z));
        EXPECT_TRUE(std::isnan(set.profiles[1].z));
    }
}

TEST(OrthogonalCalibration, StartShiftIsDrawnAlsoWhenZero)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    const VirtualScanner::Scanner s = VirtualScanner::scanner(false);
    TSFindTemplateParams params = searchParams();
    _KVKESTA_SensorCoordROT_ rule{};
    int iterations = 0;

    // Two draws for the shift direction, even for a shift of 0.
    std::srand(77);
    // Seeding 77 and drawing three values records what follows two draws; reseeding to 77 before
    // the call means the check after it passes only if the call used exactly two draws.
    std::rand();
    std::rand();
    const int third = std::rand();
    std::srand(77);
    KVProfileZSet set = scanSet(s, 1);
    ASSERT_TRUE(getScannerOrthogonalCalibrationByTriangles(faces, 70.0, 70.0, set, params, 20.0, 5.0, kPiF, kHalfPiF,
                                                           2.0, false, 0.05, 0.05, 50, 1e-12, iterations, rule, 0.0,
                                                           0.0));
    EXPECT_EQ(third, std::rand());
    // Stopping at the limit still gives a result.
    EXPECT_GE(iterations, 50);
    // With an iteration limit of 50, the count may end up at most seven above it.
    EXPECT_LE(iterations, 50 + 7);
}

TEST(OrthogonalCalibration, EmptySetOrNoZigZagTouchesNothing)
{
    const PlateFixture::Pose pose = PlateFixture::measuringPose();
    PlaneInfo faces[7];
    PlateFixture::plateInfos(pose, faces);
    TSFindTemplateParams params = searchParams();
    // Fills the rule with 1 and 2 and sets iterations to 99, so any write by a refused call shows
    // up in the checks at the end.
    _KVKESTA_SensorCoordROT_ rule;
    for (int r = 0; r < 3; ++r) {
        rule.t[r] = 1.0;
        rule.m[r][0] = rule.m[r][1] = 2.0;
    }
    int iterations = 99;
    KVProfileZSet empty;
    EXPECT_FALSE(getScannerOrthogonalCalibrationByTriangles(faces, 70.0, 70.0, empty, params, 20.0, 5.0, kPiF,
                                                            kHalfPiF, 2.0, false, 0.05, 0.05, 50, 1e-12,
                                                            iterations, rule, 0.0, 0.0));
    KVProfileZSet flat;
    KVProfileZ line;
    // Places 300 points on the line y = 1 with x from 0 to 149.5, giving a straight profile with
    // no zig-zag.
    for (int i = 0; i < 300; ++i)
        line.append(KVPointXY(0.5f * i, 1.0f), false);
    line.z = 4.0f;
    flat.profiles.append(line);
    EXPECT_FALSE(getScannerOrthogonalCalibrationByTriangles(faces, 70.0, 70.0, flat, params, 20.0, 5.0, kPiF,
                                                            kHalfPiF, 2.0, false, 0.05, 0.05, 50, 1e-12,
                                                            iterations, rule, 0.0, 0.0));
    // Neither refused call filtered the profile or replaced its z.
    EXPECT_EQ(300, flat.profiles[0].size());
    EXPECT_EQ(4.0f, flat.profiles[0].z);
    EXPECT_EQ(1.0, rule.t[2]);
    EXPECT_EQ(2.0, rule.m[1][1]);
    EXPECT_EQ(99, iterations);
}
