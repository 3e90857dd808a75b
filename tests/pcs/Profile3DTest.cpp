/*
 * Tests Profile3D on its own: default state, the owning append that keeps arrival order, the
 * const-pointer append that inserts by y, merging another profile, the deep-copying pointer
 * constructor, and clear and removeAt with their ownership rules. Points are heap Vector3D
 * objects; where a test takes a point back from a profile it keeps or deletes that point itself,
 * so each point is freed exactly once.
 */
#include "Profile3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

static_assert(!std::is_copy_constructible<Profile3D>::value, "profiles own raw pointers");
static_assert(!std::is_copy_assignable<Profile3D>::value, "profiles own raw pointers");

namespace {

// Collects each point's y in list order, so an ordering compares as a plain vector.
std::vector<float> ys(const Profile3D& p)
{
    std::vector<float> out;
    for (int i = 0; i < p.size(); ++i)
        out.push_back(p.at(i)->y);
    return out;
}

} // namespace

TEST(Profile3D, NewProfileHasNaNLevelAndZeroCounters)
{
    const Profile3D p;
    EXPECT_TRUE(std::isnan(p.level));
    EXPECT_EQ(p.size(), 0);
    for (int i = 0; i < Profile3D::NumAxis; ++i) {
        EXPECT_EQ(p.position[i], 0);
        EXPECT_EQ(p.start[i], 0);
    }
    EXPECT_EQ(Profile3D::NumAxis, 3);
}

// The const-pointer append puts a point at the end only when its y is above the current last y,
// and otherwise at the front: for 1,3,2 the 3 is above 1 giving 1,3, then 2 is not above 3 and
// goes first, giving 2,1,3.
TEST(Profile3D, OrderedInsertionByY)
{
    const float nan = std::nanf("");
    struct Case
    {
        std::vector<float> in;
        std::vector<float> out;
    };
    const std::vector<Case> cases = {
        { { 3, 2, 1 }, { 1, 2, 3 } },
        { { 1, 2, 3 }, { 1, 2, 3 } },
        { { 1, 3, 2 }, { 2, 1, 3 } },
        { { 1, 1 }, { 1, 1 } },       // equal y goes to the front
        { { 1, 5, 5 }, { 5, 1, 5 } }, // equal to the last: front
    };
    for (const Case& c : cases) {
        Profile3D p;
        for (float y : c.in)
            p.append(static_cast<const Vector3D*>(new Vector3D(0, y, 0)));
        EXPECT_EQ(ys(p), c.out);
    }

    Profile3D withNaN;
    withNaN.append(static_cast<const Vector3D*>(new Vector3D(0, 1, 0)));
    // A NaN y is never above the last y, so it goes to the front.
    withNaN.append(static_cast<const Vector3D*>(new Vector3D(0, nan, 0)));
    EXPECT_TRUE(std::isnan(withNaN.at(0)->y));
}

TEST(Profile3D, OwningAppendKeepsArrivalOrder)
{
    Profile3D p;
    p.append(new Vector3D(0, 3, 0));
    p.append(new Vector3D(0, 1, 0));
    EXPECT_EQ(ys(p), (std::vector<float> { 3, 1 }));
}

// Each point of other is inserted by the y rule: target 2 takes 3 at the end, then 1 at the front,
// giving 1,2,3; other still lists both points.
TEST(Profile3D, AppendProfileInsertsEachPointAndLeavesTheOtherList)
{
    Profile3D target;
    target.append(new Vector3D(0, 2, 0));
    Profile3D other;
    other.append(new Vector3D(0, 3, 0));
    other.append(new Vector3D(0, 1, 0));
    target.append(&other);
    EXPECT_EQ(ys(target), (std::vector<float> { 1, 2, 3 }));
    EXPECT_EQ(other.size(), 2);
    other.clear(false); // the points now belong to target
}

TEST(Profile3D, PointerConstructorIsADeepCopy)
{
    Profile3D p;
    p.append(new Vector3D(1, 2, 3));
    p.append(new Vector3D(4, 5, 6));
    p.position[0] = 7;
    p.start[1] = -3;
    p.position[2] = 11;
    p.level = 0.5f;

    // Taking a pointer copies every point into a new object and also copies level, start and
    // position.
    const Profile3D copy(&p);
    ASSERT_EQ(copy.size(), 2);
    EXPECT_NE(copy.at(0), p.at(0));
    EXPECT_EQ(copy.at(1)->z, 6.0f);
    EXPECT_EQ(copy.position[0], 7);
    EXPECT_EQ(copy.start[1], -3);
    EXPECT_EQ(copy.position[2], 11);
    EXPECT_EQ(copy.level, 0.5f);
}

// clear(false) only unlinks, so the same point can be appended again; clear(true) deletes each
// listed point.
TEST(Profile3D, ClearFreesOrUnlinks)
{
    Profile3D p;
    Vector3D* kept = new Vector3D(1, 1, 1);
    p.append(kept);
    p.clear(false);
    EXPECT_EQ(p.size(), 0);
    EXPECT_EQ(kept->x, 1.0f); // still alive
    p.append(kept);
    p.append(new Vector3D(2, 2, 2));
    p.clear(true); // frees both; a leak or double free fails the sanitizer build
    EXPECT_EQ(p.size(), 0);
}

// Indexes below zero or at size are ignored, and an in-range removeAt unlinks the point without
// deleting it.
TEST(Profile3D, RemoveAtOutsideTheListDoesNothing)
{
    Profile3D p;
    Vector3D* a = new Vector3D(1, 0, 0);
    p.append(a);
    p.append(new Vector3D(2, 0, 0));
    p.removeAt(-1);
    p.removeAt(p.size());
    EXPECT_EQ(p.size(), 2);
    p.removeAt(0);
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p.at(0)->x, 2.0f);
    delete a; // unlinked, not freed
}
