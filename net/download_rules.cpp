#include "net/download_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "net/pico_http_parser.h"
#include "net/url_components.h"

namespace NetEx {

namespace {

constexpr size_t kHeadSlots = 32;

std::string HeadText(const std::string& rawHeaders)
{
    std::string head = rawHeaders;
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
    return result != 0 || error != 0 || (status != 0 && (status < 200 || status > 399));
}

bool FindContentRangeStart(const std::string& rawHeaders, uint32_t& first)
{
    const std::string head = HeadText(rawHeaders);
    CPicoHttpParser parser(kHeadSlots);
    if (parser.Parse(head.data(), head.size()) != CPicoHttpParser::eComplete)
        return false;
    for (size_t i = 0; i < parser.GetHeaderCount(); ++i) {
        const CPicoHttpParser::Header& h = parser.GetHeader(i);
        if (!NameIs(h, "Content-Range"))
            continue;
        std::string value(h.value, h.valueLength);
        if (value.compare(0, 6, "bytes ") != 0)
            return false;
        const size_t dash = value.find('-', 6);
        if (dash == std::string::npos || dash == 6)
            return false;
        uint64_t number = 0;
        for (size_t k = 6; k < dash; ++k) {
            if (value[k] < '0' || value[k] > '9')
                return false;
            number = number * 10 + static_cast<uint64_t>(value[k] - '0');
            if (number > 0xFFFFFFFFull)
                return false;
        }
        first = static_cast<uint32_t>(number);
        return true;
    }
    return false;
}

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

bool IsBodyTruncated(const std::string& rawHeaders, uint64_t bodySize)
{
    const std::string head = HeadText(rawHeaders);
    CPicoHttpParser parser(kHeadSlots);
    if (parser.Parse(head.data(), head.size()) != CPicoHttpParser::eComplete)
        return false;
    uint64_t announced = 0;
    bool known = false;
    for (size_t i = 0; i < parser.GetHeaderCount(); ++i) {
        const CPicoHttpParser::Header& h = parser.GetHeader(i);
        if (NameIs(h, "Content-Encoding") || NameIs(h, "Transfer-Encoding"))
            return false;
        if (NameIs(h, "Content-Range") && parser.GetStatus() == 206) {
            const std::string value(h.value, h.valueLength);
            unsigned long long first = 0, last = 0;
            if (std::sscanf(value.c_str(), "bytes %llu-%llu", &first, &last) == 2 &&
                last >= first) {
                announced = last - first + 1;
                known = true;
            }
        }
    }
    if (!known) {
        const CPicoHttpParser::Header* length = parser.FindContentLength();
        int32_t value = 0;
        if (length && ReadContentLengthValue(length->value, length->valueLength, value)) {
            announced = static_cast<uint64_t>(value);
            known = true;
        }
    }
    return known && bodySize < announced;
}

RangeAnswer CheckRangeAnswer(uint32_t begin, int status, const std::string& rawHeaders)
{
    if (status == 206) {
        uint32_t first = 0;
        return FindContentRangeStart(rawHeaders, first) && first == begin ? eRangeAnswer_Part
                                                                          : eRangeAnswer_Wrong;
    }
    if (status == 200 || status == 0)
        return begin == 0 ? eRangeAnswer_Part : eRangeAnswer_WholeFile;
    return eRangeAnswer_Wrong;
}

bool IsRedirectDowngrade(int currentScheme, const CUrlComponents& location)
{
    if (currentScheme != kSchemeHttps)
        return false;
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

} // namespace NetEx
