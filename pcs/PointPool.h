#pragma once
// Storage of the points: every Vector3D is a heap object of its own, created and
// freed one at a time, and clouds hold millions. Vector3D's class allocator
// takes them from a per-thread pool of 12-byte slots: no allocator call and no
// per-object header. Slots are reused, never returned to the system.
//
// The free slots are kept as runs of adjacent slots, so that a cloud freed in
// one go becomes a few runs and is handed out again front to back, as a fresh
// block is, instead of by following one link per slot. The run at hand lives in
// the pool itself; every other run's first slot holds the address of the next
// run and its own slot count.
//
// A freed slot joins the pool of the thread that frees it. When a thread ends,
// its free slots pass to the threads still running; a slot freed on the thread
// after that (by an object destroyed later in its end) follows them at once.
//
// Sanitizer builds use the global allocator instead, so that a point used after
// it was freed, or freed twice, is caught.

#include "Vector3D.h"

#include <cstdint>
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

class PCS_AUTOTEST_EXPORT PointPool
{
public:
    static constexpr std::size_t slotSize = sizeof(Vector3D);

    constexpr PointPool() = default;

    // The calling thread's pool.
    static PointPool& local();

    void* allocate()
    {
        std::size_t got;
        return allocateRun(1, got);
    }

    // Up to want (> 0) adjacent slots, at least one: the first of them; got
    // says how many.
    char* allocateRun(std::size_t want, std::size_t& got)
    {
        if (m_count == 0)
            refill();
        got = want < m_count ? want : m_count;
        char* first = m_run;
        m_run += got * slotSize;
        m_count -= got;
        return first;
    }

    void release(void* slot)
    {
        char* s = static_cast<char*>(slot);
        if (m_count != 0 && m_count < maxRunSlots) {
            // Addresses as integers: runs of adjacent blocks merge, and a run's
            // end may lie beyond the block its start is in.
            const std::uintptr_t at = address(s);
            if (at + slotSize == address(m_run)) {
                m_run = s;
                ++m_count;
                return;
            }
            if (at == address(m_run) + m_count * slotSize) {
                ++m_count;
                return;
            }
        }
        startRun(s);
    }

    // Hands the free slots to the pools of other threads (at thread end).
    void retire();

private:
    // A run's slot count is stored in 32 bits.
    static constexpr std::size_t maxRunSlots = 0xffffffffu;

    static std::uintptr_t address(const char* p) { return reinterpret_cast<std::uintptr_t>(p); }

    // Takes the next run, else the runs that ended threads left, else a new
    // block; once retired, a single slot of its own.
    void refill();
    // Makes the slot the run at hand, storing the one it replaces; once
    // retired, hands the slot on at once.
    void startRun(char* slot);
    // Makes the stored run at run the run at hand.
    void takeRun(void* run);
    // Makes sure that retire() runs when the calling thread ends.
    static void watchThreadEnd();

    // The run at hand: m_count free slots from m_run on.
    char* m_run = nullptr;
    std::size_t m_count = 0;
    // The stored runs, a chain through their first slots.
    void* m_stored = nullptr;
    // Set by retire(): from then on the pool keeps no slots.
    bool m_retired = false;
};

// Storage of points for a reader, which makes them one after another: runs of
// adjacent slots of the calling thread's pool, fetched once. The reader
// constructs a Vector3D in every slot it takes.
class PointMaker
{
public:
    struct Slots
    {
        char* first;
        std::size_t count;
    };
    static constexpr std::size_t slotSize = PointPool::slotSize;

#if PCS_POINT_POOL
    PointMaker() : m_pool(PointPool::local()) {}
    // Up to want (> 0) slots, at least one.
    Slots take(std::size_t want)
    {
        Slots s;
        s.first = m_pool.allocateRun(want, s.count);
        return s;
    }

private:
    PointPool& m_pool;
#else
    // One slot of the global allocator, freed by Vector3D's delete.
    Slots take(std::size_t) { return Slots { static_cast<char*>(::operator new(slotSize)), 1 }; }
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
