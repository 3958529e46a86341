#include "foundation/log_redact.h"

#include <cctype>

const char* const kRedactedText = "<redacted>";

namespace {

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "name=value" -> "name=<redacted>"; a piece without "=" is a value as a whole.
std::string RedactPair(const std::string& piece)
{
    size_t eq = piece.find('=');
    if (eq == std::string::npos)
        return Trim(piece).empty() ? piece : std::string(kRedactedText);
    return piece.substr(0, eq + 1) + kRedactedText;
}

// "Basic abc" -> "Basic <redacted>"; a bare credential becomes the marker alone.
std::string RedactCredentials(const std::string& value)
{
    std::string trimmed = Trim(value);
    size_t space = trimmed.find(' ');
    if (space == std::string::npos)
        return trimmed.empty() ? trimmed : std::string(kRedactedText);
    return trimmed.substr(0, space + 1) + kRedactedText;
}

// Set-Cookie: only the first pair carries the value; attributes (Path, Expires...) stay.
std::string RedactSetCookie(const std::string& value)
{
    size_t semicolon = value.find(';');
    if (semicolon == std::string::npos)
        return RedactPair(value);
    return RedactPair(value.substr(0, semicolon)) + value.substr(semicolon);
}

std::string RedactLine(const std::string& line)
{
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return line;
    std::string name = Trim(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    size_t lead = value.find_first_not_of(" \t");
    std::string prefix =
        line.substr(0, colon + 1) + (lead == std::string::npos ? value : value.substr(0, lead));
    std::string body = lead == std::string::npos ? std::string() : value.substr(lead);
    if (EqualsNoCase(name, "Cookie"))
        return prefix + RedactCookieText(body);
    if (EqualsNoCase(name, "Set-Cookie"))
        return prefix + RedactSetCookie(body);
    if (EqualsNoCase(name, "Authorization") || EqualsNoCase(name, "Proxy-Authorization"))
        return prefix + RedactCredentials(body);
    return line;
}

} // namespace

std::string RedactUrlUserInfo(const std::string& url)
{
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    if (scheme == std::string::npos && url.compare(0, 2, "//") == 0)
        start = 2;
    else if (scheme == std::string::npos)
        return url;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start || at >= end)
        return url;
    return url.substr(0, start) + kRedactedText + url.substr(at);
}

std::string RedactUrlUserInfoInText(const std::string& text)
{
    std::string out;
    size_t copied = 0;
    size_t scheme = text.find("://");
    while (scheme != std::string::npos) {
        const size_t start = scheme + 3;
        size_t end = text.find_first_of("/?#<>\"' \t\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const size_t at = text.rfind('@', end == start ? start : end - 1);
        if (at != std::string::npos && at >= start && at < end) {
            out.append(text, copied, start - copied);
            out += kRedactedText;
            copied = at;
        }
        scheme = text.find("://", end);
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string RedactCookieText(const std::string& cookies)
{
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t semicolon = cookies.find(';', pos);
        std::string piece = cookies.substr(pos, semicolon == std::string::npos ? std::string::npos
                                                                               : semicolon - pos);
        out += RedactPair(piece);
        if (semicolon == std::string::npos)
            break;
        out += ';';
        pos = semicolon + 1;
    }
    return out;
}

std::string RedactHeaderBlock(const std::string& headers)
{
    std::string out;
    size_t pos = 0;
    while (pos < headers.size()) {
        size_t newline = headers.find('\n', pos);
        size_t stop = newline == std::string::npos ? headers.size() : newline;
        size_t contentEnd = (stop > pos && headers[stop - 1] == '\r') ? stop - 1 : stop;
        out += RedactLine(headers.substr(pos, contentEnd - pos));
        out += headers.substr(contentEnd,
                              (newline == std::string::npos ? stop : stop + 1) - contentEnd);
        pos = newline == std::string::npos ? headers.size() : newline + 1;
    }
    return out;
}
