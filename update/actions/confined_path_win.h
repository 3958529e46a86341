#pragma once
#include <string>

// root + "\" + name, after the lexical rules of confined_path.h, with "/" turned into "\";
// true only when the canonical form of the result lies under the canonical root. A trailing
// separator (a folder) is kept only when folderAllowed.
bool MakeConfinedPath(const std::wstring& root, const std::u16string& name, bool folderAllowed,
                      std::wstring& full);

// Canonical form of a path (GetFullPathNameW) without a trailing separator; empty on failure.
std::wstring CanonicalPath(const std::wstring& path);

// True when path equals root or lies below it, compared without letter case.
bool IsPathUnder(const std::wstring& root, const std::wstring& path);
