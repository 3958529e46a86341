/*
 * Builds one HTTP request and holds the answer to it. Setup fills in the URL, flags and read
 * block, then the header calls gather text in m_headers and the body calls gather m_body. A
 * multipart body needs BeginMultipart first, AddFormPart before the content of each part, and
 * EndMultipart last. Copying a request takes what is to be sent, while TakeAnswerOf takes what was
 * received.
 */
#include "net/request_httx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "net/download_errors.h"
#include "net/response_buffer_pool.h"

namespace NetEx {

namespace {

void AppendText(CBuffer& buffer, const char* text)
{
    const size_t length = std::strlen(text);
    if (length)
        buffer.Append(text, static_cast<uint32_t>(length));
}

} // namespace

// Aims at a block that takes about one second to read, growing at most twofold per step. Before
// the limits, 100000 bytes in 2000 ms give a factor of 0.5 and so 50000, while 250 ms would give
// 4, cut to 2, and so 200000. The floor is applied last, so it wins over a smaller bound.
uint32_t NextAdaptiveBlock(uint32_t bytes, int64_t elapsedMs, uint32_t bound)
{
    double factor = 2.0;
    if (elapsedMs != 0)
        factor =
            std::min(1000.0 / static_cast<double>(elapsedMs < 0 ? -elapsedMs : elapsedMs), 2.0);
    const double next = static_cast<double>(bytes) * factor;
    // Converting a double beyond the 32-bit range is undefined, so large products are capped
    // first.
    uint32_t block = next >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(next);
    block = std::min(block, bound);
    return std::max(block, kAdaptiveFirstBlock);
}

// Spreads the bits with shifts and odd multipliers, wrapping at 32 bits, so different inputs never
// collide; 1 becomes 307143837 and 0 stays 0.
uint32_t MixBoundaryValue(uint32_t x)
{
    x *= 1025;
    x ^= x >> 6;
    x *= 9;
    x ^= x >> 11;
    x *= 32769;
    return x;
}

CRequestHttx::CRequestHttx() = default;

// A body whose read has ended gives its storage to the next request; while a read is outstanding
// the network may still write into it.
CRequestHttx::~CRequestHttx()
{
    if (!m_readPending)
        SharedResponsePool().Give(m_response);
}

// Copies only the request side. State, response, result and boundary keep their defaults, so form
// parts can be added to the copy only after its own BeginMultipart.
CRequestHttx::CRequestHttx(const CRequestHttx& other)
    : m_asked(other.m_asked), m_limits(other.m_limits), m_contextId(other.m_contextId),
      m_requestId(other.m_requestId), m_firstUrl(other.m_firstUrl), m_url(other.m_url),
      m_mergeArgs(other.m_mergeArgs), m_verb(other.m_verb), m_timeout(other.m_timeout),
      m_openFlags(other.m_openFlags), m_securityFlags(other.m_securityFlags),
      m_headers(other.m_headers), m_body(other.m_body),
      m_wantRawRequestHeaders(other.m_wantRawRequestHeaders),
      m_wantRawResponseHeaders(other.m_wantRawResponseHeaders),
      m_redirectCount(other.m_redirectCount), m_userData(other.m_userData),
      m_maskPattern(other.m_maskPattern), m_maskReplacement(other.m_maskReplacement),
      m_readBlock(other.m_readBlock), m_adaptive(other.m_adaptive)
{
}

void CRequestHttx::SetTimeLimits(uint32_t allowanceMs, uint32_t rateWindowMs,
                                 uint32_t minWindowBytes)
{
    m_limits.Set(allowanceMs, rateWindowMs, minWindowBytes);
}

void CRequestHttx::StartClock(int64_t nowMs)
{
    m_limits.Start(nowMs);
}

int CRequestHttx::CheckTimeLimits(int64_t nowMs)
{
    // Works on a copy so that m_asked stays as it was set. A head that is unchecked or in error is
    // passed on as unknown.
    AnswerExpectation asked = m_asked;
    asked.headRequest = m_verb == eVerb_Head;
    const bool headKnown = m_headChecked && m_head.error == 0;
    return m_limits.Check(nowMs, ExpectedBodyBytes(asked, headKnown ? &m_head : nullptr));
}

void CRequestHttx::SetIds(int contextId, int requestId)
{
    m_contextId = contextId;
    m_requestId = requestId;
}

void CRequestHttx::SetFirstUrl(const char* text)
{
    m_firstUrl.Parse(text);
}

void CRequestHttx::SetUrl(const char* text)
{
    m_url.Parse(text);
    m_firstUrl.Rebuild();
    // Filled only while empty, so later calls replace m_url but keep the first URL.
    if (m_firstUrl.GetUrl().empty())
        m_firstUrl.Parse(text);
}

void CRequestHttx::Setup(int contextId, int requestId, const char* url, bool mergeArgs, int verb,
                         int timeout, uint32_t openFlags, uint32_t securityFlags, int readBlock,
                         bool wantRawRequestHeaders, bool wantRawResponseHeaders,
                         const char* maskPattern, const char* maskReplacement)
{
    SetIds(contextId, requestId);
    SetUrl(url);
    m_mergeArgs = mergeArgs;
    m_verb = verb;
    m_timeout = timeout;
    m_openFlags = openFlags;
    m_securityFlags = securityFlags;
    // -1 asks for adaptive reading, any other value is a fixed block. A block of 0 is kept as it
    // is, and LowerBlockTo leaves it alone too.
    if (readBlock == -1) {
        m_adaptive = true;
        m_readBlock = kAdaptiveFirstBlock;
    } else {
        m_adaptive = false;
        m_readBlock = static_cast<uint32_t>(readBlock);
    }
    m_wantRawRequestHeaders = wantRawRequestHeaders;
    m_wantRawResponseHeaders = wantRawResponseHeaders;
    if (maskPattern && *maskPattern) {
        m_maskPattern = maskPattern;
        if (maskReplacement)
            m_maskReplacement = maskReplacement;
    }
}

void CRequestHttx::SetArgs(const char* text)
{
    m_url.ParseArgs(text);
    m_url.MarkForRebuild();
}

void CRequestHttx::AddHeader(const char* text)
{
    // The text goes in as given, so the caller must end each header line with CRLF.
    if (text && *text)
        AppendText(m_headers, text);
}

void CRequestHttx::AddRange(uint32_t begin, uint32_t length)
{
    char line[128];
    // The end of a range is inclusive: begin 100 and length 50 give 100-149. Length 0 asks for
    // everything from begin on.
    if (length != 0)
        std::snprintf(line, sizeof line, "Range: bytes=%u-%u\r\n", begin, begin + (length - 1));
    else
        std::snprintf(line, sizeof line, "Range: bytes=%u-\r\n", begin);
    AppendText(m_headers, line);
}

void CRequestHttx::AddContentLength(uint32_t length)
{
    char line[128];
    std::snprintf(line, sizeof line, "Content-Length: %u\r\n", length);
    AppendText(m_headers, line);
}

void CRequestHttx::BeginMultipart(const char* boundary)
{
    if (boundary && *boundary) {
        m_boundary = boundary;
    } else {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        const uint32_t first = MixBoundaryValue(static_cast<uint32_t>(std::rand()));
        const uint32_t second = MixBoundaryValue(static_cast<uint32_t>(std::rand()));
        char text[96];
        std::snprintf(text, sizeof text, "block%u%u", first, second);
        m_boundary = text;
    }
    // Cut before the header line is written, so that the header and the part delimiters carry the
    // same boundary.
    if (m_boundary.size() > kMaxBoundaryLength)
        m_boundary.resize(kMaxBoundaryLength);
    char line[128];
    std::snprintf(line, sizeof line, "Content-Type: multipart/form-data; boundary=%s\r\n",
                  m_boundary.c_str());
    AppendText(m_headers, line);
}

void CRequestHttx::AppendBody(const void* bytes, uint32_t count)
{
    if (bytes && count)
        m_body.Append(bytes, count);
}

void CRequestHttx::TakeBody(CBuffer& buffer)
{
    m_body.Attach(buffer);
}

// Writes only the head of a part, up to its blank line; the content follows through AppendBody.
bool CRequestHttx::AddFormPart(const char* name, const char* fileName, const char* contentType)
{
    if (m_boundary.empty() || !name || !*name || !contentType || !*contentType)
        return false;
    std::string part =
        "--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (fileName && *fileName)
        part += std::string("; filename=\"") + fileName + "\"";
    part += std::string("\r\nContent-Type: ") + contentType + "\r\n\r\n";
    // Checked before appending, so a refused part leaves the body untouched.
    if (part.size() >= 1024)
        return false;
    m_body.Append(part.data(), static_cast<uint32_t>(part.size()));
    return true;
}

bool CRequestHttx::EndMultipart()
{
    if (m_boundary.empty())
        return false;
    const std::string end = "--" + m_boundary + "--\r\n\r\n";
    m_body.Append(end.data(), static_cast<uint32_t>(end.size()));
    return true;
}

void CRequestHttx::LowerBlockTo(uint32_t bound)
{
    if (m_readBlock != 0 && m_readBlock > bound)
        m_readBlock = bound;
}

void CRequestHttx::AdaptBlock(uint32_t bytes, int64_t elapsedMs, uint32_t bound)
{
    m_readBlock = NextAdaptiveBlock(bytes, elapsedMs, bound);
}

// The request fields and m_readPending stay this object's own. m_head and m_headChecked are taken
// together because CheckTimeLimits reads them as a pair.
void CRequestHttx::TakeAnswerOf(const CRequestHttx& other)
{
    m_state = other.m_state;
    m_response = other.m_response;
    m_location = other.m_location;
    m_rawRequestHeaders = other.m_rawRequestHeaders;
    m_rawResponseHeaders = other.m_rawResponseHeaders;
    m_redirectCount = other.m_redirectCount;
    m_connectionClosed = other.m_connectionClosed;
    m_bytesRead = other.m_bytesRead;
    m_result = other.m_result;
    m_status = other.m_status;
    m_error = other.m_error;
    m_head = other.m_head;
    m_headChecked = other.m_headChecked;
}

// Overwrites an earlier error and ends the request; the state is set last, after the error and
// result that explain it.
void CRequestHttx::Fail(int error)
{
    m_error = error;
    m_result = kRequestFailed;
    m_state = eRequest_Done;
}

} // namespace NetEx
