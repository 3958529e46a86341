#pragma once

#include <string>

// UTF-16 to UTF-8 for log output; an unpaired surrogate becomes U+FFFD.
std::string LogUtf16ToUtf8(const std::u16string& text);
