/*
 * Checks ResolveUrlReference, which combines a base URL with a reference, against the standard's
 * table and two https cases with a file name at the end of the base.
 */
#include "net/url_resolve.h"

#include <gtest/gtest.h>

// The normal and abnormal examples of RFC 3986 section 5.4.
TEST(UrlResolve, Rfc3986Examples)
{
    // Merging drops what follows the last slash of the base path, here d;p, so g lands in /b/c/
    // and ../g in /b/. Surplus .. steps stop at the root, and dots inside a query or fragment stay
    // as written.
    const char* base = "http://a/b/c/d;p?q";
    // Each row holds the reference, then the result; http:g stays as it is although the base has
    // the same scheme.
    const char* cases[][2] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(c[1], NetEx::ResolveUrlReference(base, c[0]));
    }
}

TEST(UrlResolve, RelativeLocationDoesNotRepeatTheBasePath)
{
    // A leading slash replaces the base path outright, so /base appears once; MergeBase of
    // CUrlComponents would put the base path in front.
    EXPECT_EQ("https://srv:8443/base/x",
              NetEx::ResolveUrlReference("https://srv:8443/base/update.rxml?123", "/base/x"));
    // Without the slash only the last segment, update.rxml, is replaced.
    EXPECT_EQ("https://srv:8443/base/y",
              NetEx::ResolveUrlReference("https://srv:8443/base/update.rxml", "y"));
}
