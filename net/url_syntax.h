#pragma once
// Splitting a URL into its parts and writing the parts back as text, with the results of the
// system's URL cracker. CrackUrl/CreateUrl use WinINet on Windows and the portable forms elsewhere.
#include <cstddef>
#include <cstdint>
#include <string>

namespace NetEx {

constexpr uint32_t kErrorInternetInvalidUrl = 12005;
constexpr uint32_t kErrorInternetUnrecognizedScheme = 12006;

constexpr int kSchemeUnknown = -1;
constexpr int kSchemeDefault = 0;
constexpr int kSchemeFtp = 1;
constexpr int kSchemeHttp = 3;
constexpr int kSchemeHttps = 4;
constexpr int kSchemeFile = 5;
constexpr int kSchemeMailto = 7;

// One URL split into parts. Each text is a pointer and a length; a null pointer means "absent".
// After a crack the pointers point into the cracked text.
struct UrlRecord {
    int scheme = 0;
    const char* schemeText = nullptr;
    size_t schemeLength = 0;
    const char* host = nullptr;
    size_t hostLength = 0;
    uint16_t port = 0;
    const char* user = nullptr;
    size_t userLength = 0;
    const char* password = nullptr;
    size_t passwordLength = 0;
    const char* path = nullptr;
    size_t pathLength = 0;
    const char* extra = nullptr; // from the first "?" or "#" on
    size_t extraLength = 0;
};

uint16_t DefaultPortOfScheme(int scheme);

// Portable cracker and creator (same results as the system's for http, https and ftp URLs).
bool CrackUrlPortable(const char* text, UrlRecord& record, uint32_t& error);
bool CreateUrlPortable(const UrlRecord& record, std::string& url);

// The system's cracker and creator.
bool CrackUrl(const char* text, UrlRecord& record, uint32_t& error);
bool CreateUrl(const UrlRecord& record, std::string& url);

} // namespace NetEx
