#include "net/response_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace NetEx;

namespace {

const ResponsePoolBounds kBounds = {3, 10000, 100};

// A buffer holding storage of `capacity` bytes and some bytes of a body. (A copy of a buffer
// has storage of its size only, so buffers are made in place.)
std::unique_ptr<CBuffer> Filled(uint32_t capacity)
{
    std::unique_ptr<CBuffer> buffer(new CBuffer);
    EXPECT_TRUE(buffer->Reserve(capacity));
    buffer->Append("body", 4);
    return buffer;
}

} // namespace

TEST(ResponseBufferPool, KeepsOnlyStorageWithinItsBounds)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> given; // capacities given in this order
        std::vector<uint32_t> kept; // capacities kept afterwards, any order
        std::vector<bool> stayed; // whether each given buffer still holds its storage
    };
    const Case cases[] = {
        {"small storage is not worth keeping", {99, 100}, {100}, {true, false}},
        {"storage over the byte bound stays", {10001, 10000}, {10000}, {true, false}},
        {"a fourth drops the smallest",
         {100, 300, 200, 400},
         {300, 200, 400},
         {false, false, false, false}},
        {"a fourth smaller than all stays",
         {300, 200, 400, 150},
         {300, 200, 400},
         {false, false, false, true}},
        {"bytes over the bound drop smaller ones",
         {4000, 3000, 5000},
         {5000, 4000},
         {false, false, false}},
        {"bytes over the bound keep larger ones", {6000, 5000}, {6000}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CResponseBufferPool pool(kBounds);
        std::vector<std::unique_ptr<CBuffer>> buffers;
        for (uint32_t capacity : c.given)
            buffers.push_back(Filled(capacity));
        for (const auto& buffer : buffers)
            pool.Give(*buffer);
        for (size_t i = 0; i < buffers.size(); ++i) {
            EXPECT_EQ(buffers[i]->Capacity() != 0, c.stayed[i]) << "given buffer " << i;
            if (c.stayed[i]) {
                EXPECT_EQ(std::memcmp(buffers[i]->Data(), "body", 4), 0) << "given buffer " << i;
            }
        }
        uint64_t bytes = 0;
        for (uint32_t capacity : c.kept)
            bytes += capacity;
        EXPECT_EQ(pool.KeptCount(), c.kept.size());
        EXPECT_EQ(pool.KeptBytes(), bytes);
        for (uint32_t capacity : c.kept) {
            CBuffer out;
            ASSERT_TRUE(pool.Take(capacity, out)) << capacity;
            EXPECT_EQ(out.Capacity(), capacity);
        }
        EXPECT_EQ(pool.KeptCount(), 0u);
        EXPECT_EQ(pool.KeptBytes(), 0u);
    }
}

TEST(ResponseBufferPool, TakeHandsOverTheSmallestFittingStorageEmpty)
{
    CResponseBufferPool pool(kBounds);
    const auto large = Filled(3000), small = Filled(1000), middle = Filled(2000);
    const uint8_t* middleStorage = middle->Data();
    pool.Give(*large);
    pool.Give(*small);
    pool.Give(*middle);
    struct Case {
        uint32_t wanted;
        bool found;
        uint32_t capacity;
    };
    const Case cases[] = {{3001, false, 0}, {1500, true, 2000}, {1500, true, 3000},
                          {1500, false, 0}, {1000, true, 1000}, {1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        CBuffer out;
        EXPECT_EQ(pool.Take(c.wanted, out), c.found);
        EXPECT_EQ(out.Capacity(), c.capacity);
        EXPECT_EQ(out.Size(), 0u) << "a kept body's bytes never count as the next body's";
        if (c.capacity == 2000) {
            EXPECT_EQ(out.Data(), middleStorage) << "the same storage, not a copy";
        }
    }
    EXPECT_EQ(pool.TakenCount(), 3u);
}

TEST(ResponseBufferPool, TakeNeverReplacesStorageTheBufferHolds)
{
    CResponseBufferPool pool(kBounds);
    const auto kept = Filled(1000);
    pool.Give(*kept);
    const auto busy = Filled(500);
    const uint8_t* storage = busy->Data();
    EXPECT_FALSE(pool.Take(100, *busy));
    EXPECT_EQ(busy->Data(), storage);
    EXPECT_EQ(busy->Size(), 4u);
    EXPECT_EQ(pool.KeptCount(), 1u);
    pool.Clear();
    EXPECT_EQ(pool.KeptCount(), 0u);
    EXPECT_EQ(pool.KeptBytes(), 0u);
}
