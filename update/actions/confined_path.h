#pragma once
// Names from outside (archive entries, build-description actions) must stay inside the folder
// they are meant for. The lexical rules (IsConfinedRelativePath, IsSinglePathComponent) are the
// foundation's; confined_path_win adds the canonical check.
#include <string>

#include "foundation/path_rules.h"

// UTF-8 to UTF-16; false for malformed input (nothing is guessed or mapped).
bool Utf8ToUtf16Strict(const std::string& in, std::u16string& out);
