#include "net/pico_http_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string HeaderValue(const CPicoHttpParser::Header* h)
{
    return h ? std::string(h->value, h->valueLength) : std::string("<none>");
}

} // namespace

TEST(PicoHttpParser, TableOfHeads)
{
    struct Case {
        const char* head;
        int result;
        int status;
        const char* contentLength;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n\r\n", 0, 200, "1234"},
        {"HTTP/1.1 200 OK\r\nContent: 5\r\n\r\n", 0, 200, "<none>"},
        {"HTTP/1.0 404 Not Found\nContent-Length: 0\nServer: x\n\n", 0, 404, "0"},
        {"HTTP/1.1 206 Partial Content\r\nCONTENT-LENGTH: 10\r\nContent-Length: 11\r\n\r\n", 0, 206,
         "10"},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\n\r\n", 0, 200, "<none>"},
        {"HTTP/2 200 OK\r\n\r\n", -1, 0, "<none>"},
        {"garbage\r\n\r\n", -1, 0, "<none>"},
        {"HTTP/1.1 20 OK\r\n\r\n", -1, 0, "<none>"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", -2, 0, "<none>"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n folded\r\n\r\n", 0, 200, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        CPicoHttpParser parser(32);
        const std::string head = c.head;
        EXPECT_EQ(c.result, parser.Parse(head.data(), head.size()));
        if (c.result == 0) {
            EXPECT_EQ(c.status, parser.GetStatus());
            EXPECT_EQ(static_cast<int>(head.size()), parser.GetHeadLength());
        }
        EXPECT_EQ(c.contentLength, HeaderValue(parser.FindContentLength()));
    }
}

TEST(PicoHttpParser, ResumesAfterAnIncompleteHead)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 77\r\nServer: nginx\r\n\r\nbody";
    CPicoHttpParser parser(32);
    EXPECT_EQ(-2, parser.Parse(head.data(), 20));
    EXPECT_EQ(-2, parser.Parse(head.data(), 40));
    EXPECT_EQ(0, parser.Parse(head.data(), head.size()));
    EXPECT_EQ(static_cast<int>(head.size() - 4), parser.GetHeadLength());
    EXPECT_EQ(1, parser.GetMinorVersion());
    EXPECT_EQ("OK", std::string(parser.GetReason(), parser.GetReasonLength()));
    EXPECT_EQ("77", HeaderValue(parser.FindContentLength()));
    EXPECT_EQ(2u, parser.GetHeaderCount());
}

TEST(PicoHttpParser, SlotsRunOut)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 40; ++i)
        head += "X-" + std::to_string(i) + ": v\r\n";
    head += "\r\n";
    CPicoHttpParser many(32);
    EXPECT_EQ(-1, many.Parse(head.data(), head.size()));
    CPicoHttpParser none(0);
    EXPECT_EQ(-3, none.Parse(head.data(), head.size()));
}

TEST(PicoHttpParser, ContentLengthValuesAreBounded)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"0", true, 0},
                 {"1234", true, 1234},
                 {"2147483647", true, 2147483647},
                 {"2147483648", false, 0},
                 {"99999999999999999999", false, 0},
                 {"", false, 0},
                 {"12a", false, 0},
                 {"-1", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = -5;
        EXPECT_EQ(c.ok, ReadContentLengthValue(c.text, std::string(c.text).size(), value));
        EXPECT_EQ(c.value, value);
    }
}
