#include "net/request_httx.h"

#include <gtest/gtest.h>

#include <string>

using NetEx::CRequestHttx;

namespace {

std::string Text(CBuffer& buffer)
{
    std::string out;
    buffer.ToString(out);
    return out;
}

} // namespace

TEST(RequestHttx, HeaderLines)
{
    CRequestHttx request;
    request.AddRange(100, 50);
    request.AddRange(100, 1);
    request.AddRange(100, 0);
    request.AddRange(4000000000u, 0);
    request.AddContentLength(7);
    request.AddHeader("Accept: application/xml\r\n");
    request.AddHeader("");
    request.AddHeader(nullptr);
    // The last byte position is inclusive (RFC 9110, 14.1.2): 50 bytes from 100 end at 149.
    EXPECT_EQ("Range: bytes=100-149\r\nRange: bytes=100-100\r\nRange: bytes=100-\r\n"
              "Range: bytes=4000000000-\r\n"
              "Content-Length: 7\r\nAccept: application/xml\r\n",
              Text(request.GetHeaders()));
}

TEST(RequestHttx, MultipartBody)
{
    CRequestHttx request;
    EXPECT_FALSE(request.AddFormPart("n", nullptr, "text/plain"));
    EXPECT_FALSE(request.EndMultipart());
    request.BeginMultipart("B");
    EXPECT_FALSE(request.AddFormPart("", nullptr, "text/plain"));
    EXPECT_FALSE(request.AddFormPart("n", nullptr, ""));
    EXPECT_TRUE(request.AddFormPart("n", nullptr, "text/plain"));
    request.AppendBody("v", 1);
    EXPECT_TRUE(request.AddFormPart("f", "a.txt", "application/octet-stream"));
    EXPECT_TRUE(request.EndMultipart());
    EXPECT_EQ("Content-Type: multipart/form-data; boundary=B\r\n", Text(request.GetHeaders()));
    EXPECT_EQ(
        "--B\r\nContent-Disposition: form-data; name=\"n\"\r\nContent-Type: text/plain\r\n\r\nv"
        "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n--B--\r\n\r\n",
        Text(request.GetBody()));
}

TEST(RequestHttx, GeneratedBoundaryIsBlockAndTwoMixedNumbers)
{
    CRequestHttx request;
    request.BeginMultipart(nullptr);
    const std::string& boundary = request.GetBoundary();
    ASSERT_EQ(0u, boundary.rfind("block", 0));
    EXPECT_LE(boundary.size(), 64u);
    EXPECT_EQ(boundary.find_first_not_of("0123456789", 5), std::string::npos);
}

TEST(RequestHttx, MixFunctionMatchesTheHashSteps)
{
    auto reference = [](uint32_t x) {
        x += x << 10; // x * 1025
        x ^= x >> 6;
        x += x << 3; // x * 9
        x ^= x >> 11;
        x += x << 15; // x * 32769
        return x;
    };
    for (uint32_t v : {0u, 1u, 12345u, 0x7FFFu, 0xFFFFFFFFu})
        EXPECT_EQ(reference(v), NetEx::MixBoundaryValue(v));
}

TEST(RequestHttx, AdaptiveBlock)
{
    struct Case {
        uint32_t bytes;
        int64_t elapsed;
        uint32_t bound;
        uint32_t next;
    } cases[] = {
        {65536, 250, 0x400000, 131072}, // factor capped at 2
        {20000, 2000, 0x400000, 10000}, // factor 0.5, floating point
        {100, 10, 0x400000, 8192}, // tiny pass: floor
        {3000000, 100, 0x400000, 0x400000}, // bound
        {5000, 0, 0x400000, 10000}, // no time measured: factor 2
        {30000, 3000, 0x400000, 10000}, // one second of data
        {10000, -500, 0x400000, 20000}, // clock went back: |elapsed|
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.next, NetEx::NextAdaptiveBlock(c.bytes, c.elapsed, c.bound));
    }
}

TEST(RequestHttx, SetupReadBlockAndUrls)
{
    CRequestHttx request;
    EXPECT_EQ(-1, request.GetContextId());
    EXPECT_EQ(-1, request.GetRequestId());
    request.Setup(0, 5, "/files/a.pak?v", true, NetEx::eVerb_Get, 0, 0x80280000u, 0, -1, false,
                  true, "", nullptr);
    EXPECT_TRUE(request.IsAdaptiveBlock());
    EXPECT_EQ(8192u, request.GetBlockSize());
    EXPECT_EQ(5, request.GetRequestId());
    EXPECT_EQ("/files/a.pak?v", request.GetUrl().GetPathAndQuery());
    request.SetUrl("/other?x=1");
    EXPECT_EQ("/other?x=1", request.GetUrl().GetPathAndQuery());
    ASSERT_TRUE(request.GetFirstUrl().Rebuild());
    EXPECT_EQ("/files/a.pak?v", request.GetFirstUrl().GetUrl());

    CRequestHttx fixed;
    fixed.Setup(0, 1, "/x", true, NetEx::eVerb_Head, 0, 0, 0, 0x800000, false, false, "secret=\\w+",
                "secret=*");
    EXPECT_FALSE(fixed.IsAdaptiveBlock());
    fixed.LowerBlockTo(0x400000);
    EXPECT_EQ(0x400000u, fixed.GetBlockSize());
    EXPECT_EQ("secret=\\w+", fixed.GetMaskPattern());
    CRequestHttx whole;
    whole.Setup(0, 1, "/x", true, 0, 0, 0, 0, 0, false, false, nullptr, nullptr);
    whole.LowerBlockTo(0x400000);
    EXPECT_EQ(0u, whole.GetBlockSize());
}

TEST(RequestHttx, SetArgsReplacesTheArguments)
{
    CRequestHttx request;
    request.SetUrl("/p?a=1");
    request.SetArgs("?b=2");
    ASSERT_TRUE(request.GetUrl().Rebuild());
    EXPECT_EQ("/p?b=2", request.GetUrl().GetUrl());
}

TEST(RequestHttx, CopyKeepsTheAskAndDropsTheAnswer)
{
    CRequestHttx request;
    request.Setup(0, 4, "/u.rxml?1", false, NetEx::eVerb_Get, 500, 0x80280000u, 0x100, -1, true,
                  true, "p", "r");
    request.AddHeader("Accept: application/xml\r\n");
    request.AppendBody("xyz", 3);
    request.SetUserData(42);
    request.GetResponse().Append("body", 4);
    request.GetLocation().Append("/next", 5);
    request.SetConnectionClosed();
    request.Fail(12002);

    CRequestHttx copy(request);
    EXPECT_EQ(0, copy.GetContextId());
    EXPECT_EQ(4, copy.GetRequestId());
    EXPECT_FALSE(copy.GetMergeArgs());
    EXPECT_EQ(500, copy.GetTimeout());
    EXPECT_EQ(0x80280000u, copy.GetOpenFlags());
    EXPECT_EQ(0x100u, copy.GetSecurityFlags());
    EXPECT_TRUE(copy.IsAdaptiveBlock());
    EXPECT_EQ(42u, copy.GetUserData());
    EXPECT_EQ("Accept: application/xml\r\n", Text(copy.GetHeaders()));
    EXPECT_EQ("xyz", Text(copy.GetBody()));
    EXPECT_EQ("/u.rxml?1", copy.GetUrl().GetPathAndQuery());
    EXPECT_EQ(0u, copy.GetResponseSize());
    EXPECT_EQ(0u, copy.GetLocation().Size());
    EXPECT_FALSE(copy.IsConnectionClosed());
    EXPECT_EQ(0, copy.GetResult());
    EXPECT_EQ(0, copy.GetError());
    EXPECT_EQ(NetEx::eRequest_New, copy.GetState());
    EXPECT_EQ(nullptr, copy.GetHandle());
    EXPECT_EQ("p", copy.GetMaskPattern());
}
