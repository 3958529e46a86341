/*
 * Cracks and creates URLs with WinINet, reached through the function table that is resolved at run
 * time. Each direction translates between UrlRecord and URL_COMPONENTSA. Cracking yields pointers
 * into the caller's text, which must outlive the record, while creating first makes terminated
 * copies and has the result written to a stack buffer. Both load the table before using it and
 * return false when that fails.
 */
#include "net/url_syntax.h"
#include "net/wininet_functions_win.h"

#include <windows.h>
#include <wininet.h>

#include <cstring>

namespace NetEx {

namespace {

// Room for the created URL and its terminator; a longer one makes CreateUrl fail with an empty
// url.
constexpr DWORD kUrlAreaSize = 2084;

void FromComponents(const URL_COMPONENTSA& c, UrlRecord& record)
{
    record.scheme = c.nScheme;
    record.schemeText = c.lpszScheme;
    // The lengths went in as 1, so a length counts only together with a pointer; otherwise an
    // absent part could come out one character long.
    record.schemeLength = c.lpszScheme ? c.dwSchemeLength : 0;
    record.host = c.lpszHostName;
    record.hostLength = c.lpszHostName ? c.dwHostNameLength : 0;
    record.port = c.nPort;
    record.user = c.lpszUserName;
    record.userLength = c.lpszUserName ? c.dwUserNameLength : 0;
    record.password = c.lpszPassword;
    record.passwordLength = c.lpszPassword ? c.dwPasswordLength : 0;
    record.path = c.lpszUrlPath;
    record.pathLength = c.lpszUrlPath ? c.dwUrlPathLength : 0;
    record.extra = c.lpszExtraInfo;
    record.extraLength = c.lpszExtraInfo ? c.dwExtraInfoLength : 0;
}

// InternetCreateUrlA reads zero-terminated texts: keep terminated copies alive for the call.
struct TerminatedParts {
    std::string scheme, host, user, password, path, extra;
};

char* Terminated(std::string& holder, const char* text, size_t length)
{
    if (!text)
        return nullptr;
    // The pointer stays valid only while holder lives unchanged. Empty text still gives a valid
    // pointer to a terminator, unlike null text.
    holder.assign(text, length);
    return &holder[0];
}

} // namespace

bool CrackUrl(const char* text, UrlRecord& record, uint32_t& error)
{
    URL_COMPONENTSA c;
    std::memset(&c, 0, sizeof c);
    c.dwStructSize = sizeof c;
    // A null pointer with a nonzero length asks WinINet to return a pointer into the text instead
    // of copying that part.
    c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = 1;
    c.dwPasswordLength = c.dwUrlPathLength = c.dwExtraInfoLength = 1;
    std::string missing;
    if (!LoadWinInet(missing)) {
        error = ERROR_MOD_NOT_FOUND;
        return false;
    }
    if (!WinInet().InternetCrackUrlA(text, 0, 0, &c)) {
        // Read at once, before another system call can replace the error.
        error = GetLastError();
        return false;
    }
    error = 0;
    FromComponents(c, record);
    return true;
}

bool CreateUrl(const UrlRecord& record, std::string& url)
{
    TerminatedParts parts;
    URL_COMPONENTSA c;
    std::memset(&c, 0, sizeof c);
    c.dwStructSize = sizeof c;
    c.nScheme = static_cast<INTERNET_SCHEME>(record.scheme);
    c.lpszScheme = record.schemeLength
                       ? Terminated(parts.scheme, record.schemeText, record.schemeLength)
                       : nullptr;
    // Taken after Terminated has filled the copy; a part passed as null leaves its holder empty
    // and so gets length 0.
    c.dwSchemeLength = static_cast<DWORD>(parts.scheme.size());
    c.lpszHostName = Terminated(parts.host, record.host, record.hostLength);
    c.dwHostNameLength = static_cast<DWORD>(parts.host.size());
    c.nPort = record.port;
    c.lpszUserName =
        record.userLength ? Terminated(parts.user, record.user, record.userLength) : nullptr;
    c.dwUserNameLength = static_cast<DWORD>(parts.user.size());
    c.lpszPassword = record.passwordLength
                         ? Terminated(parts.password, record.password, record.passwordLength)
                         : nullptr;
    c.dwPasswordLength = static_cast<DWORD>(parts.password.size());
    c.lpszUrlPath = Terminated(parts.path, record.path, record.pathLength);
    c.dwUrlPathLength = static_cast<DWORD>(parts.path.size());
    c.lpszExtraInfo = Terminated(parts.extra, record.extra, record.extraLength);
    c.dwExtraInfoLength = static_cast<DWORD>(parts.extra.size());
    char area[kUrlAreaSize];
    DWORD length = kUrlAreaSize;
    std::string missing;
    if (!LoadWinInet(missing) || !WinInet().InternetCreateUrlA(&c, 0, area, &length)) {
        url.clear();
        return false;
    }
    // On success length no longer holds the buffer size but the number of characters written,
    // without the terminator.
    url.assign(area, length);
    return true;
}

} // namespace NetEx
