#pragma once

#include <string>

// Which theme archive entries are private fonts: entries whose stored path begins with prefix
// (the theme folder followed by "fonts\", byte-wise, case-sensitive) and holds a backslash after
// its first character. name gets the path without the prefix.
bool IsFontEntry(const std::string& storedPath, const std::string& prefix, std::string& name);

// A name that may be created in the fonts folder: one plain file name (no folder separator,
// no drive or stream colon, not "." or "..", no control characters).
bool IsPlainFontFileName(const std::string& name);
