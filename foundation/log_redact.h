#pragma once

#include <string>

// Keeps secrets out of log files: cookie values, Authorization headers and URL user-info are
// replaced by this marker while the layout of the text stays the same.
extern const char* const kRedactedText; // "<redacted>"

// "scheme://user:pass@host/..." -> "scheme://<redacted>@host/..."; other texts unchanged.
std::string RedactUrlUserInfo(const std::string& url);

// The same for every URL inside a longer text (a received XML document): after each "://" the
// authority ends at the first "/", "?", "#", "<", ">", quote or white space; when it holds an
// "@", what stands before its last "@" is replaced. The rest of the text is unchanged.
std::string RedactUrlUserInfoInText(const std::string& text);

// A cookie list "a=1; b=2" -> "a=<redacted>; b=<redacted>" (names kept).
std::string RedactCookieText(const std::string& cookies);

// A block of header lines (CR LF or LF separated, status line allowed): the values of Cookie,
// Set-Cookie, Authorization and Proxy-Authorization are replaced (names compared without case).
std::string RedactHeaderBlock(const std::string& headers);
