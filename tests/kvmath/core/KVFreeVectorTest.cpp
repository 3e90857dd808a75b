#include "core/KVFreeVector.h"

#include "PointLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KVMath;

namespace {

void expectUnchanged(const KVFreeVector& v)
{
    EXPECT_EQ(v.dx, 7.0f);
    EXPECT_EQ(v.dy, 8.0f);
}

} // namespace

TEST(KVFreeVector, AngleBetweenVectors)
{
    const KVFreeVector none;
    EXPECT_TRUE(std::isnan(none.dx) && std::isnan(none.dy));

    EXPECT_FLOAT_EQ(KVFreeVector(1, 0).calcAngleBetweenVectors(KVFreeVector(0, 2)), 90.0f);
    EXPECT_FLOAT_EQ(KVFreeVector::calcAngleBetweenVectors(KVFreeVector(1, 1), KVFreeVector(-1, 0)), 135.0f);
    EXPECT_TRUE(std::isnan(KVFreeVector::calcAngleBetweenVectors(KVFreeVector(1, 0), KVFreeVector(0, 0))));

    // Parallel and opposite vectors give 0 and 180, never NaN, whatever the rounding.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (int i = 0; i < 1000; ++i) {
        const float x = u(rng), y = u(rng), s = u(rng);
        if ((x == 0 && y == 0) || s == 0)
            continue;
        const float angle = KVFreeVector::calcAngleBetweenVectors(KVFreeVector(x, y), KVFreeVector(x * s, y * s));
        ASSERT_FALSE(std::isnan(angle)) << x << " " << y << " " << s;
        EXPECT_NEAR(angle, s > 0 ? 0.0f : 180.0f, 0.05f);
    }
}

TEST(KVFreeVector, ResizeSizeAndSum)
{
    KVFreeVector v(3, 4);
    EXPECT_EQ(v.size(), 5.0f);
    ASSERT_TRUE(v.resize(10));
    EXPECT_FLOAT_EQ(v.dx, 6.0f);
    EXPECT_FLOAT_EQ(v.dy, 8.0f);

    for (float bad : { 0.0f, -1.0f }) {
        KVFreeVector w(7, 8);
        EXPECT_FALSE(w.resize(bad));
        expectUnchanged(w);
    }
    KVFreeVector zero(0, 0);
    EXPECT_FALSE(zero.resize(5));
    EXPECT_EQ(zero.dx, 0.0f);
    EXPECT_TRUE(v.resize(NAN));
    EXPECT_TRUE(std::isnan(v.dx));

    KVFreeVector sum(7, 8);
    EXPECT_FALSE(sum.sumVectors(KVFreeVector(1, 0), KVFreeVector(-1, 0)));
    expectUnchanged(sum);
    ASSERT_TRUE(sum.sumVectors(KVFreeVector(3, 0), KVFreeVector(0, 4)));
    EXPECT_FLOAT_EQ(sum.dx, 0.6f);
    EXPECT_FLOAT_EQ(sum.dy, 0.8f);
    ASSERT_TRUE(sum.sumVectors(sum, KVFreeVector(0.4f, 0.2f))); // the object itself as an input
    EXPECT_FLOAT_EQ(sum.dx, std::sqrt(0.5f));
}

TEST(KVFreeVector, DirectionFromPointCloud)
{
    // Reference point at index + direction; walk on until minLength is reached.
    const KVPointCloud<KVPointXY> c = cloudOf({ { 0, 0 }, { 1, 0 }, { 2, 1 }, { 4, 1 }, { 7, 5 } });
    const struct
    {
        int index, direction;
        float minLength;
        float dx, dy;
    } cases[] = {
        { 0, 1, 1.0f, 1.0f / std::sqrt(2.0f), 1.0f / std::sqrt(2.0f) }, // ref (1,0), first far enough (2,1)
        { 0, 1, 2.0f, 0.9486833f, 0.3162278f },                         // (4,1)
        { 0, 1, NAN, 6.0f / std::sqrt(61.0f), 5.0f / std::sqrt(61.0f) },  // to the last point (7,5)
        { 0, 1, 100.0f, 6.0f / std::sqrt(61.0f), 5.0f / std::sqrt(61.0f) }, // none that far: the last one
        { 4, -1, 1.5f, -1.0f, 0.0f },                                   // ref (4,1) walking down to (2,1)
        { 3, -1, NAN, -0.8944272f, -0.4472136f },                        // ref (2,1) down to (0,0)
    };
    for (const auto& t : cases) {
        KVFreeVector v;
        ASSERT_TRUE(v.calcFromPointCloud(c, t.index, t.direction, t.minLength)) << t.index << " " << t.minLength;
        EXPECT_FLOAT_EQ(v.dx, t.dx) << t.index << " " << t.minLength;
        EXPECT_FLOAT_EQ(v.dy, t.dy) << t.index << " " << t.minLength;
    }
}

TEST(KVFreeVector, NoDirectionFromPointCloud)
{
    const KVPointCloud<KVPointXY> c = cloudOf({ { 0, 0 }, { 1, 0 }, { 2, 1 } });
    const KVPointCloud<KVPointXY> same = cloudOf({ { 1, 1 }, { 1, 1 }, { 1, 1 } });
    const struct
    {
        const KVPointCloud<KVPointXY>& cloud;
        int index, direction;
        float minLength;
    } cases[] = {
        { c, 0, 2, NAN },           // not a direction
        { c, 0, 0, NAN },
        { c, -2, 1, NAN },          // reference point before the cloud
        { c, 2, 1, NAN },           // ... and after it
        { c, 2147483647, 1, NAN },
        { c, 1, 1, NAN },           // reference is the last point that way
        { c, 1, -1, 1.0f },         // reference (0,0) is the first point walking down
        { c, 0, 1, 0.0f },          // minLength <= 0: nothing is examined
        { same, 0, 1, NAN },        // every point on the reference point
        { KVPointCloud<KVPointXY>(), 0, 1, NAN },
    };
    for (const auto& t : cases) {
        KVFreeVector v(7, 8);
        EXPECT_FALSE(v.calcFromPointCloud(t.cloud, t.index, t.direction, t.minLength)) << t.index << " " << t.direction;
        expectUnchanged(v);
    }
}
