#pragma once
// Storage of the points: every Vector3D is a heap object of its own, created and
// freed one at a time, and clouds hold millions. Vector3D's class allocator
// takes them from a per-thread pool of 12-byte slots: no allocator call and no
// per-object header. A freed slot joins the free list of the thread that frees
// it; slots are reused, never returned to the system. When a thread ends, its
// free slots pass to the threads still running; a slot freed on the thread
// after that (by an object destroyed later in its end) follows them at once.
//
// Sanitizer builds use the global allocator instead, so that a point used after
// it was freed, or freed twice, is caught.

#include "Vector3D.h"

#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#  define PCS_POINT_POOL 0
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define PCS_POINT_POOL 0
#  endif
#endif
#ifndef PCS_POINT_POOL
#  define PCS_POINT_POOL 1
#endif

namespace PCS {
namespace detail {

class PointPool
{
public:
    static constexpr std::size_t slotSize = sizeof(Vector3D);

    constexpr PointPool() = default;

    // The calling thread's pool.
    static PointPool& local();

    void* allocate()
    {
        if (!m_free) {
            if (m_next == m_end)
                refill(); // fills the free list or gives a new block
            if (!m_free) {
                void* slot = m_next;
                m_next += slotSize;
                return slot;
            }
        }
        void* slot = m_free;
        std::memcpy(&m_free, slot, sizeof(void*));
        return slot;
    }

    void release(void* slot)
    {
        if (!m_free) {
            startFreeList(slot);
            return;
        }
        std::memcpy(slot, &m_free, sizeof(void*));
        m_free = slot;
    }

    // Hands the free slots to the pools of other threads (at thread end).
    void retire();

private:
    // Takes the slots that ended threads left, or else a new block; once
    // retired, a single slot of its own.
    void refill();
    // The first slot of an empty free list; once retired, handed on at once.
    void startFreeList(void* slot);
    // Makes sure that retire() runs when the calling thread ends.
    static void watchThreadEnd();

    void* m_free = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    // Set by retire(): from then on the pool keeps no slots.
    bool m_retired = false;
};

// Points for a reader: from the calling thread's pool, fetched once.
class PointMaker
{
public:
#if PCS_POINT_POOL
    PointMaker() : m_pool(PointPool::local()) {}
    Vector3D* operator()(float x, float y, float z) { return ::new (m_pool.allocate()) Vector3D(x, y, z); }

private:
    PointPool& m_pool;
#else
    Vector3D* operator()(float x, float y, float z) { return new Vector3D(x, y, z); }
#endif
};

// Frees points for a cloud's emptying: to the calling thread's pool, fetched once.
class PointReleaser
{
public:
#if PCS_POINT_POOL
    PointReleaser() : m_pool(PointPool::local()) {}
    void operator()(const Vector3D* p) { m_pool.release(const_cast<Vector3D*>(p)); }

private:
    PointPool& m_pool;
#else
    void operator()(const Vector3D* p) { delete p; }
#endif
};

} // namespace detail
} // namespace PCS
