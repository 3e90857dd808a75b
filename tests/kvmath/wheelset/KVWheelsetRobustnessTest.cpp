// Every measurement of the template-based wheel-set half on empty, tiny, NaN and
// random input: it must return, whatever it answers.

#include "wheelset/KVCalibrationNodes.h"
#include "wheelset/KVCenterScanner.h"
#include "wheelset/KVLokoTramParameters.h"
#include "wheelset/KVReferencePoints.h"
#include "wheelset/KVRimThickness.h"
#include "wheelset/KVTramRim.h"
#include "WorkingFolder.h"

#include <cmath>
#include <vector>

using namespace KVMath;

namespace {

// Linear congruential step: it updates seed in place and returns 16 bits from above the lowest 8,
// so a fixed starting seed always rebuilds the same random profiles.
unsigned nextRandom(unsigned& seed)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffffu;
}

// Builds the inputs in a fixed order: an empty profile, one point, two points, sixty
// default-constructed points, and then six random profiles of 200 points each.
std::vector<KVProfile> oddProfiles()
{
    std::vector<KVProfile> out;
    out.emplace_back();
    KVProfile one;
    one.points.append(KVPointXY(1, -245));
    out.push_back(one);
    KVProfile two = one;
    two.points.append(KVPointXY(1.5f, -244));
    out.push_back(two);
    KVProfile nans;
    for (int i = 0; i < 60; ++i)
        nans.points.append(KVPointXY());
    out.push_back(nans);
    unsigned seed = 23;
    for (int r = 0; r < 6; ++r) {
        KVProfile random;
        // Odd r places the profile around y = -250 and even r around 0, so the measurements see
        // both height ranges.
        const float yBase = r % 2 ? -250.0f : 0.0f;
        for (int i = 0; i < 200; ++i) {
            // x rises by 0.5 per point plus up to 0.99 of jitter, so neighbouring points can
            // overlap or swap order; y lies 0 to 59.99 above the base.
            const float x = float(i) * 0.5f + float(nextRandom(seed) % 100) / 100.0f;
            const float y = yBase + float(nextRandom(seed) % 6000) / 100.0f;
            // About one point in 17 gets a NaN y. This is the third nextRandom call per point, so
            // reordering the calls changes every profile that follows.
            random.points.append(KVPointXY(x, nextRandom(seed) % 17 == 0 ? std::nanf("") : y));
        }
        out.push_back(random);
    }
    return out;
}

TSFindTemplateParams params()
{
    TSFindTemplateParams p;
    p.contourGap = 3.0;
    p.lineMaxDeviation = 0.5;
    p.refitPasses = 1;
    return p;
}

class WheelsetRobustness : public InScratchFolder
{
};

} // namespace

TEST_F(WheelsetRobustness, OddProfilesReturn)
{
    _KVKESTA_SensorCoordROT_ rule{};
    rule.m[0][0] = rule.m[1][0] = rule.m[2][1] = 1;
    _CalcProfileParameters_ pp{};
    pp.level1 = 5;
    pp.rollingX = 30;
    pp.keepBelowY = 1e6f;
    pp.keepAboveX = -1e6f;
    pp.medianWindow = 5;
    _CalcRimParameters_ rim;
    rim.params = params();
    // Every result below is ignored and the same output variables are reused from call to call;
    // each call only has to return for each profile.
    for (KVProfile& p : oddProfiles()) {
        KVVector2D<double> nodes[6];
        KESTA_detectCalibrNodes(p, nodes, 3.0f, 0.5f, 1);

        TSFindTemplateParams fp = params();
        LinePP line;
        float k = 0, b = 0;
        const _FindWheelParamsByCenterScanner_ limits{0, 1, 100, 1};
        detectWheelByCenterScanner(p, fp, limits, &line);
        detectWheelByCScanOnlyAngle(p, fp, limits, nullptr);
        maxLineDetect(p, fp, k, b);
        detectRimForB2B(p, fp, TSTemplate(2), 1, line);

        KVVector2D<double> point;
        KVPointXYZ point3;
        calcRefPoint(p, params(), 5.0, 2.0, point, line);
        calcRefPointWithConstR(p, params(), KVVector2D<double>(0, -300), 0, 100, point);
        calcRefPointWithConstR3D(p, params(), rule, KVVector2D<double>(0, -300), 0, 100, point3);

        KVVector2D<double> corner, reference;
        calcRimThFlng(p, params(), corner, reference);
        calcRimThSurf(p, params(), corner, reference);

        KVProfile copy = p, markers, inner, outer;
        _WheelProfileValues v{};
        calcRimParams_Tram(copy, &v, rim, &markers, &inner, &outer);
        KESTA_calcWheelParams_FromProf_Tram(p, &v, pp, rim, &copy, &markers, &inner, &outer);

        KVPointCloud<KVPointXYZ> cloud;
        for (const KVPointXY& q : p.points)
            cloud.points.append(KVPointXYZ(0.0f, q.x, q.y - 300.0f));
        KVProfileZ outZ;
        calcRefPoint(cloud, params(), 5.0, 2.0, rule, point3, line, outZ);
        double y = 0, lo = 0, hi = 0;
        calcRimRefPoint(cloud, KVCircle(0, 0, 0), params(), copy, y, lo, hi);
        KESTA_calcWheelParameters_Loko(cloud, cloud, KVCircle(0, 0, 300), &v, pp, &copy, &markers, &inner);
        KESTA_calcWheelParameters_Tram(cloud, cloud, KVCircle(0, 0, 300), &v, pp, rim, &copy, &markers, &inner);
    }
    // Reaching here means no call crashed or hung on any of the ten profiles.
    SUCCEED();
}
