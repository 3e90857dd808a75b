/*
 * Tests the search for six calibration nodes on a profile and their mapping into 3D. Test profiles
 * come from corner lists through polylineProfile, which samples every 0.5 mm; 24 mm gives 49
 * points. The 2D tests go through detect and run in an InScratchFolder fixture, so the checks on
 * points.csv see only what that one test wrote. The 3D tests rotate the corners of kTarget and
 * compare with values traced by hand.
 */
#include "TemplateProfiles.h"
#include "WorkingFolder.h"

#include "wheelset/KVCalibrationNodes.h"

#include <QFile>

#include <cmath>

using namespace KVMath;
using templfix::Corners;
using templfix::polylineProfile;

namespace {

// A bump of five edges: left turn, right, right, left.
const Corners kTarget = {{0, 0}, {10, 0}, {15, 5}, {25, 5}, {30, 0}, {40, 0}};

codeResult detect(const KVProfile& profile, KVVector2D<double>* nodes)
{
    // Each 2D test passes the same three trailing arguments, so results differ only by profile.
    return KESTA_detectCalibrNodes(profile, nodes, 2.0f, 0.1f, 0);
}

// Returns -1 when the file cannot be opened, so a missing file is told apart from an empty one
// (0). Counting '\n' leaves out a last line that has no newline.
int linesIn(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count('\n');
}

class CalibrationNodes : public InScratchFolder
{
};

} // namespace

TEST_F(CalibrationNodes, FindsTheSixNodesAtTheCornersAndWritesTheSegmentEnds)
{
    KVVector2D<double> nodes[6];
    // All six nodes must come back exactly at the corners of kTarget, in the same order.
    ASSERT_EQ(detect(polylineProfile(kTarget), nodes), codeNodesFound);
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(nodes[i].x, kTarget[size_t(i)].first) << i;
        EXPECT_DOUBLE_EQ(nodes[i].y, kTarget[size_t(i)].second) << i;
    }
    // Five edges with two ends each give the ten lines.
    EXPECT_EQ(linesIn(QStringLiteral("points.csv")), 10);
}

TEST_F(CalibrationNodes, FailuresLeaveTheNodesAlone)
{
    KVProfile few = polylineProfile({{0, 0}, {24, 0}}); // 49 points
    // 24 / 0.5 + 1 = 49 points, and 24.5 mm gives 50. So 49 points fail the point-count check
    // before points.csv is written, and 50 points pass it and fail later.
    ASSERT_EQ(few.size(), 49);
    KVVector2D<double> nodes[6];
    for (auto& n : nodes)
        n = KVVector2D<double>(7, 7);
    EXPECT_EQ(detect(few, nodes), codeTooFewPoints);
    EXPECT_FALSE(QFile::exists(QStringLiteral("points.csv")));

    KVProfile fifty = polylineProfile({{0, 0}, {24.5f, 0}});
    ASSERT_EQ(fifty.size(), 50);
    EXPECT_EQ(detect(fifty, nodes), codeTooFewSegments);

    // Only four edges, one short of the five the target chain needs.
    EXPECT_EQ(detect(polylineProfile({{0, 0}, {10, 0}, {15, 5}, {25, 5}, {30, 0}}), nodes), codeTooFewSegments);

    // Left, left, right, right: neither direction of travel gives left, right, right, left.
    const Corners wrongWay = {{0, 0}, {10, 0}, {15, 5}, {15, 15}, {20, 20}, {30, 20}};
    EXPECT_EQ(detect(polylineProfile(wrongWay), nodes), codeNoTargetChain);
    // The file is written before the chain search fails, and the nodes keep the 7s they were
    // given.
    EXPECT_TRUE(QFile::exists(QStringLiteral("points.csv")));
    for (const auto& n : nodes)
        EXPECT_EQ(n.x, 7.0);
}

TEST_F(CalibrationNodes, DegenerateProfilesDoNotCrash)
{
    KVVector2D<double> nodes[6];
    KVProfile nans;
    for (int i = 0; i < 60; ++i)
        nans.points.append(KVPointXY());
    EXPECT_NE(detect(nans, nodes), codeNodesFound);
    KVProfile same;
    for (int i = 0; i < 60; ++i)
        same.points.append(KVPointXY(1, 1));
    EXPECT_NE(detect(same, nodes), codeNodesFound);
    KVProfile random;
    unsigned seed = 7;
    for (int i = 0; i < 300; ++i) {
        // A linear congruential step from a fixed seed makes the same scattered profile on every
        // run. Only the return is required; the result is not checked.
        seed = seed * 1103515245u + 12345u;
        random.points.append(KVPointXY(float(seed % 1000) / 10.0f, float((seed >> 10) % 1000) / 10.0f));
    }
    detect(random, nodes);
}

namespace {

// The image nodes are the six target corners turned by the given angle, taken from the rotated
// profile in order.
void imageNodes(KVPointXY* nodes, float angleDegrees)
{
    KVProfile p;
    for (const auto& c : kTarget)
        p.points.append(KVPointXY(c.first, c.second));
    p.rotateEvklid(angleDegrees);
    for (int i = 0; i < 6; ++i)
        nodes[i] = p.points[i];
}

} // namespace

TEST(CalibrationNodes3D, ClosedFormulasOnALevelTarget)
{
    KVPointXY image[6];
    imageNodes(image, 0.0f);
    // d02 = 15; distances to node 4: 30, 20, 15, 5, 0, 10.
    KVPointXYZ n[6];
    ASSERT_TRUE(KESTA_detectCalibr3DNodes(image, n, 8.0f, 9.0f, 2.0f));
    const float base = -1994.0f; // 20·9/15/2 − 2000
    const float c = 0.8f;
    const float e = 12.0f; // 20·9/15
    // Each x is base plus c times the node's x-distance to node 4. Node 5 lies beyond node 4, so
    // its term is subtracted: base − 0.8·10.
    EXPECT_FLOAT_EQ(n[0].x, base + c * 30);
    EXPECT_FLOAT_EQ(n[1].x, base + c * 20);
    EXPECT_FLOAT_EQ(n[2].x, base + c * 15);
    EXPECT_FLOAT_EQ(n[3].x, base + c * 5);
    EXPECT_FLOAT_EQ(n[4].x, base);
    EXPECT_FLOAT_EQ(n[5].x, base - c * 10);
    const float ys[6] = {-4.5f, 0, 4.5f, e - 3.0f, e, e + 6.0f};
    const float zs[6] = {0, 8, 0, 0, 4, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(n[i].y, ys[i]) << i;
        EXPECT_FLOAT_EQ(n[i].z, zs[i]) << i;
    }
}

TEST(CalibrationNodes3D, WidthEqualToTheNodeDistanceGivesTheBaseEverywhere)
{
    KVPointXY image[6];
    imageNodes(image, 0.0f);
    KVPointXYZ n[6];
    // The base formula with 15 in place of 9 gives 20·15/15/2 − 2000 = −1990, and the test expects
    // the per-node term to vanish for every node.
    KESTA_detectCalibr3DNodes(image, n, 8.0f, 15.0f, 2.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(n[i].x, -1990.0f) << i;
}

TEST(CalibrationNodes3D, TiltedImageIsLevelledFirst)
{
    KVPointXY level[6], tilted[6];
    imageNodes(level, 0.0f);
    imageNodes(tilted, 20.0f);
    KVPointXYZ a[6], b[6];
    KESTA_detectCalibr3DNodes(level, a, 8.0f, 9.0f, 2.0f);
    KESTA_detectCalibr3DNodes(tilted, b, 8.0f, 9.0f, 2.0f);
    for (int i = 0; i < 6; ++i) {
        // Only x and y are compared, to within 1e-3.
        EXPECT_NEAR(a[i].x, b[i].x, 1e-3) << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-3) << i;
    }
}

TEST(CalibrationNodes3D, WidthBeyondTheNodeDistanceGivesNaNX)
{
    KVPointXY image[6];
    imageNodes(image, 0.0f);
    KVPointXYZ n[6];
    // A width of 16 exceeds d02 = 15, yet the call still reports success. Node 4, at distance
    // zero, keeps a finite x.
    EXPECT_TRUE(KESTA_detectCalibr3DNodes(image, n, 8.0f, 16.0f, 2.0f));
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_TRUE(std::isnan(n[i].x)) << i;
    EXPECT_FALSE(std::isnan(n[4].x));
}
