#include "foundation/log_writer.h"

#include <gtest/gtest.h>

#include "tests/foundation/log_test_files.h"

namespace {

LogLocalTime FixedTime()
{
    LogLocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    t.hour = 9;
    t.minute = 5;
    t.second = 4;
    return t;
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c);
    return out;
}

std::u16string Units(size_t n)
{
    std::u16string text;
    for (size_t i = 0; i < n; ++i)
        text += static_cast<char16_t>(u'a' + i % 26);
    return text;
}

// UTF-16LE bytes of an ASCII text.
std::string Utf16Bytes(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

} // namespace

TEST(LogBannerTest, FrameLines)
{
    struct Case {
        size_t length;
        size_t left; // "=" before the blank
        size_t right; // "=" after the closing blank
    } cases[] = {{0, 39, 39}, {16, 31, 31}, {74, 2, 2}, {75, 1, 2}, {1, 38, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string text = Units(c.length);
        std::string line = Narrow(FormatLogBanner(text));
        EXPECT_EQ(line.size(), 80u);
        EXPECT_EQ(line,
                  std::string(c.left, '=') + " " + Narrow(text) + " " + std::string(c.right, '='));
    }
    std::u16string text = Units(76);
    EXPECT_EQ(Narrow(FormatLogBanner(text)), "=== " + Narrow(text) + " ===");
    std::string empty = Narrow(FormatLogBanner(u""));
    EXPECT_EQ(empty[39], ' ');
    EXPECT_EQ(empty[40], ' ');
}

TEST(LogBannerTest, TimeFormat)
{
    EXPECT_EQ(Narrow(FormatLogTime(FixedTime())), "7/3/2026 -- 09:05:04");
}

class LogWriterTest : public LogTempFolder {
protected:
    std::u16string LogPath() const { return Path("launcher.log").u16string(); }
    std::string Contents() const { return ReadAll(Path("launcher.log")); }
};

TEST_F(LogWriterTest, NothingWorksWhileClosed)
{
    CLogImplW log;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Write(u"x", true));
    EXPECT_FALSE(log.WriteBanner(u"x", true));
    EXPECT_FALSE(log.WriteSeparator());
    EXPECT_FALSE(log.WriteTimestamp());
    EXPECT_FALSE(log.WriteTimestampBanner());
    EXPECT_FALSE(log.WriteNewLines(1));
    EXPECT_FALSE(log.WriteRaw(2, u"x"));
    EXPECT_FALSE(log.Clear());
    EXPECT_FALSE(log.Close());
    EXPECT_FALSE(log.Open(static_cast<const char16_t*>(nullptr)));
}

TEST_F(LogWriterTest, OpenEmptiesTheFileAndRefusesASecondOpen)
{
    WriteAll(Path("launcher.log"), "old text from the last run");
    WriteAll(Path("other.log"), "other");
    CLogImplW log;
    ASSERT_TRUE(log.Open(LogPath().c_str()));
    EXPECT_EQ(Contents(), "");
    EXPECT_FALSE(log.Open(Path("other.log").u16string().c_str()));
    EXPECT_TRUE(log.Write(u"first", false));
    EXPECT_EQ(ReadAll(Path("other.log")), "other");
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(Contents(), Utf16Bytes("first")); // no byte-order mark
}

TEST_F(LogWriterTest, Utf16LinesAndFrames)
{
    CLogImplW log;
    log.SetClock(FixedTime);
    ASSERT_TRUE(log.Open(LogPath().c_str()));
    EXPECT_TRUE(log.WriteTimestamp());
    EXPECT_TRUE(log.Write(u"started", true));
    EXPECT_TRUE(log.WriteSeparator());
    EXPECT_TRUE(log.WriteBanner(u"title", false));
    EXPECT_TRUE(log.WriteNewLines(2));
    EXPECT_TRUE(log.WriteTimestampBanner());
    log.Close();
    std::string expected = "7/3/2026 -- 09:05:04  :started\r\n" + std::string(80, '=') + "\r\n" +
                           Narrow(FormatLogBanner(u"title")) + "\r\n\r\n" +
                           Narrow(FormatLogBanner(u"7/3/2026 -- 09:05:04")) + "\r\n";
    EXPECT_EQ(Contents(), Utf16Bytes(expected));
}

TEST_F(LogWriterTest, Utf8ModeConvertsAndEndsLinesWithTwoBytes)
{
    CLogImplW log;
    ASSERT_TRUE(log.Open(LogPath().c_str()));
    log.SetUtf8(true);
    log.SetAutoFlush(false);
    EXPECT_TRUE(log.Write(u"caf\u00e9 \u043a\U0001F600", true));
    EXPECT_TRUE(log.WriteRaw(0, u"\xD800!")); // an unpaired surrogate becomes U+FFFD
    log.Close();
    EXPECT_EQ(Contents(), "caf\xC3\xA9 \xD0\xBA\xF0\x9F\x98\x80\r\n\xEF\xBF\xBD!");
}

TEST_F(LogWriterTest, MutedWritesNothingButChecksCounts)
{
    CLogImplW log;
    ASSERT_TRUE(log.Open(LogPath().c_str()));
    EXPECT_FALSE(log.SetMuted(false));
    EXPECT_TRUE(log.SetMuted(true));
    EXPECT_FALSE(log.SetMuted(true));
    EXPECT_TRUE(log.IsMuted());
    EXPECT_TRUE(log.Write(u"hidden", true));
    EXPECT_TRUE(log.WriteBanner(u"hidden", true));
    EXPECT_TRUE(log.WriteNewLines(3));
    EXPECT_FALSE(log.WriteNewLines(0));
    EXPECT_FALSE(log.WriteNewLines(11));
    EXPECT_FALSE(log.Write(static_cast<const char16_t*>(nullptr), true));
    EXPECT_EQ(Contents(), "");
    EXPECT_TRUE(log.SetMuted(false));
    EXPECT_TRUE(log.WriteNewLines(10));
    log.Close();
    EXPECT_EQ(Contents().size(), 40u);
}

TEST_F(LogWriterTest, ClearEmptiesAnOpenLog)
{
    CLogImplW log;
    ASSERT_TRUE(log.Open(LogPath().c_str()));
    log.Write(u"abc", true);
    EXPECT_TRUE(log.Clear());
    log.Write(u"d", false);
    log.Close();
    EXPECT_EQ(Contents(), Utf16Bytes("d"));
}

// The assistant's log lies in a user-writable folder and is truncated on open: a second name
// for another file must not let that truncation reach it.
TEST_F(LogWriterTest, RefusesAFileWithAnotherName)
{
    WriteAll(Path("precious.txt"), "keep me");
    std::error_code error;
    std::filesystem::create_hard_link(Path("precious.txt"), Path("launcher.log"), error);
    if (error)
        GTEST_SKIP() << "hard links not available here: " << error.message();
    CLogImplW log;
    EXPECT_FALSE(log.Open(LogPath().c_str()));
    EXPECT_EQ(ReadAll(Path("precious.txt")), "keep me");
}

TEST_F(LogWriterTest, RefusesASymbolicLink)
{
    WriteAll(Path("precious.txt"), "keep me");
    std::error_code error;
    std::filesystem::create_symlink(Path("precious.txt"), Path("launcher.log"), error);
    if (error)
        GTEST_SKIP() << "symbolic links not available here: " << error.message();
    CLogImplW log;
    EXPECT_FALSE(log.Open(LogPath().c_str()));
    EXPECT_EQ(ReadAll(Path("precious.txt")), "keep me");
}
