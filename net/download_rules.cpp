/*
 * Turns raw answer heads and outside strings into verdicts and encoded targets, keeping no state
 * between calls. An answer passes two gates: CheckAnswerHead parses the head into a ParsedHead,
 * compares it with what was asked and yields the expected body length, and CheckAnswerEnd later
 * measures the finished body against that same AnswerHead. The redirect and encoding functions
 * work on strings and parsed URLs alone, so a caller can chain them in the order it needs.
 */
#include "net/download_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "net/content_decoding.h"
#include "net/download_errors.h"
#include "net/pico_http_parser.h"
#include "net/url_components.h"

namespace NetEx {

namespace {

constexpr size_t kHeadSlots = 32;

std::string HeadText(const std::string& rawHeaders)
{
    std::string head = rawHeaders;
    // Terminating zeros counted in the text would hide the closing line breaks from the comparison
    // below.
    while (!head.empty() && head.back() == '\0')
        head.pop_back();
    // WinINet's raw head ends with one CR LF after the last header; the parser wants the blank line.
    if (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)
        head += "\r\n";
    return head;
}

bool NameIs(const CPicoHttpParser::Header& h, const char* name)
{
    const size_t length = std::strlen(name);
    // The length is compared first, so a name that merely begins with the wanted one does not
    // match.
    if (!h.name || h.nameLength != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(h.name[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

} // namespace

bool IsRequestFailure(int result, int error, int status)
{
    // A status of 0 is no failure by itself, and 3xx passes too, so the caller still has to test
    // for a redirect: 302 with result and error 0 gives false, 404 gives true.
    return result != 0 || error != 0 || (status != 0 && (status < 200 || status > 399));
}

// A body announced as 0 bytes and an unknown length both come back as 0, so a caller cannot tell
// them apart.
int32_t ContentLengthOfHead(const std::string& rawHeaders)
{
    const std::string head = HeadText(rawHeaders);
    CPicoHttpParser parser(kHeadSlots);
    if (parser.Parse(head.data(), head.size()) != CPicoHttpParser::eComplete)
        return 0;
    const CPicoHttpParser::Header* header = parser.FindContentLength();
    int32_t value = 0;
    if (!header || !ReadContentLengthValue(header->value, header->valueLength, value))
        return 0;
    return value;
}

namespace {

// What one head says, before any rule is applied. The numbers count only together with their
// flags: length with hasLength, total with totalKnown, rangeFirst and rangeLast with rangeValid.
struct ParsedHead {
    bool complete = false;
    ContentCoding coding = eCoding_None;
    int minorVersion = -1;
    bool encoded = false; // a content coding other than identity
    bool chunked = false;
    bool connectionClose = false;
    bool connectionKeepAlive = false;
    bool hasLength = false;
    uint64_t length = 0;
    bool hasRange = false;
    bool rangeValid = false;
    uint64_t rangeFirst = 0, rangeLast = 0;
    bool totalKnown = false;
    uint64_t total = 0;
};

// Reads digits from pos on and leaves pos at the first other character, so the caller checks what
// follows. No digit at all is a failure.
bool ReadNumber(const std::string& text, size_t& pos, uint64_t& value)
{
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The bound leaves room for any next digit: the largest value let through,
        // 1844674407370955160, grows to at most 18446744073709551609, which still fits in 64 bits.
        if (value > (~0ull - 9) / 10)
            return false;
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

std::string Trimmed(const char* text, size_t length)
{
    std::string value(text, length);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    size_t first = 0;
    while (first < value.size() && (value[first] == ' ' || value[first] == '\t'))
        ++first;
    return value.substr(first);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "bytes first-last/total" (total may be "*").
void ReadContentRange(const std::string& value, ParsedHead& head)
{
    // Set before the value is checked, so a malformed header differs from a missing one and a
    // second Content-Range is noticed. Every early return below leaves rangeValid false.
    head.hasRange = true;
    if (Lower(value).compare(0, 6, "bytes ") != 0)
        return;
    size_t pos = 6;
    while (pos < value.size() && value[pos] == ' ')
        ++pos;
    if (!ReadNumber(value, pos, head.rangeFirst) || pos >= value.size() || value[pos] != '-')
        return;
    ++pos;
    if (!ReadNumber(value, pos, head.rangeLast) || pos >= value.size() || value[pos] != '/')
        return;
    ++pos;
    if (value.compare(pos, std::string::npos, "*") == 0) {
        head.totalKnown = false;
    } else {
        if (!ReadNumber(value, pos, head.total) || pos != value.size())
            return;
        head.totalKnown = true;
        // Positions count from 0, so the last byte lies below the total: 0-99/100 is accepted,
        // 0-100/100 is not.
        if (head.rangeLast >= head.total)
            return;
    }
    head.rangeValid = head.rangeFirst <= head.rangeLast;
}

ParsedHead ParseHead(const std::string& rawHead)
{
    ParsedHead head;
    const std::string text = HeadText(rawHead);
    CPicoHttpParser parser(kHeadSlots);
    if (parser.Parse(text.data(), text.size()) != CPicoHttpParser::eComplete)
        return head;
    head.complete = true;
    head.minorVersion = parser.GetMinorVersion();
    // Kept apart from hasLength so that a bad length cannot be repaired by a later header: 5 and 5
    // give 5, but 5, 6, 6 stays unknown, because the third header finds hasLength already false.
    bool lengthSeen = false;
    for (size_t i = 0; i < parser.GetHeaderCount(); ++i) {
        const CPicoHttpParser::Header& h = parser.GetHeader(i);
        if (!h.name)
            continue;
        const std::string value = Trimmed(h.value, h.valueLength);
        if (NameIs(h, "Content-Encoding")) {
            head.coding = ContentCodingOf(value);
            if (head.coding != eCoding_None)
                head.encoded = true;
        } else if (NameIs(h, "Transfer-Encoding")) {
            if (Lower(value).find("chunked") != std::string::npos)
                head.chunked = true;
        } else if (NameIs(h, "Connection")) {
            const std::string token = Lower(value);
            if (token.find("close") != std::string::npos)
                head.connectionClose = true;
            if (token.find("keep-alive") != std::string::npos)
                head.connectionKeepAlive = true;
        } else if (NameIs(h, "Content-Length")) {
            size_t pos = 0;
            uint64_t length = 0;
            const bool valid = ReadNumber(value, pos, length) && pos == value.size();
            // A malformed length, or two different ones, make the body's end unknowable.
            if (!valid || (lengthSeen && (!head.hasLength || head.length != length)))
                head.hasLength = false;
            else
                head.hasLength = true;
            head.length = length;
            lengthSeen = true;
        } else if (NameIs(h, "Content-Range")) {
            // A repeated Content-Range voids the range even when both values agree.
            if (head.hasRange)
                head.rangeValid = false;
            else
                ReadContentRange(value, head);
        }
    }
    if (head.chunked)
        head.hasLength = false; // chunking decides, not the length
    return head;
}

bool KeptAlive(const ParsedHead& head)
{
    if (head.connectionClose)
        return false;
    // HTTP/1.1 keeps a connection open unless told otherwise, while 1.0 needs an explicit
    // keep-alive. A close token has already won over both.
    return head.minorVersion >= 1 || head.connectionKeepAlive;
}

// The last byte of a ranged answer is the asked end, or the file's last byte for an open end.
bool EndsAsAsked(const AnswerExpectation& asked, uint64_t last, bool totalKnown, uint64_t total)
{
    if (asked.end == AnswerExpectation::kOpenEnd)
        return totalKnown && last + 1 == total;
    // A fixed end must match exactly: when bytes 0 to 99 were asked for, an answer ending at byte
    // 59 is refused even if the file ends there.
    return last == asked.end;
}

AnswerHead CheckRangedHead(const AnswerExpectation& asked, int status, const ParsedHead& head)
{
    AnswerHead verdict;
    // The verdict starts as a refusal and is cleared only after the checks of one status branch
    // have passed, so each early return refuses the answer.
    verdict.error = kErrorAnswerNotAsked;
    if (head.encoded) {
        verdict.error = kErrorEncodedPart;
        return verdict;
    }
    if (status == 206) {
        if (!head.hasRange || !head.rangeValid || head.rangeFirst != asked.begin ||
            !EndsAsAsked(asked, head.rangeLast, head.totalKnown, head.total))
            return verdict;
        // Both ends are inclusive, so 100-199 is 100 bytes. A Content-Length that is present has
        // to agree, but a chunked answer may do without.
        const uint64_t length = head.rangeLast - head.rangeFirst + 1;
        if (head.hasLength && head.length != length)
            return verdict;
        verdict.bodyLength = static_cast<int64_t>(length);
    } else if (status == 200) {
        // The test for length 0 must stand before the subtraction, which would otherwise wrap to
        // the largest 64-bit number, the very value of kOpenEnd.
        if (asked.begin != 0 || !head.hasLength || head.length == 0 ||
            !EndsAsAsked(asked, head.length - 1, true, head.length))
            return verdict;
        verdict.bodyLength = static_cast<int64_t>(head.length);
    } else {
        return verdict;
    }
    verdict.error = 0;
    verdict.cutWhenClosed = KeptAlive(head);
    return verdict;
}

} // namespace

AnswerHead CheckAnswerHead(const AnswerExpectation& asked, int status, const std::string& rawHead)
{
    AnswerHead verdict;
    // The Content-Length of a HEAD answer describes what a GET would deliver; taken as the body
    // length, it would make the empty body look cut.
    if (asked.headRequest) {
        verdict.bodyLength = 0;
        return verdict;
    }
    const ParsedHead head = ParseHead(rawHead);
    const bool success = status >= 200 && status <= 299;
    // A ranged request answered by an error status goes to the other branch, where its error page
    // is measured by its own length. An unreadable head is refused here but leaves the length
    // unknown there.
    if (asked.ranged && success) {
        if (!head.complete) {
            verdict.error = kErrorAnswerNotAsked;
            return verdict;
        }
        verdict = CheckRangedHead(asked, status, head);
    } else if (head.complete) {
        // The body is judged as it arrives, before it is decoded.
        if (head.hasLength)
            verdict.bodyLength = static_cast<int64_t>(head.length);
        verdict.coding = head.coding;
        // An encoded body on a kept connection ends by a length or by chunking even where the
        // decoder hides which from the head.
        verdict.cutWhenClosed = (head.hasLength || head.chunked || head.encoded) && KeptAlive(head);
    }
    // The sign is tested before the cast, since -1 would turn into a huge number. A length equal
    // to the limit passes, and an unknown one cannot be judged here.
    if (verdict.error == 0 && asked.maxBody != 0 && verdict.bodyLength >= 0 &&
        static_cast<uint64_t>(verdict.bodyLength) > asked.maxBody)
        verdict.error = kErrorBodyOverLimit;
    return verdict;
}

int CheckAnswerEnd(const AnswerHead& head, uint64_t bodySize, bool connectionClosed)
{
    // With 1000 bytes expected, 1001 is too long and 999 is cut, whatever the connection did.
    // Without a known length, only a connection that closed early on a length-bound, chunked or
    // encoded body proves a cut.
    if (head.bodyLength >= 0) {
        if (bodySize > static_cast<uint64_t>(head.bodyLength))
            return kErrorBodyTooLong;
        if (bodySize < static_cast<uint64_t>(head.bodyLength))
            return kErrorBodyCut;
        return 0;
    }
    return connectionClosed && head.cutWhenClosed ? kErrorBodyCut : 0;
}

uint32_t FilePartLength(uint32_t length)
{
    // A length of 0 also becomes the cap, so a file part never turns into an open-ended range: 0
    // and 40 MiB both give 32 MiB, 5 MiB stays as it is.
    return length == 0 || length > kMaxFilePartBytes ? kMaxFilePartBytes : length;
}

std::string SchemeOfReference(const std::string& reference)
{
    // RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ended by ":".
    if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0])))
        return std::string();
    // Any other character before the colon means that there is no scheme: a/b:c has none, whereas
    // host:80 yields host.
    for (size_t i = 1; i < reference.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(reference[i]);
        if (c == ':')
            return Lower(reference.substr(0, i));
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::string();
    }
    return std::string();
}

bool IsRedirectSchemeAllowed(const std::string& reference)
{
    const std::string scheme = SchemeOfReference(reference);
    return scheme.empty() || scheme == "http" || scheme == "https";
}

std::string WithoutUserInfo(const std::string& url)
{
    const size_t slashes = url.find("//");
    if (slashes == std::string::npos)
        return url;
    const size_t start = slashes + 2;
    const size_t end = url.find_first_of("/?#", start);
    // The search runs backwards from the end of the authority, so an @ in the path or query stays
    // and the last one in the authority decides: //u@h/a@b becomes //h/a@b.
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

bool IsRedirectDowngrade(int currentScheme, const CUrlComponents& location)
{
    if (currentScheme != kSchemeHttps)
        return false;
    // A location without a scheme of its own stays on the https connection and is no downgrade.
    if (location.GetScheme() == CUrlComponents::kSchemePartial)
        return false;
    return location.GetScheme() != kSchemeHttps;
}

std::string PercentEncodeQueryValue(const std::string& value)
{
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            AppendEscaped(out, c);
    }
    return out;
}

std::string EncodeRequestTarget(const std::string& target)
{
    std::string out;
    for (size_t i = 0; i < target.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(target[i]);
        // Both hex digits must be present for the percent sign to be kept: %20 stays, while a
        // final %2 becomes %252. Encoding a result again therefore changes nothing.
        const bool isEscape = c == '%' && i + 2 < target.size() + 0 &&
                              std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
                              std::isxdigit(static_cast<unsigned char>(target[i + 2]));
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) || (c == '%' && !isEscape))
            AppendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string EncodeRequestPath(const std::string& path)
{
    std::string encoded;
    // The second pass encodes just the four separators. The escapes made by the first hold none of
    // them, so nothing is encoded twice: a b?c ends as /a%20b%3Fc.
    for (char c : EncodeRequestTarget(path)) {
        if (c == '?' || c == '&' || c == '#' || c == '=')
            AppendEscaped(encoded, static_cast<unsigned char>(c));
        else
            encoded += c;
    }
    if (encoded.empty() || encoded[0] != '/')
        encoded.insert(0, 1, '/');
    return encoded;
}

} // namespace NetEx
