#include "foundation/log_redact.h"

#include <gtest/gtest.h>

TEST(LogRedactTest, UrlUserInfo)
{
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://user:secret@example.test/path?q=1", "https://<redacted>@example.test/path?q=1"},
        {"http://token@example.test", "http://<redacted>@example.test"},
        {"https://example.test/a@b", "https://example.test/a@b"},
        {"https://example.test/?mail=a@b", "https://example.test/?mail=a@b"},
        {"https://a@b:c@example.test:8443/", "https://<redacted>@example.test:8443/"},
        {"/relative/path@x", "/relative/path@x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedactUrlUserInfo(c.url), c.expected) << c.url;
}

TEST(LogRedactTest, UrlUserInfoInsideAText)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<URL>http://u:Secret@a.test/x</URL><URL>https://b.test/</URL>",
         "<URL>http://<redacted>@a.test/x</URL><URL>https://b.test/</URL>"},
        {"<URL>ftp://t@c.test</URL>\n<URL>http://v:w@d.test:80?q=@</URL>",
         "<URL>ftp://<redacted>@c.test</URL>\n<URL>http://<redacted>@d.test:80?q=@</URL>"},
        {"<A href=\"http://a:b@e.test\">mail@f.test</A>",
         "<A href=\"http://<redacted>@e.test\">mail@f.test</A>"},
        {"<URL>http://g.test/a@b</URL> x://", "<URL>http://g.test/a@b</URL> x://"},
        {"no address", "no address"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedactUrlUserInfoInText(c.text), c.expected) << c.text;
}

TEST(LogRedactTest, CookieText)
{
    EXPECT_EQ(RedactCookieText("sid=abc123; theme=dark"), "sid=<redacted>; theme=<redacted>");
    EXPECT_EQ(RedactCookieText("lonelyvalue"), "<redacted>");
    EXPECT_EQ(RedactCookieText(""), "");
}

TEST(LogRedactTest, HeaderBlockKeepsLayout)
{
    std::string headers = "HTTP/1.1 200 OK\r\n"
                          "Content-Type: text/xml\r\n"
                          "set-cookie: sid=abc; Path=/; HttpOnly\r\n"
                          "Authorization: Basic dXNlcjpwYXNz\r\n"
                          "Proxy-Authorization:Bearer xyz\r\n"
                          "Cookie: a=1; b=2\r\n"
                          "X-Other: Authorization: keep\r\n"
                          "\r\n";
    std::string expected = "HTTP/1.1 200 OK\r\n"
                           "Content-Type: text/xml\r\n"
                           "set-cookie: sid=<redacted>; Path=/; HttpOnly\r\n"
                           "Authorization: Basic <redacted>\r\n"
                           "Proxy-Authorization:Bearer <redacted>\r\n"
                           "Cookie: a=<redacted>; b=<redacted>\r\n"
                           "X-Other: Authorization: keep\r\n"
                           "\r\n";
    EXPECT_EQ(RedactHeaderBlock(headers), expected);
    EXPECT_EQ(RedactHeaderBlock("Authorization: token\nAccept: */*"),
              "Authorization: <redacted>\nAccept: */*");
    EXPECT_EQ(RedactHeaderBlock(""), "");
}
