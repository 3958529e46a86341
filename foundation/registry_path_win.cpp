#include "foundation/registry_path_win.h"

#include <vector>

namespace {

std::vector<std::wstring> SplitKeyPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool HasEmptyComponent(const std::vector<std::wstring>& parts)
{
    for (const std::wstring& part : parts) {
        if (part.empty())
            return true;
    }
    return parts.empty();
}

class CHeldKey {
public:
    explicit CHeldKey(HKEY root) : m_key(root), m_owned(false) {}
    ~CHeldKey() { Reset(nullptr); }
    CHeldKey(const CHeldKey&) = delete;
    CHeldKey& operator=(const CHeldKey&) = delete;

    HKEY Get() const { return m_key; }
    void Reset(HKEY key)
    {
        if (m_owned && m_key)
            ::RegCloseKey(m_key);
        m_key = key;
        m_owned = key != nullptr;
    }
    HKEY Release()
    {
        HKEY key = m_key;
        m_key = nullptr;
        m_owned = false;
        return key;
    }

private:
    HKEY m_key;
    bool m_owned;
};

} // namespace

bool IsRegistryLink(HKEY key)
{
    DWORD type = REG_NONE;
    LONG status = ::RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    return status == ERROR_SUCCESS && type == REG_LINK;
}

KeyPathResult OpenKeyPathWithoutLinks(HKEY root, const std::wstring& path, REGSAM access,
                                      bool create, HKEY* key)
{
    *key = nullptr;
    std::vector<std::wstring> parts = SplitKeyPath(path);
    if (HasEmptyComponent(parts))
        return KeyPathResult::Failed;
    const REGSAM onTheWay = KEY_QUERY_VALUE | (create ? KEY_CREATE_SUB_KEY : 0);
    CHeldKey held(root);
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        REGSAM wanted = (last ? access : onTheWay) | KEY_QUERY_VALUE;
        HKEY next = nullptr;
        LONG status =
            ::RegOpenKeyExW(held.Get(), parts[i].c_str(), REG_OPTION_OPEN_LINK, wanted, &next);
        if (status == ERROR_FILE_NOT_FOUND) {
            if (!create)
                return KeyPathResult::Missing;
            // Created below the held key; should a link appear there meanwhile, it is opened
            // itself and refused below.
            status = ::RegCreateKeyExW(held.Get(), parts[i].c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK, wanted,
                                       nullptr, &next, nullptr);
        }
        if (status != ERROR_SUCCESS)
            return KeyPathResult::Failed;
        held.Reset(next);
        if (IsRegistryLink(held.Get()))
            return KeyPathResult::Refused;
    }
    *key = held.Release();
    return KeyPathResult::Opened;
}

KeyPathResult OpenDeepestExistingKey(HKEY root, const std::wstring& path, REGSAM access, HKEY* key,
                                     size_t* components)
{
    *key = nullptr;
    *components = 0;
    std::vector<std::wstring> parts = SplitKeyPath(path);
    if (HasEmptyComponent(parts))
        return KeyPathResult::Failed;
    CHeldKey held(root);
    for (size_t i = 0; i < parts.size(); ++i) {
        HKEY next = nullptr;
        LONG status = ::RegOpenKeyExW(held.Get(), parts[i].c_str(), REG_OPTION_OPEN_LINK,
                                      access | KEY_QUERY_VALUE, &next);
        if (status == ERROR_FILE_NOT_FOUND)
            break;
        if (status != ERROR_SUCCESS)
            return KeyPathResult::Failed;
        held.Reset(next);
        if (IsRegistryLink(held.Get()))
            return KeyPathResult::Refused;
        *components = i + 1;
    }
    if (*components == 0)
        return KeyPathResult::Missing;
    *key = held.Release();
    return *components == parts.size() ? KeyPathResult::Opened : KeyPathResult::Missing;
}
