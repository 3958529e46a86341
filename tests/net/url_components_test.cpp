/*
 * Feeds literal URLs to CUrlComponents and compares its getters and rebuilt text with written-out
 * expectations. A typical test parses a text, may change it with SetArg or MergeBase, calls
 * Rebuild and then reads GetUrl, so splitting and joining are checked together. Several tests loop
 * over a table and put the input in the failure trace. Under Windows a last test runs the portable
 * URL functions beside the system-backed ones and wants equal results from both.
 */
#include "net/url_components.h"

#include <gtest/gtest.h>

#include <string>

using NetEx::CUrlComponents;

namespace {

// One row: the input, then what the getters return after Parse, then GetUrl after Rebuild. In
// these rows scheme is 3 for http and 4 for https; -1 marks a host without a scheme, and -2 a text
// that starts at the path.
struct ParseCase {
    const char* text;
    int scheme;
    const char* schemeText;
    const char* host;
    // Defaults are filled in: 80 for http and for a bare host, 443 for https, and 0 when there is
    // no host.
    unsigned port;
    const char* user;
    const char* password;
    const char* path;
    // Rebuilding normalizes: arguments come out sorted by name, the last duplicate wins (a=1&a=2
    // gives a=2), an empty value loses its equals sign, and one trailing slash of the path goes,
    // so /x// becomes /x/.
    const char* rebuilt;
};

const ParseCase kParseCases[] = {
    {"http://srv.example.com/files", 3, "http", "srv.example.com", 80, "", "", "/files",
     "http://srv.example.com/files"},
    {"srv.example.com/files", -1, "", "srv.example.com", 80, "", "", "/files",
     "srv.example.com/files"},
    {"/dir/file?b=2&a=1", -2, "", "", 0, "", "", "/dir/file", "/dir/file?a=1&b=2"},
    {"https://srv:8443/base/", 4, "https", "srv", 8443, "", "", "/base", "https://srv:8443/base"},
    {"https://u:p@srv/x//", 4, "https", "srv", 443, "u", "p", "/x/", "https://u:p@srv/x/"},
    {"http://srv", 3, "http", "srv", 80, "", "", "", "http://srv"},
    {"http://srv/?x=1#y", 3, "http", "srv", 80, "", "", "", "http://srv?x=1&y"},
    {"http://srv/p#frag", 3, "http", "srv", 80, "", "", "/p", "http://srv/p#frag"},
    {"http://srv/p?a=1&a=2", 3, "http", "srv", 80, "", "", "/p", "http://srv/p?a=2"},
    {"http://srv/p?a=", 3, "http", "srv", 80, "", "", "/p", "http://srv/p?a"},
    {"http://srv:8080/p?&z&y=2", 3, "http", "srv", 8080, "", "", "/p", "http://srv:8080/p?y=2&z"},
    {"update.rxml?t", -1, "", "update.rxml", 80, "", "", "",
     "update.rxml?t"}, // a bare name is a host
};

} // namespace

TEST(UrlComponentsParse, TableOfUrls)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        CUrlComponents url;
        // ASSERT leaves the whole test, so one failed parse also hides the later rows; a failed
        // EXPECT lets the loop go on.
        ASSERT_TRUE(url.Parse(c.text));
        EXPECT_EQ(c.scheme, url.GetScheme());
        EXPECT_EQ(c.schemeText, url.GetSchemeText());
        EXPECT_EQ(c.host, url.GetHost());
        EXPECT_EQ(c.port, url.GetPort());
        EXPECT_EQ(c.user, url.GetUser());
        EXPECT_EQ(c.password, url.GetPassword());
        EXPECT_EQ(c.path, url.GetPath());
        // The getters are read before this call, so they show what Parse alone stored.
        ASSERT_TRUE(url.Rebuild());
        EXPECT_EQ(c.rebuilt, url.GetUrl());
    }
}

TEST(UrlComponentsParse, EmptyTextIsASuccessWithNothingSet)
{
    // Starts from a full URL, so the empty results below show that parsing nothing clears the old
    // parts.
    CUrlComponents url("http://srv/x");
    EXPECT_TRUE(url.Parse(""));
    EXPECT_TRUE(url.Parse(nullptr));
    EXPECT_EQ(-1, url.GetScheme());
    EXPECT_EQ("", url.GetHost());
    EXPECT_EQ("", url.GetPath());
}

TEST(UrlComponentsParse, LengthLimitIs2076Characters)
{
    const std::string head = "http://srv/";
    // The head has 11 characters, so 2065 letters fill the text to exactly 2076; one more makes
    // 2077.
    std::string fits = head + std::string(2076 - head.size(), 'a');
    std::string tooLong = fits + "a";
    CUrlComponents url;
    EXPECT_TRUE(url.Parse(fits));
    EXPECT_EQ(2076u - 10u, url.GetPath().size());
    EXPECT_FALSE(url.Parse(tooLong));
    // A refused text must not leave the host of the earlier, accepted one behind.
    EXPECT_EQ("", url.GetHost());
}

TEST(UrlComponentsParse, HostlessSchemeTextBecomesPartialUrl)
{
    // Some URL crackers accept "http:///path" with an empty host; the result is the partial URL.
    CUrlComponents url;
    ASSERT_TRUE(url.Parse("/dir/file?b=2&a=1"));
    EXPECT_EQ(CUrlComponents::kSchemePartial, url.GetScheme());
    EXPECT_EQ("", url.GetServerUrl());
}

TEST(UrlComponentsArgs, SeparatorsAndFirstSeparator)
{
    // Text before the first separator is dropped, so junk?a=1 yields one argument, and text with
    // no separator yields none. A leading # survives rebuilding, a leading & turns into ?, and
    // later separators come out as &. Empty pieces are not counted, but a piece with only its name
    // empty, as in ?=v, is.
    struct Case {
        const char* args;
        const char* rebuilt;
        size_t count;
    } cases[] = {
        {"?x=1#y", "?x=1&y", 2}, {"#b=2&a=1", "#a=1&b=2", 2}, {"&a=1", "?a=1", 1},
        {"junk?a=1", "?a=1", 1}, {"no separators", "", 0},    {"??&&", "", 0},
        {"?a=b=c", "?a=b=c", 1}, {"?=v", "?=v", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        CUrlComponents url;
        url.ParseArgs(c.args);
        EXPECT_EQ(c.count, url.GetArgs().size());
        url.BuildArgs();
        EXPECT_EQ(c.rebuilt, url.GetArgText());
    }
}

TEST(UrlComponentsArgs, SetArgAddsAndReplaces)
{
    CUrlComponents url("http://srv/p?b=1");
    // An empty or null name is refused here, although ParseArgs accepts ?=v.
    EXPECT_FALSE(url.SetArg("", "x"));
    EXPECT_FALSE(url.SetArg(nullptr, "x"));
    // A null value stores the name alone, so it rebuilds as a and not a=; b already exists and has
    // its value replaced.
    EXPECT_TRUE(url.SetArg("a", nullptr));
    EXPECT_TRUE(url.SetArg("b", "2"));
    ASSERT_TRUE(url.Rebuild());
    EXPECT_EQ("http://srv/p?a&b=2", url.GetUrl());
    EXPECT_EQ("/p?a&b=2", url.GetPathAndQuery());
}

TEST(UrlComponentsMerge, PartialUrlOntoHttpsBase)
{
    // Both sides carry t. The merged URL keeps its own valueless t over t=base and gains k from
    // the base.
    CUrlComponents base("https://srv:8443/base?k=base&t=base");
    CUrlComponents url("/update.rxml?t");
    ASSERT_TRUE(url.MergeBase(base, true));
    EXPECT_EQ(4, url.GetScheme());
    EXPECT_EQ("srv", url.GetHost());
    EXPECT_EQ(8443, url.GetPort());
    EXPECT_EQ("/base/update.rxml", url.GetPath());
    ASSERT_TRUE(url.Rebuild());
    EXPECT_EQ("https://srv:8443/base/update.rxml?k=base&t", url.GetUrl());
}

TEST(UrlComponentsMerge, WithoutArgumentMergeAndWithoutHost)
{
    CUrlComponents base("http://srv/b?k=1");
    CUrlComponents url("/f?x=2");
    // With false the base's k=1 stays out, while its path is still put in front.
    ASSERT_TRUE(url.MergeBase(base, false));
    EXPECT_EQ("/b/f?x=2", url.GetPathAndQuery());

    CUrlComponents hostless("/only/path");
    CUrlComponents other("/f");
    // A base without a host completes nothing: the merge fails and the target keeps its path and
    // partial scheme.
    EXPECT_FALSE(other.MergeBase(hostless, true));
    EXPECT_EQ("/f", other.GetPath());
    EXPECT_EQ(-2, other.GetScheme());
}

TEST(UrlComponentsServer, ServerUrlKeepsWhatWasWritten)
{
    // Scheme, user and password appear only where the text had them. A port appears only when it
    // differs from the scheme's default, so :443 is dropped from https and :8443 stays.
    struct Case {
        const char* text;
        const char* server;
    } cases[] = {
        {"srv.example.com/files", "srv.example.com"},
        {"http://srv.example.com/files?x=1", "http://srv.example.com"},
        {"https://u:p@srv:8443/x", "https://u:p@srv:8443"},
        {"https://srv:443/x", "https://srv"},
        {"/dir/file", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CUrlComponents url(c.text);
        EXPECT_EQ(c.server, url.GetServerUrl());
    }
}

TEST(UrlComponentsCopy, CopyKeepsEveryFieldAndDirtyMarks)
{
    CUrlComponents url("https://srv:8443/p?b=1#x");
    url.SetArg("a", "2");
    // Copied before the SetArg change is rebuilt, so the copy has to carry the pending argument to
    // reach the same text.
    CUrlComponents copy(url);
    ASSERT_TRUE(copy.Rebuild());
    ASSERT_TRUE(url.Rebuild());
    EXPECT_EQ(url.GetUrl(), copy.GetUrl());
    EXPECT_EQ("https://srv:8443/p?a=2&b=1&x", copy.GetUrl());
    CUrlComponents assigned;
    assigned.Assign(url);
    // The assigned object gets no Rebuild call: the finished text itself has to come across.
    EXPECT_EQ(url.GetUrl(), assigned.GetUrl());
}

#ifdef _WIN32
#include "net/url_syntax.h"

// The portable cracker and creator against the system's, on the URL forms the program uses.
TEST(UrlSyntaxUnderWindows, PortableFormsMatchTheSystem)
{
    const char* urls[] = {"http://srv.example.com/files",
                          "https://srv:8443/base?x=1#y",
                          "http://u:p@h:80/a/b/",
                          "http://srv.example.com",
                          "http://0/dir/file?b=2",
                          "ftp://h/x",
                          "HTTP://H/X",
                          "http://h?q=1",
                          "http://user@h/x",
                          "https://h:443/x",
                          "http://h:0/x",
                          "/dir/file?b=2&a=1",
                          "srv.example.com/files",
                          "dir/file",
                          "?a=1"};
    for (const char* text : urls) {
        SCOPED_TRACE(text);
        NetEx::UrlRecord system, portable;
        uint32_t systemError = 0, portableError = 0;
        const bool systemOk = NetEx::CrackUrl(text, system, systemError);
        const bool portableOk = NetEx::CrackUrlPortable(text, portable, portableError);
        ASSERT_EQ(systemOk, portableOk);
        if (!systemOk) {
            // When both refuse the text, the error codes are compared and the records are left
            // alone.
            EXPECT_EQ(systemError, portableError);
            continue;
        }
        // The records hold pointers with lengths, so parts are copied out by length; a null
        // pointer counts as an empty part.
        auto str = [](const char* p, size_t n) { return p ? std::string(p, n) : std::string(); };
        EXPECT_EQ(system.scheme, portable.scheme);
        EXPECT_EQ(str(system.host, system.hostLength), str(portable.host, portable.hostLength));
        EXPECT_EQ(system.port, portable.port);
        EXPECT_EQ(str(system.user, system.userLength), str(portable.user, portable.userLength));
        EXPECT_EQ(str(system.password, system.passwordLength),
                  str(portable.password, portable.passwordLength));
        EXPECT_EQ(str(system.path, system.pathLength), str(portable.path, portable.pathLength));
        EXPECT_EQ(str(system.extra, system.extraLength), str(portable.extra, portable.extraLength));
        std::string systemText, portableText;
        ASSERT_TRUE(NetEx::CreateUrl(system, systemText));
        // Both creators get the system's record, so a difference in cracking cannot show up as one
        // in creating.
        ASSERT_TRUE(NetEx::CreateUrlPortable(system, portableText));
        EXPECT_EQ(systemText, portableText);
    }
}
#endif
