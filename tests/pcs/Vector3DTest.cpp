#include "PointPool.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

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

TEST(Vector3D, PointsMoveBetweenThreads)
{
    // Points made on one thread and freed on another, and a thread that ends
    // holding freed points: the storage stays usable everywhere.
    std::vector<Vector3D*> made(5000);
    std::thread maker([&] {
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = new Vector3D(float(i), 1.0f, 2.0f);
    });
    maker.join();
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i]->x, float(i));
        delete made[i];
    }

    std::thread freer([] {
        std::vector<Vector3D*> own;
        for (int i = 0; i < 70000; ++i)
            own.push_back(new Vector3D(1.0f, 2.0f, 3.0f));
        for (Vector3D* p : own)
            delete p;
    });
    freer.join();

    std::vector<Vector3D*> again;
    for (int i = 0; i < 200000; ++i)
        again.push_back(new Vector3D(float(i), 0.0f, 0.0f));
    for (int i = 0; i < 200000; ++i) {
        ASSERT_EQ(again[std::size_t(i)]->x, float(i));
        delete again[std::size_t(i)];
    }
}

namespace {

// Made on a thread before its first point, so destroyed at the thread's end
// after the point pool has handed its slots on: it makes one more point, then
// frees that one and the points it was given.
struct LateFreer
{
    std::vector<Vector3D*> points;
    std::set<std::uintptr_t>* freed = nullptr;

    ~LateFreer()
    {
        points.push_back(new Vector3D(1.0f, 1.0f, 1.0f));
        for (Vector3D* p : points) {
            freed->insert(reinterpret_cast<std::uintptr_t>(p));
            delete p;
        }
    }
};

} // namespace

TEST(Vector3D, PointsFreedAfterTheThreadsPoolEndedAreUsedAgain)
{
#if PCS_POINT_POOL
    std::set<std::uintptr_t> freed;
    std::thread ending([&] {
        static thread_local LateFreer late;
        late.freed = &freed;
        for (int i = 0; i < 1000; ++i)
            late.points.push_back(new Vector3D(float(i), 0.0f, 0.0f));
    });
    ending.join();
    ASSERT_EQ(freed.size(), 1001u);

    // Another thread gets every one of those slots back before it has made
    // more points than all the slots this test program can have made.
    std::size_t seen = 0;
    std::thread user([&] {
        std::vector<Vector3D*> made;
        while (seen < freed.size() && made.size() < (std::size_t(1) << 21)) {
            made.push_back(new Vector3D(0.0f, 0.0f, 0.0f));
            seen += freed.count(reinterpret_cast<std::uintptr_t>(made.back()));
        }
        for (Vector3D* p : made)
            delete p;
    });
    user.join();
    EXPECT_EQ(seen, freed.size());
#else
    GTEST_SKIP() << "sanitizer builds use the global allocator for points";
#endif
}
