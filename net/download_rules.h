#pragma once
// Decisions of the downloader that need no network: what counts as a failure, whether an answer
// to a ranged request is the part that was asked for, which redirects are followed, and how
// outside values enter a request target.
#include <cstdint>
#include <string>

namespace NetEx {

class CUrlComponents;

bool IsRequestFailure(int result, int error, int status);

enum RangeAnswer {
    eRangeAnswer_Part, // the asked part: deliver the body as it is
    eRangeAnswer_WholeFile, // a 200 with the whole file: the part starts `begin` bytes in
    eRangeAnswer_Wrong, // anything else (wrong Content-Range, 206 without it, ...): never delivered
};
// begin: first byte asked for; rawHeaders: the raw response head as WinINet returns it.
RangeAnswer CheckRangeAnswer(uint32_t begin, int status, const std::string& rawHeaders);
// First byte of "Content-Range: bytes <first>-<last>/<total>", from a raw response head.
bool FindContentRangeStart(const std::string& rawHeaders, uint32_t& first);
// Content-Length of a raw response head; 0 when missing, malformed or above INT32_MAX.
int32_t ContentLengthOfHead(const std::string& rawHeaders);

// True when the head announces more body bytes (Content-Range, else Content-Length) than arrived.
// Encoded bodies are not judged: their announced length is not the decoded one.
bool IsBodyTruncated(const std::string& rawHeaders, uint64_t bodySize);

// A redirect from an https connection to a plain-http location is refused.
bool IsRedirectDowngrade(int currentScheme, const CUrlComponents& location);

// Percent-encodes every byte but letters, digits and "-._~" (a query value from outside).
std::string PercentEncodeQueryValue(const std::string& value);
// Percent-encodes blanks, control bytes, bytes from 0x7F up and `"<>\^`{|}` in a request target
// (path and query text); the separators "/?&=#" and existing "%xx" escapes are kept.
std::string EncodeRequestTarget(const std::string& target);

} // namespace NetEx
