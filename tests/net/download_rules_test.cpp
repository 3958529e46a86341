/*
 * Pins down which server answers a download accepts. An AnswerExpectation says what was asked,
 * CheckAnswerHead holds the status and the raw head against it, and CheckAnswerEnd then compares
 * the received size and the way the connection ended with that result. The other tests cover
 * failed requests, part sizes, time-outs, redirect targets and the encoding of request targets.
 * The tests open no connection: heads are strings, mostly built by Head.
 */
#include "net/download_rules.h"

#include <gtest/gtest.h>

#include "net/download_errors.h"
#include "net/url_components.h"

using namespace NetEx;

namespace {

// headers comes without its last line end, which is added here; a caller with several headers
// joins them with CR LF. No blank line follows them, unlike in the heads that some rows write out
// in full.
std::string Head(const std::string& status, const std::string& headers)
{
    // WinINet's raw form: lines ending in CR LF, then two counted zero bytes.
    return "HTTP/1.1 " + status + "\r\n" + headers + std::string("\r\n") + std::string(2, '\0');
}

} // namespace

TEST(DownloadRules, FailureClassification)
{
    // A result or error other than 0 is a failure even beside status 200. Otherwise the status
    // decides: 200 to 399 pass, 199 and 400 fail, and 0 passes too.
    struct Case {
        int result, error, status;
        bool failed;
    } cases[] = {{0, 0, 0, false},    {0, 0, 200, false}, {0, 0, 301, false}, {0, 0, 399, false},
                 {0, 0, 400, true},   {0, 0, 199, true},  {0, 0, 503, true},  {4, 0, 200, true},
                 {0, 12002, 0, true}, {0, 12057, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.failed, IsRequestFailure(c.result, c.error, c.status)) << c.status;
}

namespace {

// Both ends are inclusive, so Ranged(1000, 2000) asks for 1001 bytes. The limit of 1 << 20 is what
// the rows on the kind's limit run into.
AnswerExpectation Ranged(uint64_t begin, uint64_t end)
{
    AnswerExpectation asked;
    asked.ranged = true;
    asked.begin = begin;
    asked.end = end;
    asked.maxBody = 1u << 20;
    return asked;
}

} // namespace

TEST(DownloadRules, RangedAnswerHeads)
{
    // With an open end the file's own end is accepted: 1000-1999 of 2000 is a full answer of 1000
    // bytes, though the same head is refused when 2000 was the asked end.
    const uint64_t open = AnswerExpectation::kOpenEnd;
    // A 206 needs exactly one Content-Range with the asked begin and end, and a Content-Length, if
    // sent, that agrees with it. A 200 passes only for a range from 0 whose size equals
    // Content-Length: 0-1999 needs 2000. A 416 gets no error here, as its status already counts as
    // a failure in IsRequestFailure.
    struct Case {
        const char* name;
        AnswerExpectation asked;
        int status;
        std::string head;
        int error;
        // -1 leaves the length unchecked. The last row expects one beside an error: 0-2097152 is
        // 2097153 bytes, over the limit. The row before it, also too long, reports
        // kErrorAnswerNotAsked because its range is not the asked one, so that check comes first.
        int64_t length;
    } cases[] = {
        {"206 the asked range", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-2000/5000"), 0, 1001},
        {"206 to the file's last byte, asked", Ranged(1000, 1999), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-1999/2000"), 0, 1000},
        {"206 file ends one byte before the asked end", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-1999/2000"), kErrorAnswerNotAsked,
         -1},
        {"206 open end", Ranged(1000, open), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-1999/2000"), 0, 1000},
        {"206 ends early, file longer", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-1500/5000"), kErrorAnswerNotAsked,
         -1},
        {"206 file ends long before", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-1500/1501"), kErrorAnswerNotAsked,
         -1},
        {"206 one byte more than asked", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 1000-2001/5000"), kErrorAnswerNotAsked,
         -1},
        {"206 starting late", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 1001-2000/5000"), kErrorAnswerNotAsked,
         -1},
        {"206 elsewhere", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-1999/2000"), kErrorAnswerNotAsked, -1},
        {"206 without Content-Range", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Length: 5"), kErrorAnswerNotAsked, -1},
        {"206 garbage range", Ranged(1000, 2000), 206,
         Head("206 Partial Content", "Content-Range: bytes x-1/2"), kErrorAnswerNotAsked, -1},
        {"206 range past its total", Ranged(0, 10), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-10/10"), kErrorAnswerNotAsked, -1},
        {"206 length disagrees with range", Ranged(0, 9), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-9/10\r\nContent-Length: 11"),
         kErrorAnswerNotAsked, -1},
        {"206 two ranges", Ranged(0, 9), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-9/10\r\nContent-Range: bytes 0-9/10"),
         kErrorAnswerNotAsked, -1},
        {"206 gzip", Ranged(0, 9), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-9/10\r\nContent-Encoding: gzip"),
         kErrorEncodedPart, -1},
        {"206 identity coding", Ranged(0, 9), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-9/10\r\nContent-Encoding: identity"),
         0, 10},
        {"206 chunked, length from the range", Ranged(0, 9), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-9/10\r\nTransfer-Encoding: chunked"),
         0, 10},
        {"200 whole file from 0", Ranged(0, 1999), 200, Head("200 OK", "Content-Length: 2000"), 0,
         2000},
        {"200 whole file one byte longer", Ranged(0, 1999), 200,
         Head("200 OK", "Content-Length: 2001"), kErrorAnswerNotAsked, -1},
        {"200 whole file one byte shorter", Ranged(0, 1999), 200,
         Head("200 OK", "Content-Length: 1999"), kErrorAnswerNotAsked, -1},
        {"200 longer than asked", Ranged(0, 2000), 200, Head("200 OK", "Content-Length: 5000"),
         kErrorAnswerNotAsked, -1},
        {"200 shorter than asked (Content-Length 10)", Ranged(0, 2000), 200,
         Head("200 OK", "Content-Length: 10"), kErrorAnswerNotAsked, -1},
        {"200 to a range from 1000", Ranged(1000, 2000), 200,
         Head("200 OK", "Content-Length: 2000"), kErrorAnswerNotAsked, -1},
        {"200 without length", Ranged(0, 2000), 200, Head("200 OK", "Server: x"),
         kErrorAnswerNotAsked, -1},
        {"200 chunked", Ranged(0, 2000), 200,
         Head("200 OK", "Transfer-Encoding: chunked\r\nContent-Length: 2000"), kErrorAnswerNotAsked,
         -1},
        {"204", Ranged(0, 2000), 204, Head("204 No Content", ""), kErrorAnswerNotAsked, -1},
        {"no head at all", Ranged(0, 2000), 200, "", kErrorAnswerNotAsked, -1},
        {"416 is a failure of its own", Ranged(1000, 2000), 416,
         Head("416 Range Not Satisfiable", "Content-Length: 0"), 0, 0},
        {"over the kind's limit", Ranged(0, 4u << 20), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-2097151/9999999"),
         kErrorAnswerNotAsked, -1},
        {"over the kind's limit, asked", Ranged(0, 2u << 20), 206,
         Head("206 Partial Content", "Content-Range: bytes 0-2097152/9999999"), kErrorBodyOverLimit,
         2097153},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gives the status twice, as a number and inside the head text, because the
        // function takes them separately; keep both in step when adding a row.
        const AnswerHead head = CheckAnswerHead(c.asked, c.status, c.head);
        EXPECT_EQ(c.error, head.error);
        if (c.length >= 0) {
            EXPECT_EQ(c.length, head.bodyLength);
        }
    }
}

TEST(DownloadRules, PlainAnswerHeadsAndEnds)
{
    AnswerExpectation plain;
    // A small limit, so that an announced length of 101 is already refused at the head, before any
    // body is counted.
    plain.maxBody = 100;
    // With a Content-Length the size decides: of 50 announced bytes, 49 are cut and 51 too long,
    // while a close after exactly 50 is fine. Without one, closed decides: a chunked body must end
    // on its own, so a close means it was cut, but a body with neither length nor chunks ends by
    // the close. A gzip body without length counts as cut unless the head announced the close.
    struct Case {
        const char* name;
        std::string head;
        uint64_t size;
        bool closed;
        int headError;
        int endError;
    } cases[] = {
        {"complete", Head("200 OK", "Content-Length: 50"), 50, false, 0, 0},
        {"complete, closed after (Connection: close)",
         Head("200 OK", "Content-Length: 50\r\nConnection: close"), 50, true, 0, 0},
        {"cut", Head("200 OK", "Content-Length: 50"), 49, true, 0, kErrorBodyCut},
        {"longer than announced", Head("200 OK", "Content-Length: 50"), 51, false, 0,
         kErrorBodyTooLong},
        {"announced over the limit", Head("200 OK", "Content-Length: 101"), 0, false,
         kErrorBodyOverLimit, 0},
        {"chunked, ended on a kept connection", Head("200 OK", "Transfer-Encoding: chunked"), 70,
         false, 0, 0},
        {"chunked, connection broke off", Head("200 OK", "Transfer-Encoding: chunked"), 70, true, 0,
         kErrorBodyCut},
        {"gzip, connection broke off",
         Head("200 OK", "Content-Encoding: gzip\r\nContent-Length: 9"), 5, true, 0, kErrorBodyCut},
        {"gzip, coded body as announced",
         Head("200 OK", "Content-Encoding: gzip\r\nContent-Length: 9"), 9, false, 0, 0},
        {"gzip without its length (the decoder dropped it), connection broke off",
         Head("200 OK", "Content-Encoding: gzip"), 70, true, 0, kErrorBodyCut},
        {"gzip, closed as announced", Head("200 OK", "Content-Encoding: gzip\r\nConnection: close"),
         70, true, 0, 0},
        {"close-delimited HTTP/1.0 body", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", 70, true, 0, 0},
        {"close-delimited HTTP/1.1 body", Head("200 OK", "Server: x"), 70, true, 0, 0},
        {"HTTP/1.0 with length, closed", "HTTP/1.0 200 OK\r\nContent-Length: 70\r\n\r\n", 70, true,
         0, 0},
        {"404 body", Head("404 Not Found", "Content-Length: 5"), 5, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerHead head = CheckAnswerHead(plain, 200, c.head);
        EXPECT_EQ(c.headError, head.error);
        // The end is judged only after an accepted head, so endError has no meaning in a row that
        // expects a headError.
        if (head.error == 0) {
            EXPECT_EQ(c.endError, CheckAnswerEnd(head, c.size, c.closed));
        }
    }
    // The answer to a HEAD request announces the length of a body that is not sent, so 0 received
    // bytes against Content-Length 9 must not count as cut.
    AnswerExpectation probe;
    probe.headRequest = true;
    EXPECT_EQ(0, CheckAnswerEnd(CheckAnswerHead(probe, 200, Head("200 OK", "Content-Length: 9")), 0,
                                false));
}

TEST(DownloadRules, FilePartsAndTimeOuts)
{
    // A size of 0 does not mean an empty part: it gives the largest one, as a size far over the
    // maximum does.
    EXPECT_EQ(1000u, FilePartLength(1000));
    EXPECT_EQ(kMaxFilePartBytes, FilePartLength(0));
    EXPECT_EQ(kMaxFilePartBytes, FilePartLength(0xFFFFFFFFu));
    EXPECT_TRUE(IsTimeoutError(12002));
    // The downloader's own deadline and speed errors count as time-outs just like 12002; a cut
    // body does not.
    EXPECT_TRUE(IsTimeoutError(kErrorDeadlinePassed));
    EXPECT_TRUE(IsTimeoutError(kErrorTooSlow));
    EXPECT_FALSE(IsTimeoutError(kErrorBodyCut));
    EXPECT_FALSE(IsTimeoutError(12029));
}

TEST(DownloadRules, RedirectTargets)
{
    // A colon makes a scheme only if no slash or question mark comes before it: "x/y:z" and
    // "?a=b:c" are relative and so allowed. The scheme comes back in lower case, and of the named
    // ones listed just http and https pass.
    struct Case {
        const char* location;
        const char* scheme;
        bool allowed;
    } cases[] = {
        {"http://h/x", "http", true},
        {"HTTPS://h/x", "https", true},
        {"file:///x", "file", false},
        {"ftp://h/x", "ftp", false},
        {"javascript:x", "javascript", false},
        {"/x", "", true},
        {"x/y:z", "", true},
        {"?a=b:c", "", true},
        {"//h/x", "", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(c.scheme, SchemeOfReference(c.location));
        EXPECT_EQ(c.allowed, IsRedirectSchemeAllowed(c.location));
    }
    // The user part reaches to the last "@" before the path, so "a@b@h" leaves the host h. An "@"
    // in the path or query belongs to the address and stays.
    EXPECT_EQ("http://h:81/x?a@b", WithoutUserInfo("http://user:pw@h:81/x?a@b"));
    EXPECT_EQ("https://h/x", WithoutUserInfo("https://a@b@h/x"));
    EXPECT_EQ("http://h/x@y", WithoutUserInfo("http://h/x@y"));
    EXPECT_EQ("/x", WithoutUserInfo("/x"));
}

TEST(DownloadRules, ContentLengthOfHead)
{
    // The header name is matched whatever its case. 0 stands for a missing length, for one too
    // large for 32 bits such as 99999999999, and for text that is no head, so a caller cannot tell
    // these from an empty body.
    EXPECT_EQ(1234, ContentLengthOfHead(Head("200 OK", "Server: x\r\ncontent-length: 1234")));
    EXPECT_EQ(0, ContentLengthOfHead(Head("200 OK", "Server: x")));
    EXPECT_EQ(0, ContentLengthOfHead(Head("200 OK", "Content-Length: 99999999999")));
    EXPECT_EQ(0, ContentLengthOfHead("not a head"));
    EXPECT_EQ(7, ContentLengthOfHead("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n"));
}

TEST(DownloadRules, RedirectDowngradeIsRefused)
{
    // Coming from 4, both an http target and "srv/x", which names no scheme, are downgrades, while
    // "/relative" is not. Coming from 3, neither http nor https is one.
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
    // Letters, digits and "-", ".", "_", "~" stay as they are; the other characters here become %
    // and two upper-case hex digits for each byte, so the two bytes of a UTF-8 "é" give two
    // escapes.
    EXPECT_EQ("1.2.3-beta_4~", PercentEncodeQueryValue("1.2.3-beta_4~"));
    EXPECT_EQ("a%26b%3Dc%23d%3Fe%20f%0D%0A", PercentEncodeQueryValue("a&b=c#d?e f\r\n"));
    EXPECT_EQ("%C3%A9", PercentEncodeQueryValue("\xC3\xA9"));
    // Here "?", "&" and "=" keep their meaning as separators. The CR LF must be encoded, since a
    // raw one would end the request line and start a header.
    EXPECT_EQ("/packs/my%20pack%0D%0A.pak?v=1&x",
              EncodeRequestTarget("/packs/my pack\r\n.pak?v=1&x"));
    // Complete escapes such as %20 and %41 are kept and not encoded again; "%zz" is none, so its
    // percent sign becomes %25.
    EXPECT_EQ("/a%20b/%25zz/%41", EncodeRequestTarget("/a%20b/%zz/%41"));
    EXPECT_EQ("/%22%3C%3E%5C%5E%60%7B%7C%7D%7F", EncodeRequestTarget("/\"<>\\^`{|}\x7F"));
    // A path from outside keeps "?&#=" as characters of the name, and always starts with "/".
    EXPECT_EQ("/packs/a%3Fb%26c%23d%3De.pak", EncodeRequestPath("/packs/a?b&c#d=e.pak"));
    // The missing slash in front is added, as a request path has to begin with one.
    EXPECT_EQ("/files/update.rxml", EncodeRequestPath("files/update.rxml"));
    // A percent sign without hex digits behind it is part of the name and is encoded as %25.
    EXPECT_EQ("/my%20pack%25.pak", EncodeRequestPath("my pack%.pak"));
    // A path from outside keeps "?&#=" as characters of the name, and always starts with "/".
    EXPECT_EQ("/packs/a%3Fb%26c%23d%3De.pak", EncodeRequestPath("/packs/a?b&c#d=e.pak"));
    EXPECT_EQ("/files/update.rxml", EncodeRequestPath("files/update.rxml"));
    EXPECT_EQ("/my%20pack%25.pak", EncodeRequestPath("my pack%.pak"));
}
