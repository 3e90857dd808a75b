#include "PointPool.h"

#include <atomic>

namespace PCS {
namespace detail {

namespace {

constexpr std::size_t blockSlots = std::size_t(1) << 16;

// Free slots left by ended threads, as one chain through the slots.
std::atomic<void*> orphans { nullptr };

// Constant-initialised and trivially destructible: reaching it needs no guard.
thread_local PointPool pool;

// Constructed on a thread's first refill; its end hands the slots on.
struct PoolRetirement
{
    ~PoolRetirement() { pool.retire(); }
};

void* nextOf(void* slot)
{
    void* next;
    std::memcpy(&next, slot, sizeof(void*));
    return next;
}

void setNext(void* slot, void* next)
{
    std::memcpy(slot, &next, sizeof(void*));
}

// Puts the chain from head to tail in front of the orphans.
void giveToOrphans(void* head, void* tail)
{
    void* first = orphans.load(std::memory_order_relaxed);
    do {
        setNext(tail, first);
    } while (!orphans.compare_exchange_weak(first, head, std::memory_order_release, std::memory_order_relaxed));
}

} // namespace

PointPool& PointPool::local()
{
    return pool;
}

void PointPool::watchThreadEnd()
{
    static thread_local PoolRetirement retirement;
    (void)retirement;
}

void PointPool::refill()
{
    if (m_retired) {
        // The thread is ending and its slots are handed on: a block taken now
        // would never be.
        m_next = static_cast<char*>(::operator new(slotSize));
        m_end = m_next + slotSize;
        return;
    }
    watchThreadEnd();
    if (void* adopted = orphans.exchange(nullptr, std::memory_order_acquire)) {
        m_free = adopted;
        return;
    }
    m_next = static_cast<char*>(::operator new(blockSlots * slotSize));
    m_end = m_next + blockSlots * slotSize;
}

void PointPool::startFreeList(void* slot)
{
    setNext(slot, nullptr);
    if (m_retired) {
        giveToOrphans(slot, slot);
        return;
    }
    watchThreadEnd();
    m_free = slot;
}

void PointPool::retire()
{
    m_retired = true;
    // The rest of the current block joins the free list.
    for (; m_next != m_end; m_next += slotSize) {
        setNext(m_next, m_free);
        m_free = m_next;
    }
    m_next = m_end = nullptr;
    if (!m_free)
        return;
    void* tail = m_free;
    while (void* next = nextOf(tail))
        tail = next;
    giveToOrphans(m_free, tail);
    m_free = nullptr;
}

} // namespace detail
} // namespace PCS
