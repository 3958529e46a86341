#pragma once

// Path, name and fixed-field rules shared by both programs. Templates over the character
// type: std::wstring on Windows, std::u16string in the portable tests.

#include <cstddef>
#include <cstdio>
#include <string>

template <class Ch>
bool RemoveTrailingBackslash(std::basic_string<Ch>& path)
{
    if (path.empty() || path.back() != Ch('\\'))
        return false;
    path.pop_back();
    return true;
}

// Text before the last "\"; empty when there is none or it is the first character.
template <class Ch>
std::basic_string<Ch> GetDirectoryPart(const std::basic_string<Ch>& path)
{
    size_t pos = path.rfind(Ch('\\'));
    if (pos == std::basic_string<Ch>::npos || pos == 0)
        return std::basic_string<Ch>();
    return path.substr(0, pos);
}

// Text after the last "\"; empty when there is none or it is the first character.
template <class Ch>
std::basic_string<Ch> GetFileNamePart(const std::basic_string<Ch>& path)
{
    size_t pos = path.rfind(Ch('\\'));
    if (pos == std::basic_string<Ch>::npos || pos == 0)
        return std::basic_string<Ch>();
    return path.substr(pos + 1);
}

// Drops double quotes, turns "/" into "\" and collapses runs of "\". A leading "\\" (a
// network path) stays.
template <class Ch>
void NormalizeFolderPath(std::basic_string<Ch>& path)
{
    std::basic_string<Ch> out;
    out.reserve(path.size());
    for (Ch c : path) {
        if (c == Ch('"'))
            continue;
        out.push_back(c == Ch('/') ? Ch('\\') : c);
    }
    bool network = out.size() >= 2 && out[0] == Ch('\\') && out[1] == Ch('\\');
    std::basic_string<Ch> collapsed;
    collapsed.reserve(out.size());
    for (Ch c : out) {
        if (c == Ch('\\') && !collapsed.empty() && collapsed.back() == Ch('\\'))
            continue;
        collapsed.push_back(c);
    }
    if (network)
        collapsed.insert(collapsed.begin(), Ch('\\'));
    path.swap(collapsed);
}

// ".pkg" files are packages of the package kind, ".pkg" and ".bin" files are packages
// (case-sensitive). False when the path is too short or has no extension.
bool GetPackageFileKind(const std::string& path, bool& isPackage, bool& isPkg);

// "name", "name Portable", "name (n)" or "name Portable (n)" with n = index + 1.
template <class Ch>
std::basic_string<Ch> MakeDisplayName(const std::basic_string<Ch>& name, bool portable, int index)
{
    std::basic_string<Ch> result = name;
    if (portable) {
        const char* suffix = " Portable";
        for (const char* p = suffix; *p; ++p)
            result.push_back(Ch(*p));
    }
    if (index >= 1) {
        char number[32];
        std::snprintf(number, sizeof(number), " (%d)", index + 1);
        for (const char* p = number; *p; ++p)
            result.push_back(Ch(*p));
    }
    return result;
}

// Zero-fills the field, then copies the text when it fits with its terminator.
template <class Ch>
void CopyToFixedBuffer(const std::basic_string<Ch>& text, Ch* buffer, size_t capacity)
{
    for (size_t i = 0; i < capacity; ++i)
        buffer[i] = Ch(0);
    if (capacity == 0 || text.size() > capacity - 1)
        return;
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = text[i];
}

// Replaces every occurrence; inserted text is never searched again. An empty `what`
// changes nothing.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with);

// One component of a relative path as the file system will read it: not empty, no drive colon
// (nor a stream), wildcard, quote or control character, and not made of dots and blanks only
// (Windows trims those, so ".. " names the parent folder). "." is allowed when dotAllowed.
template <class Ch>
bool IsUsablePathComponent(const std::basic_string<Ch>& part, bool dotAllowed)
{
    if (part.empty())
        return false;
    bool onlyDotsAndBlanks = true;
    for (Ch c : part) {
        const unsigned long code = static_cast<unsigned long>(c);
        if (code < 0x20)
            return false;
        switch (code) {
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
        if (c != Ch('.') && c != Ch(' '))
            onlyDotsAndBlanks = false;
    }
    return !onlyDotsAndBlanks || (dotAllowed && part.size() == 1 && part[0] == Ch('.'));
}

template <class Ch>
bool IsPathSeparator(Ch c)
{
    return c == Ch('\\') || c == Ch('/');
}

// A name that may be joined to a folder as one path component: a usable component without
// separators, and neither "." nor "..".
template <class Ch>
bool IsSinglePathComponent(const std::basic_string<Ch>& name)
{
    for (Ch c : name) {
        if (IsPathSeparator(c))
            return false;
    }
    return IsUsablePathComponent(name, false);
}

// A relative path that stays inside the folder it is joined to: "\" or "/" separated, no
// drive, no leading separator, and usable components only (no "..", no empty component). A
// single trailing separator (a folder) is allowed when folderAllowed.
template <class Ch>
bool IsConfinedRelativePath(const std::basic_string<Ch>& path, bool folderAllowed)
{
    if (path.empty() || IsPathSeparator(path[0]))
        return false;
    size_t length = path.size();
    if (IsPathSeparator(path[length - 1])) {
        if (!folderAllowed)
            return false;
        --length;
    }
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < length && !IsPathSeparator(path[end]))
            ++end;
        if (!IsUsablePathComponent(path.substr(start, end - start), true))
            return false;
        if (end >= length)
            return true;
        start = end + 1;
    }
}

// A name Windows opens as a device instead of a file (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM0 to COM9 and LPT0 to LPT9, also with the superscript digits 1 to 3), in any case, also
// when an extension, dots or blanks follow ("nul.txt", "COM1 .").
template <class Ch>
bool IsDeviceName(const std::basic_string<Ch>& part)
{
    size_t end = 0;
    while (end < part.size() && part[end] != Ch('.'))
        ++end;
    while (end > 0 && part[end - 1] == Ch(' '))
        --end;
    std::string base;
    for (size_t i = 0; i < end; ++i) {
        unsigned long code = static_cast<unsigned long>(part[i]);
        if (code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
        if (code == 0xB9 || code == 0xB2 || code == 0xB3)
            code = code == 0xB9 ? '1' : code == 0xB2 ? '2' : '3';
        if (code > 0x7F)
            return false;
        base.push_back(static_cast<char>(code));
    }
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

// The path of a file below the folder it is joined to, spelled the one way that folder's
// listing spells it: a confined relative path (IsConfinedRelativePath), with no "." component,
// no component ending in a dot or blank (Windows drops those, so "a.txt." would be a second
// name of "a.txt") and no device name. A single trailing separator (a folder) is allowed when
// folderAllowed. Names from a build description and names of package entries both follow it,
// so what a package writes is what the description can name.
template <class Ch>
bool IsPlainRelativePath(const std::basic_string<Ch>& path, bool folderAllowed)
{
    if (!IsConfinedRelativePath(path, folderAllowed))
        return false;
    size_t length = path.size();
    if (IsPathSeparator(path[length - 1]))
        --length;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && !IsPathSeparator(path[end]))
            ++end;
        const std::basic_string<Ch> part = path.substr(start, end - start);
        if (part.back() == Ch('.') || part.back() == Ch(' ') || IsDeviceName(part))
            return false;
        start = end + 1;
    }
    return true;
}

template <class Ch>
bool IsPlainRelativeFilePath(const std::basic_string<Ch>& path)
{
    return IsPlainRelativePath(path, false);
}

inline bool IsSinglePathComponent(const std::u16string& name)
{
    return IsSinglePathComponent<char16_t>(name);
}
inline bool IsSinglePathComponent(const std::wstring& name)
{
    return IsSinglePathComponent<wchar_t>(name);
}
inline bool IsConfinedRelativePath(const std::u16string& path, bool folderAllowed)
{
    return IsConfinedRelativePath<char16_t>(path, folderAllowed);
}
inline bool IsConfinedRelativePath(const std::wstring& path, bool folderAllowed)
{
    return IsConfinedRelativePath<wchar_t>(path, folderAllowed);
}
inline bool IsPlainRelativePath(const std::u16string& path, bool folderAllowed)
{
    return IsPlainRelativePath<char16_t>(path, folderAllowed);
}
inline bool IsPlainRelativePath(const std::wstring& path, bool folderAllowed)
{
    return IsPlainRelativePath<wchar_t>(path, folderAllowed);
}
