#include "Vector3D.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(!std::is_convertible<const Vector3D*, Vector3D>::value,
              "the copying pointer constructor must not convert implicitly");

TEST(Vector3D, DefaultIsZeroNotNaN)
{
    const Vector3D v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(Vector3D, ConstructorsAndAssignmentCopyThreeFloats)
{
    const Vector3D a(1.5f, -2.0f, 3.25f);
    const Vector3D b(&a);
    EXPECT_EQ(b.x, 1.5f);
    EXPECT_EQ(b.y, -2.0f);
    EXPECT_EQ(b.z, 3.25f);

    Vector3D c;
    c = a;
    EXPECT_EQ(c.y, -2.0f);
    Vector3D d;
    d = Vector3D(7.0f, 8.0f, 9.0f);
    EXPECT_EQ(d.z, 9.0f);
}

TEST(Vector3D, CoordinatePointersShowTheFields)
{
    const Vector3D v(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v.xPtr(), &v.x);
    EXPECT_EQ(v.yPtr(), &v.y);
    EXPECT_EQ(v.zPtr(), &v.z);
    EXPECT_EQ(*v.zPtr(), 3.0f);
}
