#pragma once
// Storage of large response bodies kept from one request to the next. A fresh body of several
// megabytes costs a page fault for every 4 KiB the network writes into it; storage that held an
// earlier body has its pages in memory already.
//
// Ownership: the pool holds only storage whose last owner gave it back. A body handed on (its
// storage attached to another buffer) is never given back, so its bytes are never written again
// before their new owner has released them. Safe to call from several threads.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/buffer.h"

namespace NetEx {

struct ResponsePoolBounds {
    uint32_t maxKept = 0; // storages kept at once
    uint64_t maxKeptBytes = 0; // their capacities together
    uint32_t minCapacity = 0; // smaller storage is not worth keeping
};

class CResponseBufferPool {
public:
    explicit CResponseBufferPool(const ResponsePoolBounds& bounds);

    // Moves the smallest kept storage of at least `capacity` bytes into the empty buffer `out`
    // (size 0). False, and `out` untouched, when none fits or `out` holds storage already.
    bool Take(uint32_t capacity, CBuffer& out);
    // Keeps the buffer's storage (its bytes are dropped) when it is worth keeping; the buffer is
    // then left empty. Storage beyond the bounds stays with the buffer, or the smallest kept
    // storage is released to make room for a larger one.
    void Give(CBuffer& buffer);
    // Releases every kept storage.
    void Clear();

    uint32_t KeptCount() const;
    uint64_t KeptBytes() const;
    uint64_t TakenCount() const;

private:
    std::vector<std::unique_ptr<CBuffer>>::iterator SmallestLocked();

    ResponsePoolBounds m_bounds;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CBuffer>> m_kept;
    uint64_t m_keptBytes = 0;
    uint64_t m_taken = 0;
};

// The pool of the process's requests: large bodies of requests whose reads have ended.
CResponseBufferPool& SharedResponsePool();

} // namespace NetEx
