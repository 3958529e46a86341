/*
 * Keeps a bounded set of buffers whose storage can be handed to later requests. Give moves storage
 * in and evicts smaller entries when the count or byte bound is reached; Take moves the best fit
 * out. Both adjust the list and its byte total under one mutex, so the total matches the
 * capacities held.
 */
#include "net/response_buffer_pool.h"

#include <algorithm>

namespace NetEx {

namespace {

// A few package parts of some megabytes each, well inside the launcher's memory budget.
constexpr ResponsePoolBounds kSharedBounds = {4, 48ull << 20, 256u << 10};

} // namespace

CResponseBufferPool::CResponseBufferPool(const ResponsePoolBounds& bounds) : m_bounds(bounds)
{
}

bool CResponseBufferPool::Take(uint32_t capacity, CBuffer& out)
{
    if (out.Capacity() != 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Best fit: a request for 3 MiB with 8 and 4 MiB kept gets the 4, leaving the 8 for a larger
    // body.
    auto best = m_kept.end();
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if ((*it)->Capacity() >= capacity &&
            (best == m_kept.end() || (*it)->Capacity() < (*best)->Capacity()))
            best = it;
    }
    if (best == m_kept.end())
        return false;
    // The capacity is subtracted before Attach moves the storage away, as is the reading at the
    // start of Give.
    m_keptBytes -= (*best)->Capacity();
    out.Attach(**best);
    m_kept.erase(best);
    ++m_taken;
    return true;
}

void CResponseBufferPool::Give(CBuffer& buffer)
{
    const uint32_t capacity = buffer.Capacity();
    // Storage above the byte bound is refused here; otherwise the loop below would empty the pool
    // and still not fit it.
    if (capacity == 0 || capacity < m_bounds.minCapacity || capacity > m_bounds.maxKeptBytes ||
        m_bounds.maxKept == 0)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // Room is made only by dropping smaller storage: a larger one serves more requests.
    while (!m_kept.empty() &&
           (m_kept.size() >= m_bounds.maxKept || m_keptBytes + capacity > m_bounds.maxKeptBytes)) {
        // With bounds of 4 entries and 48 MiB, giving 20 MiB to four entries of 8 MiB drops one,
        // and 24 + 20 = 44 MiB then fits. Equal capacity is replaced too.
        const auto smallest = SmallestLocked();
        if ((*smallest)->Capacity() > capacity)
            return;
        m_keptBytes -= (*smallest)->Capacity();
        m_kept.erase(smallest);
    }
    std::unique_ptr<CBuffer> kept(new CBuffer());
    kept->Attach(buffer);
    kept->Reset();
    m_keptBytes += capacity;
    m_kept.push_back(std::move(kept));
}

// The caller must hold m_lock, which is not recursive, and m_kept must not be empty because the
// result is dereferenced.
std::vector<std::unique_ptr<CBuffer>>::iterator CResponseBufferPool::SmallestLocked()
{
    return std::min_element(
        m_kept.begin(), m_kept.end(),
        [](const std::unique_ptr<CBuffer>& a, const std::unique_ptr<CBuffer>& b) {
            return a->Capacity() < b->Capacity();
        });
}

void CResponseBufferPool::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_kept.clear();
    m_keptBytes = 0;
}

uint32_t CResponseBufferPool::KeptCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<uint32_t>(m_kept.size());
}

uint64_t CResponseBufferPool::KeptBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keptBytes;
}

uint64_t CResponseBufferPool::TakenCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_taken;
}

CResponseBufferPool& SharedResponsePool()
{
    // Never destroyed: requests may end during the process's exit, after static objects.
    static CResponseBufferPool* const pool = new CResponseBufferPool(kSharedBounds);
    return *pool;
}

} // namespace NetEx
