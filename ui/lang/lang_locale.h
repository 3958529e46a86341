#pragma once

#include <cstdint>
#include <string>

// The locale objects of a language: a C-runtime locale made for LC_ALL and the Windows locale
// id. Off Windows neither exists.
class LangLocale {
public:
    LangLocale() = default;
    explicit LangLocale(const std::string& localeName);
    ~LangLocale();

    LangLocale(const LangLocale&) = delete;
    LangLocale& operator=(const LangLocale&) = delete;

    // The C-runtime locale object (_locale_t), null when none was made.
    void* RuntimeLocale() const { return m_runtimeLocale; }
    uint32_t Lcid() const { return m_lcid; }

private:
    void* m_runtimeLocale = nullptr;
    uint32_t m_lcid = 0;
};

// setlocale(LC_TIME, name): dates follow the chosen language. Failures are ignored.
void ApplyTimeLocale(const std::string& localeName);
