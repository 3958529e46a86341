#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/lang/lang_locale.h"

struct ISimpleReadStream;

// One UI language: its numbered strings (UTF-8, string number = index) read from a string table
//   u32 count (> 0) | u32 reserved (0) | count x (u32 byte length n, n bytes of UTF-8)
// all little-endian.
class CLauncherLang {
public:
    // The stream is not owned; it is read and closed by LoadStrings.
    CLauncherLang(ISimpleReadStream* stream, const std::string& displayName,
                  const std::string& code, const std::string& localeName, int32_t id);
    virtual ~CLauncherLang();

    CLauncherLang(const CLauncherLang&) = delete;
    CLauncherLang& operator=(const CLauncherLang&) = delete;

    // Reads the table. Every count and length is checked against what remains of the stream
    // before anything is allocated for it. False for a short or malformed table; strings read
    // before the failure stay in place.
    bool LoadStrings();
    void FreeStrings();

    size_t StringCount() const { return m_strings.size(); }
    // Empty for a number out of range.
    const std::string& String(int32_t number) const;
    // Replaces one string (format checks put their safe default in place this way).
    void ReplaceString(int32_t number, const std::string& text);

    const std::string& DisplayName() const { return m_displayName; }
    const std::string& Code() const { return m_code; }
    const std::string& LocaleName() const { return m_localeName; }
    int32_t Id() const { return m_id; }
    // The language's C-runtime locale and Windows locale id (none and 0 off Windows, or
    // when the locale name is empty or unknown).
    const LangLocale& Locale() const { return m_locale; }

private:
    std::vector<std::string> m_strings;
    ISimpleReadStream* m_stream;
    std::string m_displayName;
    std::string m_code;
    std::string m_localeName;
    LangLocale m_locale;
    int32_t m_id;
};
