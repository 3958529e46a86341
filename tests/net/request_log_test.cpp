#include "net/request_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/connection_log.h"

using namespace NetEx;

TEST(RequestLogNames, ContextNamesAndFileNames)
{
    EXPECT_EQ("Httx.CLogic thread", FormatContextName("CLogic thread", 0));
    EXPECT_EQ("Httx.Context7", FormatContextName("", 7));
    EXPECT_EQ("1234.Httx.CLogic thread.log", ContextLogFileName(1234, "Httx.CLogic thread"));
    EXPECT_EQ("9.Httx.a-b-c-d-e-f-g-h-i-j-k-l.log",
              ContextLogFileName(9, std::string("Httx.a:b/c\\d<e>f|g\"h*i?j\x1Fk\x01l")));
    EXPECT_EQ("Httx.--x-", SanitizeLogName("Httx.\xC3\xA9x\x7F"));
}

TEST(RequestLogNames, ErrorCategories)
{
    struct Case {
        uint32_t error;
        const char* category;
    } cases[] = {{9999, "Error"},
                 {10000, "Winsock error"},
                 {11999, "Winsock error"},
                 {12000, "WinInet error"},
                 {12174, "WinInet error"},
                 {12175, "Error"},
                 {5, "Error"},
                 {0xFFFFFFFFu, "Error"}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.category, NetErrorCategory(c.error)) << c.error;
    EXPECT_STREQ("HEAD", VerbText(3));
    EXPECT_EQ(nullptr, VerbText(4));
}

class RequestLogEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/request_log_XXXXXX";
#ifdef _WIN32
        path_ = std::string(std::tmpnam(nullptr)) + ".log";
        (void)name;
#else
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
#endif
        ASSERT_TRUE(log_.OpenA(path_.c_str()));
    }
    void TearDown() override
    {
        log_.Close();
        std::remove(path_.c_str());
    }
    std::string Contents()
    {
        log_.Close();
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    CLog log_;
    std::string path_;
};

TEST_F(RequestLogEntries, TitlesAndLabels)
{
    LogCreatingContext(log_, "https://user:secret@srv:8443/base", 0, "?k=1", 15000, 0x400000);
    LogSendingRequest(log_, "/base/f?x", 0, 5, "", "Range: bytes=0-\r\n", "", "", "");
    LogRequestProgress(log_, "/base/f?x", 5, 8192);
    LogRequestCompleted(log_, "/base/f?x", 5);
    LogRequestDataReceived(log_, "/base/f?x", 5, 206, "HTTP/1.1 206 Partial Content\r\n", "abc");
    LogRequestRedirected(log_, std::string("https://srv/next\0", 17), 5);
    LogCancelingRequest(log_, "/base/f?x", 5);
    LogModifyingContext(log_, "?k=2", 1000, 8192);
    LogNetErrorLines(log_, 12002, "The operation timed out\r\n");
    LogNetErrorLines(log_, -1, "");
    LogDestroyingContext(log_);
    const std::string text = Contents();
    for (const char* expected : {"Creating context",
                                 "Url:  https://<redacted>@srv:8443/base\r\n",
                                 "Id:   0\r\n",
                                 "Args: ?k=1\r\n",
                                 "T/o:  15000\r\n",
                                 "BGS:  4194304\r\n",
                                 "Sending request >>>",
                                 "Path: /base/f?x\r\n",
                                 "Type: GET\r\n",
                                 "Id:   5\r\n",
                                 "Header:\r\nRange: bytes=0-\r\n\r\n",
                                 "Request progress",
                                 "Size: 8192\r\n",
                                 "Request completed",
                                 "Request data received <<<",
                                 "Httx: 206\r\n",
                                 "Size: 3\r\nData:\r\nabc\r\n",
                                 "Request redirected",
                                 "Url:  https://srv/next\r\n",
                                 "Canceling request",
                                 "Modifying context",
                                 "WinInet error 12002:\r\nThe operation timed out\r\n",
                                 "Failed\r\n",
                                 "Destroying context"}) {
        EXPECT_NE(std::string::npos, text.find(expected)) << expected;
    }
    EXPECT_EQ(std::string::npos, text.find("secret"));
    EXPECT_EQ(std::string::npos, text.find('\0'));
}

TEST_F(RequestLogEntries, SecretsNeverReachTheLog)
{
    LogSendingRequest(log_, "/p", 1, 1, "sid=abc123; theme=dark",
                      "Authorization: Basic dXNlcjpwYXNz\r\nCookie: sid=abc123\r\nAccept: */*\r\n",
                      "user=me&password=hunter2", "password=[^&]*", "password=***");
    LogRequestDataReceived(
        log_, "/p", 1, 200,
        "HTTP/1.1 200 OK\r\nSet-Cookie: sid=zzz999; HttpOnly\r\nProxy-Authorization: x\r\n", "");
    const std::string text = Contents();
    for (const char* secret : {"abc123", "dXNlcjpwYXNz", "hunter2", "zzz999"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    EXPECT_NE(std::string::npos, text.find("Accept: */*"));
    EXPECT_NE(std::string::npos, text.find("password=***"));
    EXPECT_NE(std::string::npos, text.find("Type: POST"));
}

TEST_F(RequestLogEntries, AMaskThatCannotBeAppliedWritesNoBody)
{
    // Back references, look-arounds and endless searches are beyond the log's masks: the body
    // is left out rather than written unmasked.
    const std::string body = "user=me&password=hunter2&pin=" + std::string(5000, 'a') + "!";
    for (const char* pattern : {"(password)=\\1", "password=(?=h)\\w+", "(a|a)*$!", "[z-a]"})
        LogSendingRequest(log_, "/p", 1, 1, "", "", body, pattern, "***");
    LogSendingRequest(log_, "/q", 1, 2, "", "", body, "(password|pin)=\\w+", "$1=***");
    const std::string text = Contents();
    EXPECT_EQ(std::string::npos, text.find("hunter2"));
    EXPECT_EQ(text.find("Data:"), text.rfind("Data:"));
    EXPECT_NE(std::string::npos, text.find("Data:\r\nuser=me&password=***&pin=***!\r\n"));
}
