/*
 * Tests the connection log in plain mode, and the parts of the ciphered one that need no
 * deciphering. Free functions build the zone name, the offset and the time stamp, and the stamp
 * ends up in title lines, so those are tested first. The file tests then write in a temporary
 * folder, close the log and compare the whole file. Time comes from a replaceable clock, and the
 * expected local times are computed on the same machine, so the results don't depend on its time
 * zone.
 */
#include "foundation/connection_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "tests/foundation/log_test_files.h"

namespace {

// Milliseconds since 1970. It is a global because the log takes its clock as a plain function,
// which can't carry a value of its own.
int64_t g_now = 0;
int64_t FakeClock()
{
    return g_now;
}

std::string LocalText(int64_t ms)
{
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &t);
#else
    localtime_r(&t, &parts);
#endif
    char text[64];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &parts);
    return text;
}

const std::string kKey = "0123456789abcdef";
const uint8_t* KeyBytes()
{
    return reinterpret_cast<const uint8_t*>(kKey.data());
}

} // namespace

TEST(LogTimestampTest, ZoneNames)
{
    // The input is in seconds and its sign is turned around: -10800 is three hours and gives
    // GMT+3, while 19800 is five and a half and gives GMT-5:30. Minutes appear only when they are
    // not zero.
    EXPECT_EQ(FormatLogZoneName(0), "");
    EXPECT_EQ(FormatLogZoneName(-10800), "GMT+3");
    EXPECT_EQ(FormatLogZoneName(19800), "GMT-5:30");
    EXPECT_EQ(FormatLogZoneName(3600), "GMT-1");
    EXPECT_EQ(FormatLogZoneName(-20700), "GMT+5:45");
    // The smallest value has no positive counterpart in 32 bits, so only the sign of the result is
    // checked.
    EXPECT_EQ(FormatLogZoneName(INT32_MIN).substr(0, 4), "GMT+");
}

TEST(LogTimestampTest, Offsets)
{
    // Milliseconds, again with the sign turned around. Less than a second counts as none, and
    // parts that are zero are left out. 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit.
    // A year counts 360 days and a month 30, and "m" stands for months as well as minutes.
    struct Case {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, ""},
        {500, "[+0]L S"},
        {-500, "[+0]L S"},
        {999, "[+0]L S"},
        {1000, "[-1 s]L S"},
        {3600000, "[-1 h]L S"},
        {-90061000, "[+1 d 1 h 1 m 1 s]L S"},
        {(360LL * 86400 + 30 * 86400 + 60) * 1000, "[-1 y 1 m 1 m]L S"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLogOffset(c.ms), c.text) << c.ms;
    EXPECT_FALSE(FormatLogOffset(INT64_MIN).empty());
}

TEST(LogTimestampTest, TextAndOncePerSecondRefresh)
{
    const int64_t now = 1797500000000LL; // a December 2026 moment
    LogTimestamp stamp;
    stamp.zoneName = "GMT+3";
    UpdateLogTimestamp(stamp, now);
    EXPECT_EQ(stamp.text, " [GMT+3 " + LocalText(now) + "]");

    stamp.offset = -90061000;
    // The new offset doesn't show yet, because less than a second has passed since the last
    // refresh. At 1000 ms the text is built again, with the offset added to the time shown.
    UpdateLogTimestamp(stamp, now + 999); // cached
    EXPECT_EQ(stamp.text, " [GMT+3 " + LocalText(now) + "]");
    UpdateLogTimestamp(stamp, now + 1000);
    EXPECT_EQ(stamp.text, " [+1 d 1 h 1 m 1 s]L S[GMT+3 " + LocalText(now + 1000 - 90061000) + "]");
    std::string before = stamp.text;
    UpdateLogTimestamp(stamp, now - 5000); // the clock went back: refreshed
    EXPECT_NE(stamp.text, before);

    // The zone name alone is longer than the limit, so the text is cut to 63 characters. Setting
    // lastRefresh to zero makes the stamp due again.
    stamp.zoneName = std::string(80, 'Z');
    stamp.lastRefresh = 0;
    UpdateLogTimestamp(stamp, now);
    EXPECT_EQ(stamp.text.size(), 63u);
}

class ConnectionLogTest : public LogTempFolder {
protected:
    std::string LogPath() const { return Path("conn.log").string(); }
    std::string Contents() const { return ReadAll(Path("conn.log")); }
};

TEST_F(ConnectionLogTest, PlainWritesAndMaxBlock)
{
    CLog log;
    // Before a file is open these calls report failure, and the size is zero.
    EXPECT_FALSE(log.WriteTitle("x", 0));
    EXPECT_FALSE(log.WriteInt(1));
    EXPECT_FALSE(log.EndEntry());
    EXPECT_FALSE(log.Close());
    EXPECT_EQ(log.GetFileSize(), 0u);
    ASSERT_TRUE(log.OpenA(LogPath().c_str()));
    // A log that is open refuses a second open.
    EXPECT_FALSE(log.OpenA(LogPath().c_str()));
    log.SetMaxBlock(10);
    log.Write("0123456789abcdefghijklmnopqrst", 30);
    log.Write("short", 5);
    EXPECT_TRUE(log.WriteInt(-42));
    EXPECT_TRUE(log.EndEntry());
    // In order: the cut text, the marker, "short", the number with its line end, and the empty
    // line from EndEntry.
    EXPECT_EQ(log.GetFileSize(), 10u + 25 + 5 + 5 + 2);
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(Contents(), "0123456789 ...block is too large...short-42\r\n\r\n");

    CLog again; // appends
    ASSERT_TRUE(again.OpenA(LogPath().c_str()));
    again.Write("+", 1);
    again.Close();
    EXPECT_EQ(Contents().back(), '+');
}

TEST_F(ConnectionLogTest, TitleLinePadding)
{
    g_now = 1797500000000LL;
    CLog log;
    log.SetClock(FakeClock);
    log.SetTimeZone(0, -10800);
    ASSERT_TRUE(log.OpenA(LogPath().c_str()));
    std::string stamp = " [GMT+3 " + LocalText(g_now) + "]";
    // 8 characters up to the date, 19 for date and time, and the closing bracket. The padding
    // below is computed from this width.
    ASSERT_EQ(stamp.size(), 28u);

    std::string title10 = "Title text";
    std::string title70(70, 'T');
    // A length of zero means that the title ends at its terminator.
    EXPECT_TRUE(log.WriteTitle(title10.c_str(), 0));
    EXPECT_TRUE(log.WriteTitle(title70.c_str(), 70));
    EXPECT_TRUE(log.WriteTitle(nullptr, 0));
    log.Close();

    std::string padding = " " + std::string(90, '=');
    // The first title leaves 90 - 28 - 10 = 52 characters, a blank and 51 signs. The second would
    // need 98 without padding, so it gets the minimum of three and the line grows longer. Without
    // a title the signs fill all 62 places, with no blank in front.
    std::string expected = title10 + padding.substr(0, 90 - 28 - 10) + stamp + "\r\n" + title70 +
                           padding.substr(0, 3) + stamp + "\r\n" + std::string(90 - 28, '=') +
                           stamp + "\r\n";
    EXPECT_EQ(Contents(), expected);
    EXPECT_EQ(expected.find("\r\n"), 90u); // a title line is 90 characters when it fits
}

TEST_F(ConnectionLogTest, FolderCreatedOneLevel)
{
    // The folder "logs" doesn't exist yet; opening the log creates it.
    std::string path = Path("logs").string() + "/net.log";
    CLog log;
    ASSERT_TRUE(log.OpenA(path.c_str()));
    log.Close();
    EXPECT_TRUE(std::filesystem::exists(Path("logs") / "net.log"));

    std::u16string wide = (Path("wide") / "net.log").u16string();
    CLog wideLog;
    ASSERT_TRUE(wideLog.OpenW(wide.c_str()));
    EXPECT_FALSE(wideLog.Rotate()); // only narrow-path logs rotate
    wideLog.Write("w", 1);
    wideLog.Close();
    EXPECT_EQ(ReadAll(Path("wide") / "net.log"), "w");
}

TEST_F(ConnectionLogTest, RotateNumbersOldFiles)
{
    CLog log;
    EXPECT_FALSE(log.Rotate());
    ASSERT_TRUE(log.OpenA(LogPath().c_str()));
    EXPECT_TRUE(log.Rotate()); // empty: nothing happens
    EXPECT_FALSE(std::filesystem::exists(Path("conn.log.000")));
    log.Write("first", 5);
    // The file moves to the first free number and the log goes on under its own name, so the next
    // write needs no new open. Lower numbers are therefore older.
    EXPECT_TRUE(log.Rotate());
    log.Write("second", 6);
    EXPECT_TRUE(log.Rotate());
    log.Write("third", 5);
    log.Close();
    EXPECT_EQ(ReadAll(Path("conn.log.000")), "first");
    EXPECT_EQ(ReadAll(Path("conn.log.001")), "second");
    EXPECT_EQ(Contents(), "third");
}

TEST_F(ConnectionLogTest, RotateWhenAllNamesAreTakenKeepsAppending)
{
    // Takes the numbers 000 to 099. With none left, Rotate still reports success and the text
    // stays in the same file.
    for (int n = 0; n < 100; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "conn.log.%03d", n);
        WriteAll(Path(name), "");
    }
    CLog log;
    ASSERT_TRUE(log.OpenA(LogPath().c_str()));
    log.Write("a", 1);
    EXPECT_TRUE(log.Rotate());
    log.Write("b", 1);
    log.Close();
    EXPECT_EQ(Contents(), "ab");
}

TEST_F(ConnectionLogTest, PlainFilesAndBadChainsAreRotated)
{
    // A file that doesn't start with the segment mark can't be continued as a chain, so it is
    // moved aside and a new one begun.
    WriteAll(Path("conn.log"), "plain text log");
    {
        CCypherLog log;
        ASSERT_TRUE(log.OpenCiphered(LogPath().c_str(), KeyBytes(), 16, 512));
    }
    EXPECT_EQ(ReadAll(Path("conn.log.000")), "plain text log");
    // The header claims 0x40 = 64 bytes in a file of 8. Number 000 is taken by now, so this file
    // becomes 001.
    WriteAll(Path("conn.log"), std::string("ZCL1\x40\0\0\0", 8)); // length past the end
    {
        CCypherLog log;
        ASSERT_TRUE(log.OpenCiphered(LogPath().c_str(), KeyBytes(), 16, 512));
    }
    EXPECT_EQ(ReadAll(Path("conn.log.001")).size(), 8u);
    EXPECT_EQ(Contents().substr(0, 4), "ZCL1");
}

TEST_F(ConnectionLogTest, PlainModeWithoutKey)
{
    CCypherLog plain;
    // Without a key the ciphered class writes plain text, and here the marker appears even at a
    // limit of 10.
    ASSERT_TRUE(plain.OpenCiphered(Path("plain.log").string().c_str(), nullptr, 0, 512));
    EXPECT_FALSE(plain.IsCiphered());
    plain.SetMaxBlock(10);
    plain.Write("0123456789abcdefghijklmnopqrst", 30);
    plain.Close();
    EXPECT_EQ(ReadAll(Path("plain.log")), "0123456789 ...block is too large...");
}
