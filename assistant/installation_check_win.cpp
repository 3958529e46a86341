#include "assistant/installation_check_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/install_list_win.h"
#include "assistant/launcher_image.h"
#include "assistant/safety_checks.h"
#include "assistant/uninstall_entry_win.h"
#include "assistant/wide_text_win.h"
#include "foundation/install_dirs_rules.h"
#include "foundation/registry_path_win.h"
#include "foundation/text_convert_win.h"

#include <windows.h>
#include <shlobj.h>
#include <userenv.h>

#include <algorithm>
#include <vector>

namespace {

void AddFolded(std::vector<std::u16string>& list, const std::wstring& folder)
{
    if (!folder.empty())
        list.push_back(Utf16(FoldPathCase(folder)));
}

std::wstring WithoutTrailingSlash(const std::wstring& path)
{
    std::wstring trimmed = path;
    while (trimmed.size() > 3 && trimmed.back() == L'\\')
        trimmed.pop_back();
    return trimmed;
}

void ForbiddenRoots(std::vector<std::u16string>& exact, std::vector<std::u16string>& trees)
{
    static const int kExactFolders[] = {
        CSIDL_PROGRAM_FILES,    CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_COMMON_APPDATA,   CSIDL_PROFILE,          CSIDL_APPDATA,
        CSIDL_LOCAL_APPDATA,    CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_PERSONAL,         CSIDL_COMMON_DOCUMENTS, CSIDL_STARTMENU,
        CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,         CSIDL_COMMON_PROGRAMS,
    };
    for (int csidl : kExactFolders)
        AddFolded(exact, SpecialFolder(csidl));
    std::wstring profile = SpecialFolder(CSIDL_PROFILE);
    size_t cut = profile.rfind(L'\\');
    if (cut != std::wstring::npos)
        AddFolded(exact, profile.substr(0, cut)); // the folder of all profiles

    wchar_t windows[MAX_PATH] = {};
    if (GetWindowsDirectoryW(windows, MAX_PATH))
        AddFolded(trees, windows);
    wchar_t system[MAX_PATH] = {};
    if (GetSystemDirectoryW(system, MAX_PATH))
        AddFolded(trees, system);
    AddFolded(trees, SpecialFolder(CSIDL_STARTUP));
    AddFolded(trees, SpecialFolder(CSIDL_COMMON_STARTUP));
}

bool FinalPath(const std::wstring& folder, std::wstring& finalPath)
{
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    wchar_t buffer[1024] = {};
    DWORD length = GetFinalPathNameByHandleW(handle, buffer, 1024, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= 1024)
        return false;
    finalPath.assign(buffer, length);
    const std::wstring prefix = L"\\\\?\\";
    if (finalPath.compare(0, prefix.size(), prefix) == 0)
        finalPath = finalPath.substr(prefix.size());
    return true;
}

} // namespace

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

bool IsStartupFolder(const std::wstring& folder)
{
    for (int csidl :
         {CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_ALTSTARTUP, CSIDL_COMMON_ALTSTARTUP}) {
        std::wstring startup = SpecialFolder(csidl);
        if (!startup.empty() && IsPathSameOrBelow(folder, startup))
            return true;
    }
    return false;
}

namespace {

bool IsAllowedFolderHere(const std::wstring& folder, bool asParent)
{
    std::vector<std::u16string> exact;
    std::vector<std::u16string> trees;
    ForbiddenRoots(exact, trees);
    // A new installation folder is made inside a shared folder such as the program files.
    if (asParent)
        exact.clear();
    if (!IsAllowedInstallFolder(Utf16(FoldPathCase(folder)), exact, trees))
        return false;
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true; // nothing there yet
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    std::wstring finalPath;
    if (!FinalPath(folder, finalPath))
        return false;
    // The final path may name a mapped or network drive differently; its system-folder test
    // is what counts.
    std::u16string folded = Utf16(FoldPathCase(finalPath));
    for (const std::u16string& root : trees) {
        if (IsSameOrBelow(folded, root))
            return false;
    }
    for (const std::u16string& root : exact) {
        if (IsSameOrBelow(folded, root) && IsSameOrBelow(root, folded))
            return false;
    }
    return true;
}

} // namespace

bool IsAllowedInstallFolderHere(const std::wstring& folder)
{
    return IsAllowedFolderHere(folder, false);
}

bool IsAllowedParentFolderHere(const std::wstring& folder)
{
    return IsAllowedFolderHere(folder, true);
}

bool IsMissingOrEmptyFolder(const std::wstring& folder)
{
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            empty = false;
    } while (empty && FindNextFileW(search, &entry));
    FindClose(search);
    return empty;
}

bool ReadMachineString(const std::wstring& keyPath, const wchar_t* valueName, size_t maxChars,
                       std::wstring& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(maxChars * sizeof(wchar_t));
    LONG status = RegQueryValueExW(key, valueName, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    value.assign(buffer.data());
    return true;
}

namespace {

enum class ValueState { Missing, Present, Unreadable };

ValueState ReadMachineValue(const std::wstring& keyPath, const wchar_t* valueName,
                            std::wstring& value)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ValueState::Missing : ValueState::Unreadable;
    status = RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND)
        return ValueState::Missing;
    return ReadMachineString(keyPath, valueName, 1024, value) ? ValueState::Present
                                                              : ValueState::Unreadable;
}

// A launcher program larger than this is none of ours.
const size_t kMaxLauncherBytes = 64 * 1024 * 1024;

// The entry's key name "<full name> <slot>" cut into its parts.
bool SplitEntryKeyName(const std::wstring& keyPath, std::wstring& fullName, int& slot)
{
    std::wstring name = keyPath.substr(keyPath.rfind(L'\\') + 1);
    if (name.size() < 3 || name[name.size() - 2] != L' ' || name.back() < L'0' ||
        name.back() > L'9')
        return false;
    fullName = name.substr(0, name.size() - 2);
    slot = name.back() - L'0';
    return true;
}

// The entry is in the exact form the installer writes for an installation in `location`: its
// display name that of its key name, its uninstall command and icon the launcher in that
// folder. launcherName: that launcher's file name.
bool IsInstallersEntry(const std::wstring& keyPath, const std::wstring& location,
                       std::wstring& launcherName)
{
    std::wstring fullName;
    int slot = -1;
    std::wstring displayName;
    std::wstring uninstallString;
    std::wstring displayIcon;
    if (!SplitEntryKeyName(keyPath, fullName, slot) ||
        !ReadMachineString(keyPath, kDisplayNameValue, 1024, displayName) ||
        displayName != Wide(UninstallDisplayName(Utf16(fullName), slot)) ||
        !ReadMachineString(keyPath, kUninstallStringValue, 1024, uninstallString) ||
        !ReadMachineString(keyPath, kDisplayIconValue, 1024, displayIcon))
        return false;
    size_t close = uninstallString.find(L'"', 1);
    std::u16string desktopLink;
    if (uninstallString.empty() || uninstallString[0] != L'"' || close == std::wstring::npos ||
        !CutDesktopLinkPath(Utf16(uninstallString), desktopLink))
        return false;
    std::wstring launcherPath = uninstallString.substr(1, close - 1);
    launcherName = Wide(FileNamePart(Utf16(launcherPath)));
    return IsPlainComponentName(Utf16(launcherName)) &&
           launcherPath == location + L"\\" + launcherName &&
           uninstallString == Wide(UninstallString(Utf16(launcherPath), desktopLink)) &&
           displayIcon == Wide(DisplayIconValue(Utf16(launcherPath)));
}

// The launcher in the held folder carries regPath in its own configuration (every language
// version of it).
bool LauncherCarriesRegPath(CTreeWalker& folder, const std::wstring& launcherName,
                            const std::wstring& regPath)
{
    std::string image;
    if (!folder.ReadRootFile(launcherName, kMaxLauncherBytes, image))
        return false;
    std::vector<std::string> regPaths = LauncherImageRegPaths(image);
    for (const std::string& named : regPaths) {
        if (!SamePath(Utf8ToWide(named), regPath))
            return false;
    }
    return !regPaths.empty();
}

// An entry without "ProductKey" (written before entries named their product key) is one of
// regPath only when nothing the user can write decides it: the installer wrote it (its exact
// form, in the administrators' uninstall key) and the launcher in its folder, read on a handle of
// the folder where the entry says it is, carries regPath in its own configuration. A list the
// user writes can then hand over neither another vendor's folder nor another product's. A
// recognised entry gets its product key and final path, so the question is asked once.
bool IsOlderEntryOfProduct(const std::wstring& keyPath, const std::wstring& location,
                           const std::wstring& regPath)
{
    std::wstring launcherName;
    if (!IsInstallersEntry(keyPath, location, launcherName))
        return false;
    std::wstring folder = NormalizedFolder(location);
    CTreeWalker walker;
    if (!walker.Open(folder, WalkAccess::List) || !SamePath(walker.RootPath(), folder) ||
        !LauncherCarriesRegPath(walker, launcherName, regPath))
        return false;
    return WriteEntryTies(keyPath, regPath, walker.RootPath());
}

} // namespace

bool IsEntryOfInstallation(const std::wstring& keyPath, const std::wstring& folder,
                           const std::wstring& regPath)
{
    std::wstring location;
    if (!ReadMachineString(keyPath, kInstallLocationValue, 1024, location) ||
        !SamePath(NormalizedFolder(location), NormalizedFolder(folder)))
        return false;
    std::wstring productKey;
    switch (ReadMachineValue(keyPath, kProductKeyValue, productKey)) {
    case ValueState::Present:
        return SamePath(productKey, regPath);
    case ValueState::Missing:
        return IsOlderEntryOfProduct(keyPath, location, regPath);
    case ValueState::Unreadable:
        break;
    }
    return false;
}

namespace {

std::wstring EntryKeyPath(const std::wstring& fullName, int slot)
{
    return Wide(UninstallKeyPath(UninstallKeyName(Utf16(fullName), slot)));
}

bool RecordedFinalPath(const std::wstring& keyPath, std::wstring& finalPath)
{
    if (ReadMachineString(keyPath, kInstallFinalPathValue, 1024, finalPath))
        return true;
    // Written before the final path was recorded: the folder must be exactly where the entry
    // says, with no link on the way.
    std::wstring location;
    if (!ReadMachineString(keyPath, kInstallLocationValue, 1024, location))
        return false;
    finalPath = NormalizedFolder(location);
    return true;
}

// The folder as it is now: missing (nothing to act on), or a real folder at the final path.
bool IsMissingOrAt(const std::wstring& folder, const std::wstring& finalPath)
{
    CTreeWalker walker;
    if (walker.Open(folder))
        return SamePath(walker.RootPath(), finalPath);
    return !walker.Refused() && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// A folder missing from the list (its list write failed, or the list cannot be read) is still
// registered by an entry this assistant wrote for it: one that names this product key and
// records the folder's final path. The list only gives an installation its slot.
int EntrySlotOfFolder(const std::wstring& regPath, const std::wstring& fullName,
                      const std::wstring& folder)
{
    for (int slot = 0; slot < kInstallDirCount; ++slot) {
        std::wstring keyPath = EntryKeyPath(fullName, slot);
        std::wstring productKey;
        std::wstring location;
        std::wstring finalPath;
        if (ReadMachineValue(keyPath, kProductKeyValue, productKey) == ValueState::Present &&
            SamePath(productKey, regPath) &&
            ReadMachineString(keyPath, kInstallFinalPathValue, 1024, finalPath) &&
            ReadMachineString(keyPath, kInstallLocationValue, 1024, location) &&
            SamePath(NormalizedFolder(location), NormalizedFolder(folder)))
            return slot;
    }
    return -1;
}

} // namespace

bool IsInstalledRoot(const std::wstring& fullName, int slot, const CTreeWalker& walker)
{
    std::wstring finalPath;
    return walker.IsOpen() && RecordedFinalPath(EntryKeyPath(fullName, slot), finalPath) &&
           SamePath(walker.RootPath(), finalPath);
}

bool FindRegisteredInstallation(const std::wstring& regPath, const std::wstring& fullName,
                                const std::wstring& folder, int& slot)
{
    slot = -1;
    if (!IsAllowedProductRegPath(Utf16(regPath)) || !IsAllowedShortcutName(Utf16(fullName)))
        return false;
    if (!IsAllowedInstallFolderHere(folder))
        return false;
    int listed = FindInInstallList(regPath, folder);
    if (listed < 0)
        listed = EntrySlotOfFolder(regPath, fullName, folder);
    if (listed < 0)
        return false;
    std::wstring keyPath = EntryKeyPath(fullName, listed);
    if (!IsEntryOfInstallation(keyPath, folder, regPath))
        return false;
    std::wstring finalPath;
    if (!RecordedFinalPath(keyPath, finalPath) || !IsMissingOrAt(folder, finalPath))
        return false;
    slot = listed;
    return true;
}

std::vector<std::wstring> RegisteredFolders(const std::wstring& regPath,
                                            const std::wstring& fullName)
{
    std::vector<std::wstring> folders;
    if (!IsAllowedProductRegPath(Utf16(regPath)) || !IsAllowedShortcutName(Utf16(fullName)))
        return folders;
    InstallDirEntries entries;
    ReadInstallList(regPath, entries);
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        std::wstring folder = Wide(entries[slot]);
        std::wstring keyPath =
            Wide(UninstallKeyPath(UninstallKeyName(Utf16(fullName), static_cast<int>(slot))));
        if (folder.size() >= 3 && IsEntryOfInstallation(keyPath, folder, regPath))
            folders.push_back(folder);
    }
    return folders;
}

bool MayWriteUninstallEntry(const std::wstring& keyPath, const std::wstring& folder,
                            const std::wstring& regPath)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), REG_OPTION_OPEN_LINK,
                                KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    if (IsEntryOfInstallation(keyPath, folder, regPath))
        return true;
    std::wstring productKey;
    return ReadMachineValue(keyPath, kProductKeyValue, productKey) == ValueState::Present &&
           SamePath(productKey, regPath);
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    std::wstring left = WithoutTrailingSlash(a);
    std::wstring right = WithoutTrailingSlash(b);
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

bool IsPathSameOrBelow(const std::wstring& path, const std::wstring& root)
{
    std::wstring base = WithoutTrailingSlash(root);
    if (base.empty() || path.size() < base.size())
        return false;
    if (path.size() > base.size() && path[base.size()] != L'\\' && base.back() != L'\\')
        return false;
    return SamePath(path.substr(0, base.size()), base);
}

bool IsDesktopFolder(const std::wstring& folder, unsigned long launcherProcessId)
{
    std::vector<std::wstring> desktops = {SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY)};
    HANDLE process = launcherProcessId
                         ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, launcherProcessId)
                         : nullptr;
    HANDLE token = nullptr;
    if (process &&
        OpenProcessToken(process, TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, &token)) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(
                SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, token, SHGFP_TYPE_CURRENT, path)))
            desktops.push_back(path);
        CloseHandle(token);
    } else {
        desktops.push_back(SpecialFolder(CSIDL_DESKTOPDIRECTORY));
    }
    if (process)
        CloseHandle(process);
    for (const std::wstring& desktop : desktops) {
        if (!desktop.empty() && SamePath(folder, desktop))
            return true;
    }
    return false;
}

namespace {

// The launcher's own token (not ours) is granted every right of `access` by the descriptor.
bool LauncherIsGranted(PSECURITY_DESCRIPTOR descriptor, DWORD access, GENERIC_MAPPING mapping,
                       unsigned long launcherProcessId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, launcherProcessId);
    if (!process)
        return false;
    HANDLE token = nullptr;
    HANDLE impersonation = nullptr;
    bool granted = false;
    if (OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY, &token) &&
        DuplicateToken(token, SecurityIdentification, &impersonation)) {
        PRIVILEGE_SET privileges;
        DWORD privilegesSize = sizeof(privileges);
        DWORD grantedAccess = 0;
        BOOL allowed = FALSE;
        MapGenericMask(&access, &mapping);
        granted = AccessCheck(descriptor, impersonation, access, &mapping, &privileges,
                              &privilegesSize, &grantedAccess, &allowed) &&
                  allowed && (grantedAccess & access) == access;
    }
    if (impersonation)
        CloseHandle(impersonation);
    if (token)
        CloseHandle(token);
    CloseHandle(process);
    return granted;
}

const SECURITY_INFORMATION kAccessCheckParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

bool LauncherMayUseKey(HKEY key, DWORD access, unsigned long launcherProcessId)
{
    DWORD size = 0;
    RegGetKeySecurity(key, kAccessCheckParts, nullptr, &size);
    if (size == 0)
        return false;
    std::vector<unsigned char> descriptor(size);
    if (RegGetKeySecurity(key, kAccessCheckParts, descriptor.data(), &size) != ERROR_SUCCESS)
        return false;
    GENERIC_MAPPING mapping = {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
    return LauncherIsGranted(descriptor.data(), access, mapping, launcherProcessId);
}

// Keys a product key may be made in without asking whose they are: the software key itself.
const size_t kSharedKeyComponents = 1;
// Uninstall entries read when looking for this launcher's products; far more are not a machine's.
const DWORD kMaxUninstallEntries = 20000;

std::wstring ParentKeyPath(const std::wstring& path)
{
    size_t cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// Another product of this launcher has its key right in parentPath (a vendor key shared by the
// vendor's products): an uninstall entry written by this assistant names a key there.
bool HoldsRegisteredProductKey(const std::wstring& parentPath)
{
    std::wstring entriesPath = ParentKeyPath(Wide(UninstallKeyPath(u"x")));
    HKEY entries = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entriesPath.c_str(), 0, KEY_ENUMERATE_SUB_KEYS,
                      &entries) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD index = 0; index < kMaxUninstallEntries && !found; ++index) {
        wchar_t name[256] = {};
        DWORD length = 256;
        if (RegEnumKeyExW(entries, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        std::wstring productKey;
        found = ReadMachineString(Wide(UninstallKeyPath(Utf16(name))), kProductKeyValue, 1024,
                                  productKey) &&
                SamePath(ParentKeyPath(productKey), parentPath);
    }
    RegCloseKey(entries);
    return found;
}

// A product key that does not exist yet may be made where the launcher's account could make it
// itself, right in the software key, or beside another product key of this launcher.
bool IsPlaceForNewProductKey(const std::wstring& regPath, unsigned long launcherProcessId)
{
    HKEY deepest = nullptr;
    size_t components = 0;
    KeyPathResult walked =
        OpenDeepestExistingKey(HKEY_LOCAL_MACHINE, regPath, READ_CONTROL, &deepest, &components);
    if (walked != KeyPathResult::Missing || !deepest)
        return false;
    bool allowed = components == kSharedKeyComponents ||
                   LauncherMayUseKey(deepest, KEY_CREATE_SUB_KEY, launcherProcessId);
    RegCloseKey(deepest);
    if (allowed)
        return true;
    std::wstring parent = ParentKeyPath(regPath);
    size_t parentComponents = std::count(parent.begin(), parent.end(), L'\\') + 1;
    return components == parentComponents && HoldsRegisteredProductKey(parent);
}

} // namespace

bool IsSharedInstallRoot(const std::wstring& finalPath)
{
    std::wstring path = WithoutTrailingSlash(finalPath);
    if (path.size() == 2 && path[1] == L':')
        return true; // a drive root
    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        std::wstring shared = SpecialFolder(csidl);
        if (!shared.empty() && SamePath(path, shared))
            return true;
    }
    return false;
}

bool LauncherMayAddFolder(HANDLE folder, unsigned long launcherProcessId)
{
    DWORD size = 0;
    GetKernelObjectSecurity(folder, kAccessCheckParts, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<unsigned char> descriptor(size);
    if (!GetKernelObjectSecurity(folder, kAccessCheckParts, descriptor.data(), size, &size))
        return false;
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                               FILE_ALL_ACCESS};
    return LauncherIsGranted(descriptor.data(), FILE_ADD_SUBDIRECTORY, mapping, launcherProcessId);
}

bool IsOwnProductKeyOrNew(const std::wstring& regPath, const std::wstring& fullName,
                          unsigned long launcherProcessId)
{
    HKEY key = nullptr;
    KeyPathResult opened = OpenKeyPathWithoutLinks(HKEY_LOCAL_MACHINE, regPath,
                                                   KEY_QUERY_VALUE | READ_CONTROL, false, &key);
    if (opened == KeyPathResult::Missing)
        return IsPlaceForNewProductKey(regPath, launcherProcessId);
    if (opened != KeyPathResult::Opened)
        return false;
    // The launcher's account could already do anything to the key: giving it the product's
    // rights grants it nothing new.
    bool userOwnsIt = LauncherMayUseKey(key, KEY_ALL_ACCESS, launcherProcessId);
    RegCloseKey(key);
    if (userOwnsIt)
        return true;
    InstallDirEntries entries;
    ReadInstallList(regPath, entries);
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        if (entries[slot].empty())
            continue;
        std::wstring keyPath =
            Wide(UninstallKeyPath(UninstallKeyName(Utf16(fullName), static_cast<int>(slot))));
        if (IsEntryOfInstallation(keyPath, Wide(entries[slot]), regPath))
            return true;
    }
    return false;
}
