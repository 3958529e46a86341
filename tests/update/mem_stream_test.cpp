#include "update/archive/simple_mem_read_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kText[] = "0123456789";

TEST(MemStream, KeepsAPrivateCopy)
{
    char source[] = "abcdef";
    CSimpleMemReadStream stream(source, 6);
    source[0] = 'X';
    char out[6];
    ASSERT_TRUE(stream.Read(out, 6));
    EXPECT_EQ(std::string(out, 6), "abcdef");
    EXPECT_EQ(stream.Tell(), 6);
}

struct SeekCase {
    int32_t start;
    int32_t offset;
    int origin;
    bool ok;
    int32_t position;
};

TEST(MemStream, SeekOriginsAreOneEndTwoStartOtherCurrent)
{
    const SeekCase cases[] = {
        {0, -3, ISimpleReadStream::kSeekFromEnd, true, 7},
        {0, 0, ISimpleReadStream::kSeekFromEnd, true, 10}, // the end itself
        {0, 1, ISimpleReadStream::kSeekFromEnd, false, 0},
        {5, 2, ISimpleReadStream::kSeekFromStart, true, 2},
        {5, 10, ISimpleReadStream::kSeekFromStart, true, 10},
        {5, 11, ISimpleReadStream::kSeekFromStart, false, 5}, // one byte beyond
        {5, -1, ISimpleReadStream::kSeekFromStart, false, 5},
        {4, 3, 0, true, 7},
        {4, -4, 0, true, 0},
        {4, -5, 0, false, 4},
        {4, 3, 7, true, 7}, // any other origin is the current position
        {4, 3, -1, true, 7},
    };
    for (const SeekCase& c : cases) {
        CSimpleMemReadStream stream(kText, 10);
        ASSERT_TRUE(stream.Seek(c.start, ISimpleReadStream::kSeekFromStart));
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.ok)
            << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(stream.Tell(), c.position) << c.start << " " << c.offset << " " << c.origin;
    }
}

TEST(MemStream, ShortReadZeroFillsAndThenTheEndRefuses)
{
    CSimpleMemReadStream stream(kText, 10);
    ASSERT_TRUE(stream.Seek(6, ISimpleReadStream::kSeekFromStart));
    char out[10];
    std::memset(out, 'Z', sizeof(out));
    ASSERT_TRUE(stream.Read(out, 10));
    EXPECT_EQ(std::string(out, 4), "6789");
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_FALSE(stream.Read(out, 1));
}

TEST(MemStream, RefusesNullBufferAndNonPositiveLengths)
{
    CSimpleMemReadStream stream(kText, 10);
    char out[4];
    EXPECT_FALSE(stream.Read(nullptr, 4));
    EXPECT_FALSE(stream.Read(out, 0));
    EXPECT_FALSE(stream.Read(out, -1));
    EXPECT_EQ(stream.Tell(), 0);
}

TEST(MemStream, CloseReleasesTheData)
{
    CSimpleMemReadStream stream(kText, 10);
    EXPECT_TRUE(stream.Close());
    char out[4];
    EXPECT_FALSE(stream.Read(out, 4));
}

TEST(MemStream, EmptyOrNullSourceGivesAnEmptyStream)
{
    CSimpleMemReadStream empty(kText, 0);
    CSimpleMemReadStream null(nullptr, 5);
    CSimpleMemReadStream negative(kText, -5);
    char out[1];
    for (CSimpleMemReadStream* s : {&empty, &null, &negative}) {
        EXPECT_EQ(s->Size(), 0);
        EXPECT_FALSE(s->Read(out, 1));
        EXPECT_TRUE(s->Seek(0, ISimpleReadStream::kSeekFromEnd));
        EXPECT_EQ(s->Tell(), 0);
    }
}

} // namespace
