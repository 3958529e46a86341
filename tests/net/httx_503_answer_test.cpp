#include "net/httx_503_answer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// 2030-01-02 03:04 UTC
const int64_t kEnd = 1893553440000LL;
const int64_t kBefore = kEnd - 3600 * 1000;

bool FixedFormatter(int64_t ms, std::string& out)
{
    out = "T" + std::to_string(ms);
    return true;
}

std::string Answer(const std::string& timeDiv, const std::string& langDiv)
{
    return "<html><body>" + timeDiv + langDiv + "</body></html>";
}

const char kTimeDiv[] = "<div id=\"time\"><span class=\"year\">2030</span><span "
                        "class=\"month\">1</span><span class=\"day\">2</span>"
                        "<span class=\"hour\">3</span><span class=\"minute\">4</span></div>";

const char kEnDiv[] = "<div id=\"en\"><p class=\"title\">Busy</p><p class=\"line1\">Servers\xC2\xA0"
                      "are busy.</p>"
                      "<p class=\"line2\">Back at <b class=\"time\">x</b>\xC2\xA0UTC<b "
                      "class=\"time\">y</b>.</p></div>";

} // namespace

TEST(BusyAnswer, TimeInTheFutureFillsLineTwo)
{
    std::string title, text;
    bool shown = false;
    ASSERT_TRUE(ParseHttx503AnswerWith(Answer(kTimeDiv, kEnDiv), "en", title, text, shown, kBefore,
                                       FixedFormatter));
    EXPECT_EQ("Busy", title);
    EXPECT_EQ("Servers are busy.\n\nBack at T" + std::to_string(kEnd) + " UTC.", text);
    EXPECT_TRUE(shown);
}

TEST(BusyAnswer, TimeInThePastOrMissingGivesLineOneOnly)
{
    for (const std::string& timeDiv : {std::string(kTimeDiv), std::string()}) {
        std::string title, text;
        bool shown = true;
        ASSERT_TRUE(ParseHttx503AnswerWith(Answer(timeDiv, kEnDiv), "en", title, text, shown,
                                           kEnd + 1, FixedFormatter));
        EXPECT_EQ("Servers\xC2\xA0"
                  "are busy.",
                  text);
        EXPECT_FALSE(shown);
    }
}

TEST(BusyAnswer, RefusedAnswers)
{
    struct Case {
        const char* name;
        std::string answer;
        const char* id;
    } cases[] = {
        {"empty", "", "en"},
        {"empty id", Answer(kTimeDiv, kEnDiv), ""},
        {"not xml", "Service Unavailable <html", "en"},
        {"other language", Answer(kTimeDiv, kEnDiv), "de"},
        {"id not first attribute",
         "<div class=\"x\" id=\"en\"><p class=\"title\">T</p><p class=\"line1\">L</p></div>", "en"},
        {"no line1", "<div id=\"en\"><p class=\"title\">T</p></div>", "en"},
        {"no title", "<div id=\"en\"><p class=\"line1\">L</p></div>", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string title = "keep", text = "keep";
        bool shown = false;
        EXPECT_FALSE(
            ParseHttx503AnswerWith(c.answer, c.id, title, text, shown, kBefore, FixedFormatter));
        EXPECT_EQ("keep", title);
    }
}

TEST(BusyAnswer, FormatterFailureAndOverlongTimeText)
{
    std::string title, text;
    bool shown = false;
    auto failing = [](int64_t, std::string&) { return false; };
    EXPECT_FALSE(ParseHttx503AnswerWith(Answer(kTimeDiv, kEnDiv), "en", title, text, shown, kBefore,
                                        failing));
    auto overlong = [](int64_t, std::string& out) {
        out.assign(512, 'x');
        return true;
    };
    EXPECT_FALSE(ParseHttx503AnswerWith(Answer(kTimeDiv, kEnDiv), "en", title, text, shown, kBefore,
                                        overlong));
}

TEST(BusyAnswer, InvalidTimePartsGiveNoEndTime)
{
    const std::string badTime = "<div id=\"time\"><i class=\"year\">2030</i><i "
                                "class=\"month\">2</i><i class=\"day\">30</i></div>";
    std::string title, text;
    bool shown = true;
    ASSERT_TRUE(ParseHttx503AnswerWith(Answer(badTime, kEnDiv), "en", title, text, shown, 0,
                                       FixedFormatter));
    EXPECT_FALSE(shown);
}

TEST(BusyAnswer, UtcTimeAgreesWithCalendarTimegm)
{
    // Values from python: calendar.timegm((y, m, d, h, mi, 0)) * 1000
    EXPECT_EQ(1893553440000LL, UtcMillisecondsOf(2030, 1, 2, 3, 4));
    EXPECT_EQ(951782400000LL, UtcMillisecondsOf(2000, 2, 29, 0, 0));
    EXPECT_EQ(0, UtcMillisecondsOf(1970, 1, 1, 0, 0));
    EXPECT_EQ(-1, UtcMillisecondsOf(2001, 2, 29, 0, 0));
    EXPECT_EQ(-1, UtcMillisecondsOf(2030, 13, 1, 0, 0));
    EXPECT_EQ(-1, UtcMillisecondsOf(2030, 1, 1, 24, 0));
}

#if defined(_WIN32) && defined(NET_HAS_BUSY_LOCAL_TIME)
// The busy answer with the system's local date and time formatting.
TEST(BusyAnswer, LocalTimeFromTheSystem)
{
    const std::string answer = Answer(
        "<div id=\"time\"><i class=\"year\">2031</i><i class=\"month\">5</i><i class=\"day\">6</i>"
        "<i class=\"hour\">7</i><i class=\"minute\">8</i></div>",
        "<div id=\"en\"><p class=\"title\">Busy</p><p class=\"line1\">Wait.</p>"
        "<p class=\"line2\">Back at <b class=\"time\"/>.</p></div>");
    // Expected text from the system's own conversion of the same moment.
    SYSTEMTIME utc = {2031, 5, 0, 6, 7, 8, 0, 0};
    FILETIME utcFile, localFile;
    SystemTimeToFileTime(&utc, &utcFile);
    FileTimeToLocalFileTime(&utcFile, &localFile);
    SYSTEMTIME local;
    FileTimeToSystemTime(&localFile, &local);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Wait.\n\nBack at %04u-%02u-%02u %02u:%02u.",
                  local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute);
    std::string title, text;
    bool shown = false;
    ASSERT_TRUE(
        ParseHttx503Answer(answer, "en", title, text, shown, 0x409, L"yyyy-MM-dd", L"HH:mm"));
    EXPECT_EQ(expected, text);
    EXPECT_TRUE(shown);
}
#endif
