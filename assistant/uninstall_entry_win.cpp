/*
 * Writes the string values of an uninstall entry in the registry. WriteUninstallEntry fills a key
 * the caller has opened and still has to close, while WriteEntryTies opens an existing key under
 * HKEY_LOCAL_MACHINE by path and sets just the final path and product key.
 */
#include "assistant/uninstall_entry_win.h"

#include "foundation/registry_path_win.h"

const wchar_t kDisplayNameValue[] = L"DisplayName";
const wchar_t kUninstallStringValue[] = L"UninstallString";
const wchar_t kDisplayIconValue[] = L"DisplayIcon";
const wchar_t kInstallLocationValue[] = L"InstallLocation";
const wchar_t kInstallFinalPathValue[] = L"InstallFinalPath";
const wchar_t kHelpLinkValue[] = L"HelpLink";
const wchar_t kUrlInfoAboutValue[] = L"URLInfoAbout";
const wchar_t kUrlUpdateInfoValue[] = L"URLUpdateInfo";
const wchar_t kProductKeyValue[] = L"ProductKey";

namespace {

bool SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and includes the terminating null, as REG_SZ expects: "abc" gives (3 +
    // 1) * 2 = 8.
    DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
}

} // namespace

bool WriteUninstallEntry(HKEY key, const UninstallEntry& entry)
{
    const struct {
        const wchar_t* name;
        const std::wstring& value;
    } values[] = {
        {kDisplayNameValue, entry.displayName},
        {kUninstallStringValue, entry.uninstallString},
        {kDisplayIconValue, entry.displayIcon},
        {kInstallLocationValue, entry.installLocation},
        {kInstallFinalPathValue, entry.installFinalPath},
        {kHelpLinkValue, entry.helpLink},
        {kUrlInfoAboutValue, entry.urlInfoAbout},
        {kUrlUpdateInfoValue, entry.urlUpdateInfo},
        {kProductKeyValue, entry.productKey},
    };
    bool written = true;
    // The write stands before the &&, so one failed value does not keep the later ones from being
    // written; the result still becomes false.
    for (const auto& value : values)
        written = SetStringValue(key, value.name, value.value) && written;
    return written;
}

bool WriteEntryTies(const std::wstring& keyPath, const std::wstring& productKey,
                    const std::wstring& finalPath)
{
    HKEY key = nullptr;
    // Opens a link key itself instead of its target, so the check below can detect it. A missing
    // key fails here and is not created.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), REG_OPTION_OPEN_LINK,
                      KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // The link check comes first so that nothing is written to a link. A false result can still
    // leave the final path written without the product key.
    bool written = !IsRegistryLink(key) && SetStringValue(key, kInstallFinalPathValue, finalPath) &&
                   SetStringValue(key, kProductKeyValue, productKey);
    RegCloseKey(key);
    return written;
}
