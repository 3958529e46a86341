#pragma once

#include <string>

// Keeps secrets out of log files: cookie values, Authorization headers and URL user-info are
// replaced by this marker while the layout of the text stays the same.
extern const char* const kRedactedText; // "<redacted>"

// "scheme://user:pass@host/..." -> "scheme://<redacted>@host/..."; other texts unchanged.
std::string RedactUrlUserInfo(const std::string& url);

// A cookie list "a=1; b=2" -> "a=<redacted>; b=<redacted>" (names kept).
std::string RedactCookieText(const std::string& cookies);

// A block of header lines (CR LF or LF separated, status line allowed): the values of Cookie,
// Set-Cookie, Authorization and Proxy-Authorization are replaced (names compared without case).
std::string RedactHeaderBlock(const std::string& headers);
