#pragma once
// Names from outside (archive entries, build-description actions) must stay inside the folder
// they are meant for. These are the lexical rules; confined_path_win adds the canonical check.
#include <string>

// One relative path: "\" or "/" separated, no drive, no ":" anywhere (streams), no leading
// separator, no ".." and no empty component, no component made of dots and blanks only (Windows
// trims those to ".." or nothing). A single trailing separator is allowed when folderAllowed.
bool IsConfinedRelativePath(const std::u16string& name, bool folderAllowed);

// A single path component that is a usable file or folder name.
bool IsSinglePathComponent(const std::u16string& name);

// UTF-8 to UTF-16; false for malformed input (nothing is guessed or mapped).
bool Utf8ToUtf16Strict(const std::string& in, std::u16string& out);
