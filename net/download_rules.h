#pragma once
// Decisions of the downloader that need no network: what counts as a failure, whether an answer
// to a ranged request is the part that was asked for, which redirects are followed, and how
// outside values enter a request target.
#include <cstdint>
#include <string>

namespace NetEx {

class CUrlComponents;

bool IsRequestFailure(int result, int error, int status);

// What a request asks for, and so what its answer must be.
struct AnswerExpectation {
    static constexpr uint64_t kOpenEnd = ~0ull;
    bool ranged = false; // a Range header was sent
    uint64_t begin = 0; // first byte asked for
    uint64_t end = kOpenEnd; // last byte asked for (inclusive); kOpenEnd: to the end of the file
    uint64_t maxBody = 0; // largest body of this kind; 0: no limit
    bool headRequest = false; // a HEAD answer has no body
};

// What the head of an answer makes known about its body.
struct AnswerHead {
    int error = 0; // 0, or one of download_errors.h: the answer must not be used
    int64_t bodyLength = -1; // bytes the body must have; -1 when the head does not say
    // The body ends by its length or by chunking on a kept-alive connection: when the connection
    // breaks off, the body was cut (a close-delimited body ends with its connection).
    bool cutWhenClosed = false;
    int coding = 0; // ContentCoding (content_decoding.h) of the body as it arrives
};

// Judges the status line and headers (the raw head as WinINet returns it) against what was asked.
// Range checks apply to 2xx answers only; other statuses are failures of their own.
// A ranged request is answered rightly by 206 whose Content-Range starts at `begin` and ends at
// `end` (the file's last byte for an open end), or by 200 from offset 0 with a known length that
// ends the same way; never with a content coding.
AnswerHead CheckAnswerHead(const AnswerExpectation& asked, int status, const std::string& rawHead);

// Judges a finished body as it arrived (still coded): 0, kErrorBodyCut or kErrorBodyTooLong
// (download_errors.h).
int CheckAnswerEnd(const AnswerHead& head, uint64_t bodySize, bool connectionClosed);

// Ranged file parts: the length to ask for, at most kMaxFilePartBytes.
uint32_t FilePartLength(uint32_t length);

// Content-Length of a raw response head; 0 when missing, malformed or above INT32_MAX.
int32_t ContentLengthOfHead(const std::string& rawHeaders);

// The scheme a URL reference names ("file" for "file:///x"), lower-cased; empty when it has none.
std::string SchemeOfReference(const std::string& reference);
// A redirect may lead to http and https only (a reference without a scheme stays on its server).
bool IsRedirectSchemeAllowed(const std::string& reference);
// The URL without "user:password@" in its authority: a redirect never carries credentials.
std::string WithoutUserInfo(const std::string& url);

// A redirect from an https connection to a plain-http location is refused.
bool IsRedirectDowngrade(int currentScheme, const CUrlComponents& location);

// Percent-encodes every byte but letters, digits and "-._~" (a query value from outside).
std::string PercentEncodeQueryValue(const std::string& value);
// Percent-encodes blanks, control bytes, bytes from 0x7F up and `"<>\^`{|}` in a request target
// (path and query text); the separators "/?&=#" and existing "%xx" escapes are kept.
std::string EncodeRequestTarget(const std::string& target);
// A path from outside (a pack name, a licence path): as EncodeRequestTarget, and "?&#=" are
// encoded too, so the path can neither start a query nor change one. A path without a leading
// "/" gets one.
std::string EncodeRequestPath(const std::string& path);

} // namespace NetEx
