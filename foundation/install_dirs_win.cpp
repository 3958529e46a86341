#include "foundation/install_dirs_win.h"

#include "foundation/registry_path_win.h"

#include <vector>

#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"

namespace {

const wchar_t kInstallSubkey[] = L"Install";

std::wstring ValueName(int index)
{
    std::u16string name = InstallDirValueName(index);
    return std::wstring(name.begin(), name.end());
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

} // namespace

CInstallDirs::CInstallDirs() = default;

CInstallDirs::~CInstallDirs()
{
    Close();
}

void CInstallDirs::Close()
{
    if (m_key) {
        ::RegCloseKey(m_key);
        m_key = nullptr;
    }
    m_opened = false;
}

bool CInstallDirs::Open(const std::wstring& regPath, HKEY root)
{
    m_regPath = regPath;
    m_root = root;
    Close();
    return OpenProductKey();
}

bool CInstallDirs::OpenProductKey()
{
    if (m_regPath.empty())
        return false;
    // Whatever rights the user has: read alone is enough for reading. A registry link anywhere
    // on the path is refused, so neither reads nor writes ever follow one.
    m_opened = OpenKeyPathWithoutLinks(m_root, m_regPath, MAXIMUM_ALLOWED, false, &m_key) ==
               KeyPathResult::Opened;
    if (!m_opened)
        m_key = nullptr;
    return m_opened;
}

void CInstallDirs::Read()
{
    if (!m_key && !OpenProductKey())
        return;
    HKEY install = nullptr;
    // A registry link in the list's place (the user may replace the subkey) is no list: its
    // target's values never name this product's folders.
    bool opened = ::RegOpenKeyExW(m_key, kInstallSubkey, REG_OPTION_OPEN_LINK, KEY_READ,
                                  &install) == ERROR_SUCCESS;
    if (opened && IsRegistryLink(install)) {
        ::RegCloseKey(install);
        opened = false;
    }
    if (!opened) {
        for (std::wstring& entry : m_entries)
            entry.clear();
        return;
    }
    for (int i = 0; i < kInstallDirCount; ++i) {
        std::wstring name = ValueName(i);
        std::vector<BYTE> data(kInstallDirBufferChars * sizeof(wchar_t));
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        LONG status = ::RegQueryValueExW(install, name.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_SUCCESS && IsUsableInstallDirValue(type, data.data(), size)) {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                              size / sizeof(wchar_t));
            text.resize(wcsnlen(text.c_str(), text.size()));
            NormalizeFolderPath(text);
            m_entries[i] = text;
        } else {
            m_entries[i].clear();
            RepairValue(name);
        }
    }
    ::RegCloseKey(install);
}

// Rewrites an unusable value as an empty REG_SZ, through its own write open; a user with
// read rights only leaves the value as it is.
void CInstallDirs::RepairValue(const std::wstring& name)
{
    HKEY install = nullptr;
    if (::RegOpenKeyExW(m_key, kInstallSubkey, REG_OPTION_OPEN_LINK, KEY_SET_VALUE, &install) !=
        ERROR_SUCCESS)
        return;
    const wchar_t empty[1] = {0};
    ::RegSetValueExW(install, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(empty),
                     sizeof(empty));
    ::RegCloseKey(install);
}

std::wstring CInstallDirs::GetFirst()
{
    Read();
    for (const std::wstring& entry : m_entries) {
        if (IsInstallationEntry(entry.size()))
            return entry;
    }
    return std::wstring();
}

int CInstallDirs::Find(const std::wstring& folder)
{
    std::wstring wanted = folder;
    NormalizeFolderPath(wanted);
    Read();
    if (wanted.empty())
        return -1; // an empty slot is no installation
    for (int i = 0; i < kInstallDirCount; ++i) {
        if (EqualIgnoringCase(m_entries[i], wanted))
            return i;
    }
    return -1;
}

void CInstallDirs::Write()
{
    if (!m_key && !m_regPath.empty()) {
        // Created one component at a time; a registry link on the way is never followed.
        if (OpenKeyPathWithoutLinks(m_root, m_regPath, KEY_READ | KEY_WRITE, true, &m_key) !=
            KeyPathResult::Opened)
            m_key = nullptr;
        m_opened = m_key != nullptr;
    }
    if (!m_key)
        return;
    HKEY install = nullptr;
    if (::RegCreateKeyExW(m_key, kInstallSubkey, 0, nullptr, REG_OPTION_OPEN_LINK,
                          KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &install,
                          nullptr) != ERROR_SUCCESS)
        return;
    if (IsRegistryLink(install)) {
        ::RegCloseKey(install);
        return;
    }
    for (int i = 0; i < kInstallDirCount; ++i) {
        const std::wstring& text = m_entries[i];
        ::RegSetValueExW(install, ValueName(i).c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(install);
}

bool CInstallDirs::Remove(const std::wstring& folder)
{
    std::wstring wanted = folder;
    NormalizeFolderPath(wanted);
    Read();
    if (!wanted.empty()) {
        for (std::wstring& entry : m_entries) {
            if (EqualIgnoringCase(entry, wanted)) {
                entry.clear();
                Write();
                break;
            }
        }
    }
    return Find(folder) == -1;
}

void CInstallDirs::DropMissing()
{
    Read();
    for (std::wstring& entry : m_entries) {
        if (!IsInstallationEntry(entry.size()) || IsFolderEmpty(entry))
            entry.clear();
    }
    Write();
}
