#include "PointPool.h"

#include <atomic>
#include <cstring>

namespace PCS {
namespace detail {

namespace {

constexpr std::size_t blockSlots = std::size_t(1) << 16;

// Runs of free slots left by ended threads, as one chain.
std::atomic<void*> orphans { nullptr };

// Constant-initialised and trivially destructible: reaching it needs no guard.
thread_local PointPool pool;

// Constructed on a thread's first refill; its end hands the slots on.
struct PoolRetirement
{
    ~PoolRetirement() { pool.retire(); }
};

// A stored run's first slot: the next run's address, then the run's slot count.
constexpr std::size_t countOffset = sizeof(void*);
static_assert(countOffset + sizeof(std::uint32_t) <= PointPool::slotSize, "a run's record fits its first slot");

void* nextOf(void* run)
{
    void* next;
    std::memcpy(&next, run, sizeof(void*));
    return next;
}

std::size_t countOf(void* run)
{
    std::uint32_t count;
    std::memcpy(&count, static_cast<char*>(run) + countOffset, sizeof(count));
    return count;
}

void store(void* run, void* next, std::size_t count)
{
    const std::uint32_t count32 = std::uint32_t(count);
    std::memcpy(run, &next, sizeof(void*));
    std::memcpy(static_cast<char*>(run) + countOffset, &count32, sizeof(count32));
}

void setNext(void* run, void* next)
{
    std::memcpy(run, &next, sizeof(void*));
}

// Puts the chain of runs from head to tail in front of the orphans.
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

void PointPool::takeRun(void* run)
{
    m_run = static_cast<char*>(run);
    m_count = countOf(run);
    m_stored = nextOf(run);
}

void PointPool::refill()
{
    if (m_retired) {
        // The thread is ending and its slots are handed on: a block taken now
        // would never be.
        m_run = static_cast<char*>(::operator new(slotSize));
        m_count = 1;
        return;
    }
    watchThreadEnd();
    if (m_stored) {
        takeRun(m_stored);
        return;
    }
    if (void* adopted = orphans.exchange(nullptr, std::memory_order_acquire)) {
        takeRun(adopted);
        return;
    }
    m_run = static_cast<char*>(::operator new(blockSlots * slotSize));
    m_count = blockSlots;
}

void PointPool::startRun(char* slot)
{
    if (m_retired) {
        store(slot, nullptr, 1);
        giveToOrphans(slot, slot);
        return;
    }
    watchThreadEnd();
    if (m_count != 0) {
        store(m_run, m_stored, m_count);
        m_stored = m_run;
    }
    m_run = slot;
    m_count = 1;
}

void PointPool::retire()
{
    m_retired = true;
    void* head = m_stored;
    if (m_count != 0) {
        store(m_run, m_stored, m_count);
        head = m_run;
    }
    m_run = nullptr;
    m_count = 0;
    m_stored = nullptr;
    if (!head)
        return;
    void* tail = head;
    while (void* next = nextOf(tail))
        tail = next;
    giveToOrphans(head, tail);
}

} // namespace detail
} // namespace PCS
