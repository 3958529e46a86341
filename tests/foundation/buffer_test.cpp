/*
 * Exercises the byte buffer through its public calls: growth, trimming, copying, hand-over of
 * storage, in-place writing, search and XOR. One helper builds a buffer from text and the other
 * turns the contents back into a string to compare. The tests share no state, so their order is
 * free. Capacities are compared as exact numbers, so a change of the growth policy fails here even
 * when the contents stay right.
 */
#include "foundation/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The terminator is not appended and growth is exact, so "ab" gives size 2, capacity 2 and no free
// space. Several tests below depend on starting from such a full buffer.
CBuffer Filled(const char* text)
{
    CBuffer b;
    b.Append(text, static_cast<uint32_t>(std::strlen(text)));
    return b;
}

std::string Text(const CBuffer& b)
{
    std::string s;
    b.ToString(s);
    return s;
}

} // namespace

TEST(BufferTest, ConstructionAndExactGrowth)
{
    CBuffer empty;
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Capacity(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);

    CBuffer sized(100);
    EXPECT_EQ(sized.Capacity(), 100u);
    EXPECT_EQ(sized.Size(), 0u);
    EXPECT_NE(sized.Data(), nullptr);

    CBuffer b;
    EXPECT_EQ(b.Append("abc", 3), 3u);
    EXPECT_EQ(b.Capacity(), 3u); // exact, no doubling
    EXPECT_EQ(b.Append("de", 2), 2u);
    EXPECT_EQ(b.Capacity(), 5u);
    EXPECT_EQ(Text(b), "abcde");
}

TEST(BufferTest, AppendOfItsOwnBytesSurvivesGrowth)
{
    CBuffer b = Filled("abc");
    // The buffer is full at 3 of 3 bytes, so this append must grow while its source lies in the
    // old block. Freeing that block before the copy would read released memory.
    EXPECT_EQ(b.Append(b.Data(), b.Size()), 3u);
    EXPECT_EQ(Text(b), "abcabc");
    EXPECT_EQ(b.Append(b.Data() + 4, 2), 2u);
    EXPECT_EQ(Text(b), "abcabcbc");
}

TEST(BufferTest, GranularityRoundsGrowthUp)
{
    CBuffer b;
    b.SetGranularity(16);
    b.Append("abc", 3);
    EXPECT_EQ(b.Capacity(), 16u);
    // 3 + 16 = 19 bytes, rounded up to a multiple of 16, gives 32.
    b.Append("0123456789abcdef", 16);
    EXPECT_EQ(b.Capacity(), 32u);
    EXPECT_EQ(b.Size(), 19u);
}

TEST(BufferTest, ReserveGrowsShrinksAndReleases)
{
    CBuffer b = Filled("hello world");
    EXPECT_TRUE(b.Reserve(50));
    EXPECT_EQ(b.Capacity(), 50u);
    EXPECT_EQ(Text(b), "hello world");

    EXPECT_TRUE(b.Reserve(5)); // cuts the data
    EXPECT_EQ(b.Size(), 5u);
    EXPECT_EQ(Text(b), "hello");

    EXPECT_TRUE(b.Reserve(0));
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
}

TEST(BufferTest, InPlaceWriteProtocol)
{
    CBuffer b = Filled("ab");
    EXPECT_EQ(b.WriteAddress(1), nullptr); // no free space, and it never grows
    EXPECT_FALSE(b.Commit(1));
    EXPECT_EQ(b.Size(), 2u);

    // The free space is counted from the size: 2 used and 10 asked for make a capacity of 12.
    ASSERT_TRUE(b.EnsureFree(10));
    EXPECT_EQ(b.Capacity(), 12u);
    EXPECT_EQ(b.FreeSpace(), 10u);
    EXPECT_EQ(b.WriteAddress(11), nullptr);
    // The address lies just behind the used bytes. What is written there joins the contents only
    // through Commit, which raises the size from 2 to 6.
    uint8_t* p = b.WriteAddress(10);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "cdef", 4);
    EXPECT_TRUE(b.Commit(4));
    EXPECT_FALSE(b.Commit(7)); // more than the 6 bytes still free
    EXPECT_EQ(Text(b), "abcdef");

    EXPECT_TRUE(b.EnsureFree(6)); // already free: no reallocation
    EXPECT_EQ(b.Capacity(), 12u);
}

TEST(BufferTest, GrowthBeyond32BitsFailsWithoutChange)
{
    CBuffer b = Filled("keep");
    // 4 + UINT32_MAX wraps to 3 in 32 bits, which would pass for a size that already fits the
    // capacity of 4.
    EXPECT_FALSE(b.EnsureFree(UINT32_MAX));
    EXPECT_FALSE(b.AppendZeros(UINT32_MAX - 1));
    // The length is far beyond the literal, so the refusal has to come before the source is read.
    EXPECT_EQ(b.Append("x", UINT32_MAX), 0u);
    EXPECT_EQ(Text(b), "keep");
    EXPECT_EQ(b.Capacity(), 4u);

    CBuffer g;
    g.SetGranularity(4096);
    EXPECT_FALSE(g.Reserve(UINT32_MAX - 10)); // rounding would wrap
    EXPECT_EQ(g.Capacity(), 0u);
}

// Both outcomes of the allocation are accepted, as they depend on the machine. What must hold is
// that no exception leaves Reserve and that a failure keeps the old contents and capacity.
TEST(BufferTest, HugeReserveIsAFalseResultNotAnException)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address sanitizer aborts on an oversized allocation by design";
#else
    CBuffer b = Filled("data");
    bool ok = true;
    EXPECT_NO_THROW(ok = b.Reserve(UINT32_MAX));
    if (ok) {
        EXPECT_EQ(b.Capacity(), UINT32_MAX); // the machine had the memory
    } else {
        EXPECT_EQ(Text(b), "data");
        EXPECT_EQ(b.Capacity(), 4u);
    }
#endif
}

TEST(BufferTest, CopyTakesSizeAsCapacity)
{
    CBuffer source(64);
    source.Append("abc", 3);
    CBuffer copy(source);
    EXPECT_EQ(Text(copy), "abc");
    EXPECT_EQ(copy.Capacity(), 3u);
    EXPECT_NE(copy.Data(), source.Data());

    CBuffer target = Filled("old contents");
    // The target held 12 bytes, yet ends with a capacity of 3: assignment takes neither its own
    // old capacity nor the 64 of the source.
    target = source;
    EXPECT_EQ(Text(target), "abc");
    EXPECT_EQ(target.Capacity(), 3u);

    CBuffer emptyCopy(CBuffer{});
    EXPECT_EQ(emptyCopy.Size(), 0u);
    EXPECT_EQ(emptyCopy.Data(), nullptr);
}

TEST(BufferTest, AttachMovesStorage)
{
    CBuffer source = Filled("moved");
    uint8_t* storage = source.Data();
    CBuffer target = Filled("previous");
    // The pointer itself changes hands, so the source must end up without storage, or two buffers
    // would own one block.
    target.Attach(source);
    EXPECT_EQ(target.Data(), storage);
    EXPECT_EQ(Text(target), "moved");
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(source.Size(), 0u);
    EXPECT_EQ(source.Capacity(), 0u);

    CBuffer empty;
    target.Attach(empty);
    EXPECT_EQ(target.Data(), nullptr);
    EXPECT_EQ(target.Size(), 0u);
    EXPECT_EQ(target.Capacity(), 0u);
}

TEST(BufferTest, LookupsAndAddresses)
{
    CBuffer empty;
    EXPECT_EQ(empty.FindByte(0), -1);
    EXPECT_EQ(empty.AddressAt(0), nullptr);

    CBuffer b = Filled("abcabc");
    EXPECT_EQ(b.FindByte('c'), 2);
    EXPECT_EQ(b.FindByte('z'), -1);
    ASSERT_NE(b.AddressAt(5), nullptr);
    EXPECT_EQ(*b.AddressAt(5), 'c');
    EXPECT_EQ(b.AddressAt(6), nullptr);

    uint8_t out[3] = {};
    b.CopyTo(out, 3);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);

    // Reset drops the contents but keeps the storage, unlike Reserve(0).
    b.Reset();
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Capacity(), 6u);
}

TEST(BufferTest, TerminatorsCountInTheSize)
{
    CBuffer b;
    uint8_t* data = b.AppendNul();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, b.Data());
    EXPECT_EQ(b.Size(), 1u);
    EXPECT_EQ(data[0], 0);

    CBuffer w = Filled("ab");
    ASSERT_NE(w.AppendWNul(), nullptr);
    EXPECT_EQ(w.Size(), 4u);
    EXPECT_EQ(w.Data()[2], 0);
    EXPECT_EQ(w.Data()[3], 0);

    CBuffer z = Filled("x");
    EXPECT_TRUE(z.AppendZeros(3));
    EXPECT_EQ(z.Size(), 4u);
    EXPECT_EQ(std::memcmp(z.Data(), "x\0\0\0", 4), 0);
}

TEST(BufferTest, StringViews)
{
    CBuffer b;
    std::u16string w = u"stale";
    b.ToWString(w);
    EXPECT_TRUE(w.empty());
    std::string s = "stale";
    b.ToString(s);
    EXPECT_TRUE(s.empty());

    // UTF-16 units with the low byte first: 0x3A, 0x04 is U+043A. Seven bytes make three units.
    const uint8_t bytes[] = {'h', 0, 'i', 0, 0x3A, 0x04, 'x'}; // odd trailing byte ignored
    b.Append(bytes, sizeof bytes);
    b.ToWString(w);
    EXPECT_EQ(w, std::u16string(u"hi\u043A"));
}

TEST(BufferTest, XorRangeContinuesTheKeyStream)
{
    const uint8_t key[] = {1, 2, 3};
    CBuffer b;
    const uint8_t zeros[7] = {};
    b.Append(zeros, 7);
    // The last argument is the key position to start from and the result is the position for the
    // next call. Over zero bytes the XOR leaves the key stream itself, so the two calls must join
    // without a seam.
    EXPECT_EQ(b.XorRange(0, 4, key, 3, 0), 1); // 4 bytes: positions 0,1,2,0 -> next 1
    EXPECT_EQ(b.XorRange(4, 3, key, 3, 1), 1);
    const uint8_t expected[] = {1, 2, 3, 1, 2, 3, 1};
    EXPECT_EQ(std::memcmp(b.Data(), expected, 7), 0);

    EXPECT_EQ(b.XorRange(7, 0, key, 3, 2), 2); // empty range at the end
    // Refused in turn: an offset behind the end, a range of 5 + 3 = 8 over 7 bytes, and a key
    // position equal to the key length. The final comparison shows that they changed nothing.
    EXPECT_EQ(b.XorRange(8, 0, key, 3, 0), -1);
    EXPECT_EQ(b.XorRange(5, 3, key, 3, 0), -1);
    EXPECT_EQ(b.XorRange(0, 1, key, 3, 3), -1);
    EXPECT_EQ(std::memcmp(b.Data(), expected, 7), 0);
}
