/*
 * Splits a URL into pointer-and-length parts and writes such parts back as text without a system
 * library. The cracker takes the scheme up to the first colon, hands the text between "//" and the
 * next "/", "?" or "#" to CrackAuthority, and divides what remains into path and extra. Nothing is
 * copied or decoded, so the cracked text must outlive the record. The creator works in the other
 * direction and shares the scheme table and default ports with the cracker.
 */
#include "net/url_syntax.h"

#include <cctype>
#include <cstring>

namespace NetEx {

namespace {

struct SchemeName {
    const char* name;
    int number;
};

// Names must stay lower case, because SchemeNumberOf lowers only the text it is given. The numbers
// agree with WinINet's INTERNET_SCHEME, which the Windows build stores in the same record field.
const SchemeName kSchemes[] = {
    {"ftp", kSchemeFtp},       {"gopher", 2},         {"http", kSchemeHttp},
    {"https", kSchemeHttps},   {"file", kSchemeFile}, {"news", 6},
    {"mailto", kSchemeMailto}, {"socks", 8},          {"javascript", 9},
    {"vbscript", 10},          {"res", 11},
};

int SchemeNumberOf(const char* text, size_t length)
{
    for (const SchemeName& s : kSchemes) {
        // Equal length is required first, so "http" cannot match the start of "https" and
        // s.name[i] stays inside the name.
        if (std::strlen(s.name) != length)
            continue;
        size_t i = 0;
        while (i < length && std::tolower(static_cast<unsigned char>(text[i])) == s.name[i])
            ++i;
        if (i == length)
            return s.number;
    }
    return kSchemeUnknown;
}

const char* SchemeNameOf(int number)
{
    if (number == kSchemeDefault)
        return "http";
    for (const SchemeName& s : kSchemes)
        if (s.number == number)
            return s.name;
    return nullptr;
}

bool IsSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool NeedsHost(int scheme)
{
    return scheme == kSchemeHttp || scheme == kSchemeHttps || scheme == kSchemeFtp;
}

bool ParsePort(const char* text, size_t length, uint16_t& port)
{
    // Five digits hold 65535 and keep value at 99999 or less, so it cannot overflow. "70000"
    // passes the loop and fails the range check; an empty port, as in "host:", is refused here.
    if (length == 0 || length > 5)
        return false;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (value > 0xFFFF)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Splits "user:password@host:port" into the record.
bool CrackAuthority(const char* begin, const char* end, UrlRecord& record)
{
    // The last "@" ends the user part and the first colon before it starts the password:
    // "a@b:p:q@h" gives user "a@b", password "p:q" and host "h".
    const char* at = nullptr;
    for (const char* p = begin; p < end; ++p)
        if (*p == '@')
            at = p;
    const char* hostBegin = begin;
    if (at) {
        const char* colon =
            static_cast<const char*>(std::memchr(begin, ':', static_cast<size_t>(at - begin)));
        const char* userEnd = colon ? colon : at;
        record.user = begin;
        record.userLength = static_cast<size_t>(userEnd - begin);
        if (colon) {
            record.password = colon + 1;
            record.passwordLength = static_cast<size_t>(at - colon - 1);
        }
        hostBegin = at + 1;
    }
    const char* hostEnd = end;
    const char* portColon = nullptr;
    // An IPv6 literal has colons of its own, so the port is looked for only right after "]".
    // "[::1]:8080" gives host "[::1]", brackets included, and port 8080.
    if (hostBegin < end && *hostBegin == '[') {
        const char* close = static_cast<const char*>(
            std::memchr(hostBegin, ']', static_cast<size_t>(end - hostBegin)));
        if (!close)
            return false;
        if (close + 1 < end) {
            if (close[1] != ':')
                return false;
            portColon = close + 1;
        }
    } else {
        portColon = static_cast<const char*>(
            std::memchr(hostBegin, ':', static_cast<size_t>(end - hostBegin)));
    }
    if (portColon) {
        hostEnd = portColon;
        if (!ParsePort(portColon + 1, static_cast<size_t>(end - portColon - 1), record.port))
            return false;
    } else {
        // Needs record.scheme, which the caller sets before it splits the authority.
        record.port = DefaultPortOfScheme(record.scheme);
    }
    record.host = hostBegin;
    record.hostLength = static_cast<size_t>(hostEnd - hostBegin);
    return true;
}

void Append(std::string& out, const char* text, size_t length)
{
    if (text)
        out.append(text, length);
}

} // namespace

uint16_t DefaultPortOfScheme(int scheme)
{
    switch (scheme) {
    case kSchemeDefault:
    case kSchemeHttp:
        return 80;
    case kSchemeHttps:
        return 443;
    case kSchemeFtp:
        return 21;
    case 2:
        return 70;
    default:
        // 0 means that the scheme has no default, so CreateUrlPortable writes whatever nonzero
        // port the record holds.
        return 0;
    }
}

bool CrackUrlPortable(const char* text, UrlRecord& record, uint32_t& error)
{
    error = 0;
    if (!text) {
        error = kErrorInternetInvalidUrl;
        return false;
    }
    const char* p = text;
    while (*p && IsSchemeChar(*p))
        ++p;
    // A reference such as "/x" or "www/x" stops at the slash and fails here; relative references
    // must be resolved before cracking.
    if (*p != ':' || p == text) {
        error = kErrorInternetUnrecognizedScheme;
        return false;
    }
    record.schemeText = text;
    record.schemeLength = static_cast<size_t>(p - text);
    record.scheme = SchemeNumberOf(text, record.schemeLength);
    const char* rest = p + 1;
    const char* end = rest + std::strlen(rest);
    if (rest[0] == '/' && rest[1] == '/') {
        const char* authority = rest + 2;
        const char* authorityEnd = authority;
        while (authorityEnd < end && *authorityEnd != '/' && *authorityEnd != '?' &&
               *authorityEnd != '#')
            ++authorityEnd;
        if (!CrackAuthority(authority, authorityEnd, record) ||
            (record.hostLength == 0 && NeedsHost(record.scheme))) {
            record = UrlRecord();
            error = kErrorInternetInvalidUrl;
            return false;
        }
        rest = authorityEnd;
    }
    const char* extra = rest;
    while (extra < end && *extra != '?' && *extra != '#')
        ++extra;
    record.path = rest;
    record.pathLength = static_cast<size_t>(extra - rest);
    record.extra = extra;
    record.extraLength = static_cast<size_t>(end - extra);
    return true;
}

bool CreateUrlPortable(const UrlRecord& record, std::string& url)
{
    url.clear();
    std::string scheme;
    int number = record.scheme;
    // Scheme text wins over the number and keeps its spelling; the number then serves only to
    // choose the separator and the default port.
    if (record.schemeText && record.schemeLength) {
        scheme.assign(record.schemeText, record.schemeLength);
        if (number == kSchemeUnknown)
            number = SchemeNumberOf(record.schemeText, record.schemeLength);
    } else {
        const char* name = SchemeNameOf(number);
        if (!name)
            return false;
        scheme = name;
    }
    url = scheme;
    url += number == kSchemeMailto ? ":" : "://";
    if (record.user && record.userLength) {
        Append(url, record.user, record.userLength);
        if (record.password && record.passwordLength) {
            url += ':';
            Append(url, record.password, record.passwordLength);
        }
        url += '@';
    }
    Append(url, record.host, record.hostLength);
    // Port 0 counts as not given. For https, 443 is left out and 8443 becomes ":8443".
    if (record.port != 0 && record.port != DefaultPortOfScheme(number))
        url += ':' + std::to_string(record.port);
    if (record.path) {
        if (record.pathLength == 0 || record.path[0] != '/')
            url += '/';
        Append(url, record.path, record.pathLength);
    }
    Append(url, record.extra, record.extraLength);
    return true;
}

} // namespace NetEx
