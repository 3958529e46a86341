#pragma once
// Error numbers of failed requests, as the downloader reports them through fireNetError and the
// retry road reads them, and the size and time limits that produce them.
//
// Besides WinINet's (12000-12174) and Win32's own numbers, a request can fail with the numbers
// below. They carry bit 29, which the system leaves to applications, so they never collide with
// a system error. Every one of them means "this answer was not used; ask again":
//   kErrorAnswerNotAsked   the answer is not the asked range: a ranged request answered with a
//                          status other than 206 (or 200 from offset 0 with the whole, known
//                          length), a Content-Range other than the asked range, or a length that
//                          the headers do not make known;
//   kErrorBodyTooLong      more body bytes than the headers announce or than were asked for;
//   kErrorBodyCut          the connection ended before the announced end of the body (also a
//                          chunked or encoded body whose connection broke off);
//   kErrorEncodedPart      a content coding (gzip, ...) on the answer to a ranged request;
//   kErrorBodyOverLimit    the body is larger than the limit of its kind (see below);
//   kErrorDeadlinePassed   the request's overall deadline passed;
//   kErrorTooSlow          fewer than the minimum bytes arrived in a rate window;
//   kErrorRedirectScheme   a redirect to a scheme other than http and https (file:, ftp:, ...).
// A deadline and a too-slow answer are time-outs like WinINet's 12002 (IsTimeoutError).
#include <cstdint>

namespace NetEx {

constexpr int kErrorInternetTimeout = 12002;

constexpr int kErrorAnswerNotAsked = 0x20000001;
constexpr int kErrorBodyTooLong = 0x20000002;
constexpr int kErrorBodyCut = 0x20000003;
constexpr int kErrorEncodedPart = 0x20000004;
constexpr int kErrorBodyOverLimit = 0x20000005;
constexpr int kErrorDeadlinePassed = 0x20000006;
constexpr int kErrorTooSlow = 0x20000007;
constexpr int kErrorRedirectScheme = 0x20000008;

// True for every error that means "no answer in time": WinINet's 12002 and the two limits above.
inline bool IsTimeoutError(int error)
{
    return error == kErrorInternetTimeout || error == kErrorDeadlinePassed ||
           error == kErrorTooSlow;
}

// Largest body accepted per kind of download (decoded bytes).
constexpr uint32_t kMaxCudFileBytes = 1u << 20; // client data: a short list of servers
constexpr uint32_t kMaxLicenseBytes = 4u << 20; // terms text in one language
constexpr uint32_t kMaxUpdateXmlBytes = 32u << 20; // build description of a large client
constexpr uint32_t kMaxKBPackageBytes = 256u << 20; // operating-system update package
// One file part: a longer part is asked for in pieces of this size (plus the range's end byte),
// so no request holds more of a large file in memory.
constexpr uint32_t kMaxFilePartBytes = 32u << 20;

// Time limits of one request, from the moment it is sent, on the monotonic clock (the rules are
// in request_time_limits.h). A request is bound by its progress: it ends as a time-out when fewer
// than kMinWindowBytes arrive within one rate window. Its overall deadline grows with the size of
// the answer: kAnswerAllowanceMs plus the time the expected body (the announced length, the asked
// range, or the kind's largest body) takes at that minimum rate. An answer that keeps the minimum
// rate therefore always arrives, however slow the line.
constexpr uint32_t kAnswerAllowanceMs = 2 * 60 * 1000;
constexpr uint32_t kRateWindowMs = 30 * 1000;
constexpr uint32_t kMinWindowBytes = 8 * 1024;

} // namespace NetEx
