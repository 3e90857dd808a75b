#include "PointPool.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

namespace {

enum FreeOrder { Ascending, Descending, Scattered, Interleaved };

// The order in which to free the items of made.
template<typename T>
std::vector<T> freeingOrder(const std::vector<T>& made, FreeOrder order)
{
    std::vector<T> freeing = made;
    switch (order) {
    case Ascending: break;
    case Descending: std::reverse(freeing.begin(), freeing.end()); break;
    case Scattered:
        for (std::size_t i = 0; i < freeing.size(); ++i)
            std::swap(freeing[i], freeing[(i * 7919) % freeing.size()]);
        break;
    case Interleaved:
        freeing.clear();
        for (std::size_t i = 0; i < made.size(); i += 2)
            freeing.push_back(made[i]);
        for (std::size_t i = 1; i < made.size(); i += 2)
            freeing.push_back(made[i]);
        break;
    }
    return freeing;
}

} // namespace

TEST(Vector3D, PointsFreedInAnyOrderAreMadeAgainIntact)
{
    // Beyond one block of slots; every point made again is a distinct object
    // holding its own coordinates.
    constexpr int count = 150000;
    for (FreeOrder order : { Ascending, Descending, Scattered, Interleaved }) {
        std::thread own([&] {
            std::vector<Vector3D*> made;
            for (int i = 0; i < count; ++i)
                made.push_back(new Vector3D(float(i), 0.0f, 0.0f));
            for (Vector3D* p : freeingOrder(made, order))
                delete p;
            std::vector<Vector3D*> again;
            std::set<Vector3D*> distinct;
            for (int i = 0; i < count; ++i) {
                again.push_back(new Vector3D(float(i), 1.0f, 2.0f));
                distinct.insert(again.back());
            }
            EXPECT_EQ(distinct.size(), std::size_t(count)) << order;
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(again[std::size_t(i)]->x, float(i));
                ASSERT_EQ(again[std::size_t(i)]->z, 2.0f);
            }
            for (Vector3D* p : again)
                delete p;
        });
        own.join();
    }
}

TEST(PointPool, ReadersMakePointsInTheSlotsTheyTake)
{
    std::thread own([] {
        PCS::detail::PointMaker maker;
        std::size_t total = 0;
        std::vector<Vector3D*> made;
        while (total < 100000) {
            const PCS::detail::PointMaker::Slots room = maker.take(100000 - total);
            ASSERT_GE(room.count, 1u);
            ASSERT_LE(room.count, 100000 - total);
            for (std::size_t k = 0; k < room.count; ++k)
                made.push_back(::new (room.first + k * sizeof(Vector3D)) Vector3D(float(total + k), 0.0f, 0.0f));
            total += room.count;
        }
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(made[i]->x, float(i));
            delete made[i];
        }
    });
    own.join();
}
#if PCS_POINT_POOL
TEST(PointPool, FreedSlotsComeBackExactlyOnceAndAdjacentOnesAsOneRun)
{
    // A pool of its own over slots of a buffer of the test's: it hands out
    // only what it was given as long as it is asked for no more.
    using PCS::detail::PointPool;
    constexpr std::size_t count = 1000;
    struct Case
    {
        FreeOrder order;
        std::size_t runs; // runs handed back when all are asked for at once
    };
    for (const Case k : { Case { Ascending, 1 }, Case { Descending, 1 }, Case { Scattered, 0 },
                          Case { Interleaved, count } }) {
        std::vector<char> buffer(count * PointPool::slotSize);
        std::vector<char*> slots;
        for (std::size_t i = 0; i < count; ++i)
            slots.push_back(buffer.data() + i * PointPool::slotSize);
        PointPool pool;
        for (char* s : freeingOrder(slots, k.order))
            pool.release(s);

        std::set<char*> back;
        std::size_t runs = 0;
        while (back.size() < count) {
            std::size_t got = 0;
            char* first = pool.allocateRun(count - back.size(), got);
            ASSERT_GE(got, 1u);
            for (std::size_t j = 0; j < got; ++j)
                ASSERT_TRUE(back.insert(first + j * PointPool::slotSize).second) << "handed out twice";
            ++runs;
        }
        EXPECT_EQ(back, std::set<char*>(slots.begin(), slots.end())) << k.order;
        if (k.runs)
            EXPECT_EQ(runs, k.runs) << k.order;
        else
            EXPECT_LT(runs, count) << k.order;
    }
}
#endif
