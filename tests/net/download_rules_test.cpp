#include "net/download_rules.h"

#include <gtest/gtest.h>

#include "net/url_components.h"

using namespace NetEx;

namespace {

std::string Head(const std::string& status, const std::string& headers)
{
    // WinINet's raw form: lines ending in CR LF, then two counted zero bytes.
    return "HTTP/1.1 " + status + "\r\n" + headers + std::string("\r\n") + std::string(2, '\0');
}

} // namespace

TEST(DownloadRules, FailureClassification)
{
    struct Case {
        int result, error, status;
        bool failed;
    } cases[] = {{0, 0, 0, false},    {0, 0, 200, false}, {0, 0, 301, false}, {0, 0, 399, false},
                 {0, 0, 400, true},   {0, 0, 199, true},  {0, 0, 503, true},  {4, 0, 200, true},
                 {0, 12002, 0, true}, {0, 12057, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.failed, IsRequestFailure(c.result, c.error, c.status)) << c.status;
}

TEST(DownloadRules, RangeAnswers)
{
    struct Case {
        const char* name;
        uint32_t begin;
        int status;
        std::string head;
        RangeAnswer answer;
    } cases[] = {
        {"206 at begin", 1000, 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-1999/2000"), eRangeAnswer_Part},
        {"206 elsewhere", 1000, 206,
         Head("206 Partial Content", "Content-Range: bytes 0-1999/2000"), eRangeAnswer_Wrong},
        {"206 no range", 1000, 206, Head("206 Partial Content", "Content-Length: 5"),
         eRangeAnswer_Wrong},
        {"206 garbage", 1000, 206, Head("206 Partial Content", "Content-Range: bytes x-1/2"),
         eRangeAnswer_Wrong},
        {"200 whole", 1000, 200, Head("200 OK", "Content-Length: 2000"), eRangeAnswer_WholeFile},
        {"200 from 0", 0, 200, Head("200 OK", "Content-Length: 2000"), eRangeAnswer_Part},
        {"206 from 0", 0, 206, Head("206 Partial Content", "content-range: bytes 0-9/10"),
         eRangeAnswer_Part},
        {"416", 1000, 416, Head("416 Range Not Satisfiable", ""), eRangeAnswer_Wrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, CheckRangeAnswer(c.begin, c.status, c.head));
    }
}

TEST(DownloadRules, ContentLengthOfHead)
{
    EXPECT_EQ(1234, ContentLengthOfHead(Head("200 OK", "Server: x\r\ncontent-length: 1234")));
    EXPECT_EQ(0, ContentLengthOfHead(Head("200 OK", "Server: x")));
    EXPECT_EQ(0, ContentLengthOfHead(Head("200 OK", "Content-Length: 99999999999")));
    EXPECT_EQ(0, ContentLengthOfHead("not a head"));
    EXPECT_EQ(7, ContentLengthOfHead("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n"));
}

TEST(DownloadRules, RedirectDowngradeIsRefused)
{
    struct Case {
        int current;
        const char* location;
        bool downgrade;
    } cases[] = {
        {4, "http://srv/x", true}, {4, "srv/x", true},         {4, "https://other/x", false},
        {4, "/relative", false},   {3, "http://srv/x", false}, {3, "https://srv/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(c.downgrade, IsRedirectDowngrade(c.current, CUrlComponents(c.location)));
    }
}

TEST(DownloadRules, OutsideValuesAreEncoded)
{
    EXPECT_EQ("1.2.3-beta_4~", PercentEncodeQueryValue("1.2.3-beta_4~"));
    EXPECT_EQ("a%26b%3Dc%23d%3Fe%20f%0D%0A", PercentEncodeQueryValue("a&b=c#d?e f\r\n"));
    EXPECT_EQ("%C3%A9", PercentEncodeQueryValue("\xC3\xA9"));
    EXPECT_EQ("/packs/my%20pack%0D%0A.pak?v=1&x",
              EncodeRequestTarget("/packs/my pack\r\n.pak?v=1&x"));
    EXPECT_EQ("/a%20b/%25zz/%41", EncodeRequestTarget("/a%20b/%zz/%41"));
    EXPECT_EQ("/%22%3C%3E%5C%5E%60%7B%7C%7D%7F", EncodeRequestTarget("/\"<>\\^`{|}\x7F"));
}

TEST(DownloadRules, TruncatedBodies)
{
    struct Case {
        const char* name;
        std::string head;
        uint64_t size;
        bool truncated;
    } cases[] = {
        {"206 complete",
         Head("206 Partial Content", "Content-Range: bytes 10-19/100\r\nContent-Length: 10"), 10,
         false},
        {"206 cut",
         Head("206 Partial Content", "Content-Range: bytes 10-19/100\r\nContent-Length: 10"), 9,
         true},
        {"200 cut", Head("200 OK", "Content-Length: 5000"), 4999, true},
        {"200 complete", Head("200 OK", "Content-Length: 5000"), 5000, false},
        {"no length", Head("200 OK", "Server: x"), 0, false},
        {"gzip", Head("200 OK", "Content-Encoding: gzip\r\nContent-Length: 50"), 10, false},
        {"no head", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.truncated, IsBodyTruncated(c.head, c.size));
    }
}
