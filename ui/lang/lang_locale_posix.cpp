#include "ui/lang/lang_locale.h"

// The host build has no Windows locales; the language keeps none. The test process's own
// locale is left alone as well.
LangLocale::LangLocale(const std::string& /*localeName*/)
{
}

LangLocale::~LangLocale() = default;

void ApplyTimeLocale(const std::string& /*localeName*/)
{
}
