// Server answers: response heads, busy answers and redirect Locations.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/download_rules.h"
#include "net/httx_503_answer.h"
#include "net/pico_http_parser.h"
#include "net/url_components.h"
#include "net/url_resolve.h"

// The first byte picks one group of functions and the remaining bytes are its text, so a single
// corpus serves all three groups.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without this check there would be no selector byte, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        CPicoHttpParser parser(32);
        // The parser sees the first half and then the whole text from its start again, like a
        // receive buffer that grew between reads: 5 bytes are offered as 2, then as 5.
        const size_t half = text.size() / 2;
        parser.Parse(text.data(), half);
        if (parser.Parse(text.data(), text.size()) == CPicoHttpParser::eComplete)
            parser.FindContentLength();
        NetEx::ContentLengthOfHead(text);
        // A ranged request is checked against status 206 and a default expectation against 200, so
        // both kinds of request meet the same head.
        NetEx::AnswerExpectation asked;
        asked.ranged = true;
        asked.begin = 1000;
        asked.end = 5000;
        asked.maxBody = 1u << 20;
        const NetEx::AnswerHead head = NetEx::CheckAnswerHead(asked, 206, text);
        NetEx::CheckAnswerEnd(head, text.size(), true);
        NetEx::CheckAnswerHead(NetEx::AnswerExpectation(), 200, text);
        break;
    }
    case 1: {
        std::string title, body;
        bool shown = false;
        // The time formatter is a plain stand-alone callback that always succeeds, which keeps the
        // result independent of system locale settings.
        ParseHttx503AnswerWith(text, "en", title, body, shown, 0, [](int64_t ms, std::string& out) {
            out = std::to_string(ms);
            return true;
        });
        break;
    }
    default: {
        // The text plays the Location; the base has a port, a folder and a query, so a relative
        // reference has each of them to deal with.
        const std::string resolved =
            NetEx::ResolveUrlReference("https://srv:8443/base/update.rxml?1", text);
        NetEx::CUrlComponents url(resolved);
        url.Rebuild();
        url.GetServerUrl();
        url.GetPathAndQuery();
        NetEx::IsRedirectDowngrade(NetEx::kSchemeHttps, url);
        // Here the text is split without being resolved first, then completed from the resolved
        // URL.
        NetEx::CUrlComponents raw(text);
        raw.MergeBase(url, true);
        raw.Rebuild();
        NetEx::EncodeRequestTarget(text);
        NetEx::EncodeRequestPath(text);
        NetEx::PercentEncodeQueryValue(text);
        NetEx::IsRedirectSchemeAllowed(text);
        NetEx::WithoutUserInfo(text);
        break;
    }
    }
    return 0;
}
