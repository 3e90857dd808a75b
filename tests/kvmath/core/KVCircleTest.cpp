#include "core/KVCircle.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KVMath;

TEST(KVCircle, FitsFourPointsOfAUnitCircle)
{
    const KVCircle none;
    EXPECT_TRUE(std::isnan(none.x) && std::isnan(none.y) && std::isnan(none.r));

    KVCircle c;
    float relErr = -1.0f;
    ASSERT_TRUE(c.calcFromPointCloud(cloudOf({ { 4, 4 }, { 2, 4 }, { 3, 5 }, { 3, 3 } }), &relErr));
    EXPECT_EQ(c.x, 3.0f);
    EXPECT_EQ(c.y, 4.0f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(relErr, 0.0f);
}

TEST(KVCircle, FitsNoisyArcAndReportsItsError)
{
    KVPointCloud<KVPointXY> arc;
    for (int i = 0; i < 12; ++i) {
        const float a = 0.2f * float(i);
        const float radius = 50.0f + ((i % 2) ? 0.1f : -0.1f);
        arc += KVPointXY(10.0f + radius * std::cos(a), -5.0f + radius * std::sin(a));
    }
    KVCircle c;
    float relErr = -1.0f;
    ASSERT_TRUE(c.calcFromPointCloud(arc, &relErr));
    EXPECT_NEAR(c.x, 10.0f, 0.05f);
    EXPECT_NEAR(c.y, -5.0f, 0.05f);
    EXPECT_NEAR(c.r, 50.0f, 0.05f);
    EXPECT_GT(relErr, 0.0f);
    EXPECT_LT(relErr, 0.1f / 50.0f * 1.5f);
    EXPECT_TRUE(c.calcFromPointCloud(arc, nullptr));
}

TEST(KVCircle, SingularInputLeavesTheCircle)
{
    const KVPointCloud<KVPointXY> failures[] = {
        cloudOf({}),
        cloudOf({ { 1, 1 } }),
        cloudOf({ { 0, 0 }, { 1, 1 } }),
        cloudOf({ { 0, 0 }, { 1, 1 }, { 2, 2 } }),
    };
    for (const auto& cloud : failures) {
        KVCircle c;
        float relErr = -1.0f;
        EXPECT_FALSE(c.calcFromPointCloud(cloud, &relErr));
        EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.r));
        EXPECT_EQ(relErr, -1.0f);
    }
}
