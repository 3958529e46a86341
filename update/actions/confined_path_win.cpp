/*
 * Joins a relative name to a root folder and accepts the result only after two checks: the lexical
 * rules on the name, then a comparison of the canonical forms of root and result. Both work on the
 * text of the paths, so the target need not exist yet.
 */
#include "update/actions/confined_path_win.h"

#include <windows.h>

#include <vector>

#include "foundation/wide_text_win.h"
#include "update/actions/confined_path.h"

std::wstring CanonicalPath(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::vector<wchar_t> buffer(needed + 1);
    DWORD got = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    // When the buffer is too small the call returns the size it needs, so a result this large
    // means failure, not a path.
    if (got == 0 || got >= buffer.size())
        return std::wstring();
    std::wstring full(buffer.data(), got);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

bool IsPathUnder(const std::wstring& root, const std::wstring& path)
{
    if (root.empty() || path.size() < root.size())
        return false;
    if (CompareStringOrdinal(root.c_str(), int(root.size()), path.c_str(), int(root.size()),
                             TRUE) != CSTR_EQUAL)
        return false;
    if (path.size() == root.size())
        return true;
    // The match must end at a separator: C:\App covers C:\App\x but not C:\Apple.
    return root.back() == L'\\' || path[root.size()] == L'\\';
}

bool MakeConfinedPath(const std::wstring& root, const std::u16string& name, bool folderAllowed,
                      std::wstring& full)
{
    if (!IsConfinedRelativePath(name, folderAllowed))
        return false;
    const std::wstring canonicalRoot = CanonicalPath(root);
    if (canonicalRoot.empty())
        return false;
    std::wstring relative = Wide(name);
    for (wchar_t& c : relative) {
        if (c == L'/')
            c = L'\\';
    }
    // CanonicalPath strips the trailing separator, so it is remembered here and put back at the
    // end.
    const bool folder = relative.back() == L'\\';
    std::wstring joined = canonicalRoot;
    if (joined.back() != L'\\')
        joined += L'\\';
    joined += relative;
    const std::wstring canonical = CanonicalPath(joined);
    // The result must be longer than the root, so a name that resolves to the root itself is
    // refused.
    if (canonical.empty() || canonical.size() <= canonicalRoot.size() ||
        !IsPathUnder(canonicalRoot, canonical))
        return false;
    full = folder ? canonical + L"\\" : canonical;
    return true;
}
