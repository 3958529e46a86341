// CLogic::init and the start-up helpers: configuration keys, migrations, the runtime probe,
// run mode, language, client update data and server choice.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>

#include "foundation/crc32.h"
#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/config/launcher_config.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"
#include "launcher/messages/message_rules.h"
#include "launcher/placeholders.h"
#include "launcher/placeholders_win.h"
#include "launcher/startup/system_library_win.h"
#include "update/actions/actions_applier_win.h"
#include "ui/lang/launcher_lang_table.h"

namespace {

// A path without a backslash is returned whole.
std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The field holds several addresses, so the resource is loaded here for DecodePlaceholderList
// instead of going through ReadPlaceholder, which returns a single value.
std::vector<std::string> ServerUrlPlaceholder()
{
    size_t size = 0;
    const void* data = LoadResourceData("SERVER_URL", 133, &size);
    if (!data)
        return {};
    return DecodePlaceholderList(static_cast<const uint8_t*>(data), size, "SERVER_URL_HERE:");
}

bool IsWebAddress(const std::string& url)
{
    // compare cuts the range at the end of url, so a shorter text is simply unequal. The case must
    // match as well.
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

// The folder of state files: the install folder, or the program's own folder while there is
// none (never the current directory).
std::wstring StateFolder(const std::wstring& installFolder)
{
    return installFolder.empty() ? GetModuleDirectory() : installFolder;
}

// Reads the whole file or fails: a file larger than limit is refused, not cut, and an empty one
// succeeds. After a failed read content may hold a buffer of the file's size, so use it only when
// the result is true.
bool ReadSmallFile(const std::wstring& path, std::string& content, size_t limit)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              static_cast<uint64_t>(size.QuadPart) <= limit;
    if (ok) {
        content.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = content.empty() ||
             (ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &read, nullptr) &&
              read == content.size());
    }
    CloseHandle(file);
    return ok;
}

} // namespace

// Returns false when the run mode is unknown or the language cannot be set up, and throws a string
// literal when the update data or the server choice fails. True means that start-up may go on or
// that Finish has been called. The steps build on each other: the argument gives the install
// folder, the configuration gives names and migrations, and the run mode decides whether a server
// is needed.
bool CLogic::init(int rc, std::wstring argument)
{
    m_strArgument = argument;
    m_rc = rc;
    m_checker.SetPlatform(m_osInfo.Is64Bit() ? 2 : 1);
    if (rc == rcUninstallFrom || rc == rcUninstallGuest) {
        // The temporary uninstaller gets the folder quoted; an unquoted one is taken whole.
        m_strInstallFolder = !argument.empty() && argument[0] == L'"'
                                 ? Wide(ReadFirstArgument(Utf16(argument)))
                                 : argument;
    } else if (rc == rcDownload) {
        // The handle comes as text in the argument; CheckWriteRights posts to this window when a
        // guest download cannot write.
        m_hClientWindow = reinterpret_cast<HWND>(ParseClientWindowArgument(Utf16(argument)));
    } else if (rc == rcSetLongName) {
        // The argument carries the folder and a remainder; from here on m_strArgument holds just
        // the remainder.
        std::u16string folder, rest;
        SplitSetLongNameArgument(Utf16(argument), folder, rest);
        m_strInstallFolder = Wide(folder);
        m_strArgument = Wide(rest);
    }
    m_bDebug = IsDebugMode();

    const OSVERSIONINFOEXW& version = m_osInfo.Version();
    LaunchSettings settings =
        ReadLaunchSettings(m_configDoc, m_bAutomatic, static_cast<int>(version.dwMajorVersion),
                           static_cast<int>(version.dwMinorVersion));
    m_strWindowClass = Utf8ToWide(settings.windowClass);
    m_strShortName = settings.shortName;
    m_strFullName = settings.fullName;
    m_strIconName = settings.iconName;
    m_strLicensePath = settings.licensePath;
    m_strProcess = settings.process;
    LoadMigrations();
    m_strClientCommand = settings.clientCommand;
    m_bSkipIconsPage = settings.skipIconsPage;
    // The switch from SetStartSwitches went into ReadLaunchSettings above, and the resulting
    // setting replaces it here.
    m_bAutomatic = settings.automatic;
    if (!settings.promoUrl.empty()) {
        // Only a web address is handed to the shell.
        if (IsWebAddress(settings.promoUrl))
            ShellExecuteW(nullptr, L"open", Utf8ToWide(settings.promoUrl).c_str(), nullptr, nullptr,
                          SW_SHOWNORMAL);
        else
            Log(L"promoURL is not a web address, not opened");
    }
    m_bSilentDownloadAllowed = settings.silentDownload;
    m_bProgressFromZero = settings.progressFromZero;
    m_bIconDesktop = settings.iconDesktop;
    m_bIconStartMenu = settings.iconStartMenu;
    m_bIconPrograms = settings.iconPrograms;
    m_bIconProgramsFolder = settings.iconProgramsFolder;
    m_strCudKey = settings.cudKey;
    // Points into the buffer of m_strCudKey, so changing that string later would leave the pointer
    // dangling. The URL selector is given this pointer below.
    m_pCudKey = m_strCudKey.c_str();

    // Has to be read before DetectRunMode, which looks up the program's own folder in this list.
    m_installDirs.Open(Utf8ToWide(m_strRegPath), HKEY_LOCAL_MACHINE);
    m_installDirs.Read();

    // An address placed in the program's resource wins over the one from the configuration.
    m_strUpdateUrl = ReadPlaceholder("UPDATE_PATH", 134, "UPDATE_PATH_HERE:");
    if (m_strUpdateUrl.empty())
        m_strUpdateUrl = settings.updateUrl;

    SkinOptions skin = ReadSkinOptions(m_skinDoc);
    m_bBackNextArrowsInText = skin.backNextArrowsInText;
    m_bPageNumeration = skin.pageNumeration;
    m_bSinglePageMode = skin.singlePageMode;
    m_strFullNameW = Utf8ToWide(m_strFullName);

    UnpackFonts();
    InitFonts();

    // Applies when the program runs under the launcher's own file name, compared without case as
    // Windows file names are, and migrations are configured. If StartSetLongName succeeds, this
    // run ends here: init returns true with neither run mode nor language set.
    std::wstring ownPath = GetModuleFilePath();
    if (_wcsicmp(FileNameOf(ownPath).c_str(), LauncherFileName().c_str()) == 0 &&
        !m_migrations.empty() && StartSetLongName(m_strShortName, m_strFullName, m_migrations)) {
        Finish();
        return true;
    }

    // Windows 10 and later include the Universal C Runtime. On older systems one absent library
    // from the probe list is enough to count it as missing.
    if (version.dwMajorVersion >= 10) {
        m_bUcrtPresent = true;
    } else {
        Log(L"Checking for UCRT...");
        bool all = true;
        for (const char16_t* name : UcrtProbeLibraries()) {
            if (!IsSystemLibraryPresent(Wide(name)))
                all = false;
        }
        m_bUcrtPresent = all;
        Log(all ? L"UCRT is present, OK" : L"UCRT is not present!");
    }
    // The package address is worked out just for systems without the runtime; otherwise m_strKbUrl
    // is left as it was.
    if (!m_bUcrtPresent) {
        KbChoice choice = ChooseKbPackage(
            static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
            version.wProductType == VER_NT_WORKSTATION, m_osInfo.Is64Bit());
        m_strKbUrl = KbPackageUrl(choice, settings.kbWorkstationBase, settings.kbServerBase);
    }

    DetectRunMode();
    if (m_runMode == rmUnknown)
        return false;
    m_pageSet = PageSetFor(m_runMode);
    // Fast mode applies to updates alone, so the switch is dropped once another mode has been
    // decided.
    if (m_runMode != rmUpdate)
        m_bFast = false;
    if (!InitLanguage()) {
        FreeLanguageTable();
        return false;
    }
    // Modes without network use are ready at this point and skip the update data and the server
    // choice.
    if (!m_bNetworkNeeded)
        return true;

    std::vector<std::string> servers = ServerUrlPlaceholder();
    m_urlSelector.SetLogFunction(&CLogic::LogSink, this);
    m_urlSelector.SetLogging(m_pLog != nullptr);
    m_urlSelector.SetCudKey(m_pCudKey);
    // The path depends on m_strInstallFolder as it stands now; with an empty folder the file lies
    // beside the program.
    std::wstring cudPath =
        StateFilePath(StateFolder(m_strInstallFolder), StateFile::kClientUpdateData);
    // True means that the configuration has changed since the checksum was stored. Update data
    // saved under the earlier configuration must go before InitCUD is given the path.
    if (CheckCifDat())
        DeleteFileW(cudPath.c_str());
    // The thrown value is a const char*, so a handler for std::exception does not catch it.
    if (!m_urlSelector.InitCUD(FindClientUpdateData(m_configDoc), servers, Utf16(cudPath),
                               m_bDebug))
        throw "Failed to initialize client update data";
    if (!m_urlSelector.SelectServerURL())
        throw "Failed to select server URL";
    return true;
}

// The flag is a value in the current user's registry, in the parent key of m_strRegPath. A missing
// key or value means no debug mode.
bool CLogic::IsDebugMode()
{
    std::u16string parent = RegPathParent(Utf16(Utf8ToWide(m_strRegPath)));
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(parent).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, L"CelvixDebugMode", nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // The type is checked because a short string would also fit into the four bytes and read as a
    // nonzero number.
    return result == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

// The result tells whether there are migrations; init ignores it and tests m_migrations itself.
bool CLogic::LoadMigrations()
{
    m_migrations = ReadMigrations(m_configDoc);
    return !m_migrations.empty();
}

// Collects the facts from disk and registry and leaves the decision to the free function of the
// same name. It needs m_rc, the install folder and m_installDirs to be set.
void CLogic::DetectRunMode()
{
    RunModeInput input;
    input.rc = m_rc;
    std::wstring ownPath = GetModuleFilePath();
    std::wstring ownFolder = GetModuleDirectory();
    input.ownFileName = Utf16(FileNameOf(ownPath));
    input.launcherFileName = Utf16(LauncherFileName());
    // In this mode the install folder came with the argument, so the guest file is looked for
    // there and not beside the running program.
    if (m_rc == rcSetLongName) {
        input.guestFileInInstallFolder =
            FileExists(StateFilePath(m_strInstallFolder, StateFile::kGuest));
    } else {
        input.guestFileInProgramFolder = FileExists(StateFilePath(ownFolder, StateFile::kGuest));
        input.programFolderRegistered = m_installDirs.Find(ownFolder) >= 0;
    }
    // The "::" is required: without it the name would find this member, which takes no argument.
    RunModeDecision decision = ::DetectRunMode(input);
    Log(L"Launcher run mode: ", false);
    LogUtf8(decision.logText);
    m_runMode = decision.mode;
    m_bNetworkNeeded = decision.network;
    m_bGuest = decision.guest;
}

// Returns true when the stored checksum is missing, unreadable, longer than 16 bytes or does not
// match m_configCrc, and then stores the present one. On a first start there is no file, so the
// answer is true; when a later start finds a matching file, it is false and nothing is written.
bool CLogic::CheckCifDat()
{
    std::wstring path =
        StateFilePath(StateFolder(m_strInstallFolder), StateFile::kConfigurationCrc);
    std::string content;
    if (ReadSmallFile(path, content, 16) && CifMatches(content, m_configCrc))
        return false;
    // Deleted first so that, if the new file cannot be created, no outdated checksum stays behind
    // to match later.
    DeleteFileW(path.c_str());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        std::string bytes = CifContent(m_configCrc);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    return true;
}

// Makes the folder if needed, tests that it can be written to and puts the guest file in it. Each
// step runs only if the one before succeeded.
bool CLogic::PrepareGuestDirectory(const std::wstring& folder)
{
    Log(L"prepare guest directory .. ", false);
    std::wstring path = folder;
    bool ok = IsDirectory(path) || CreateDirectoryPath(path);
    if (ok)
        ok = CanWriteFolder(folder);
    if (ok) {
        // The file stays empty, because DetectRunMode looks only at whether it exists.
        HANDLE file = CreateFileW(StateFilePath(folder, StateFile::kGuest).c_str(), GENERIC_WRITE,
                                  0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = file != INVALID_HANDLE_VALUE;
        if (ok)
            CloseHandle(file);
    }
    if (ok) {
        Log(L"OK");
        return true;
    }
    Log(L"prepare guest directory .. fail");
    return false;
}

// True lets the caller go on; false means that the run was finished or a fatal message is
// displayed. Modes other than update and download are not tested.
bool CLogic::CheckWriteRights()
{
    if (m_runMode != rmUpdate && m_runMode != rmDownload)
        return true;
    ClearVirtualStore();
    bool folder =
        CanWriteFolder(m_strInstallFolder.empty() ? GetModuleDirectory() : m_strInstallFolder);
    // A guest run skips the registry tests, so for it the folder alone decides.
    bool registry = m_bGuest;
    if (!registry) {
        std::wstring path = Utf8ToWide(m_strRegPath);
        registry = CanWriteRegistry(path) && CanWriteRegistry(path + L"\\Install") &&
                   CanWriteRegistry(path + L"\\Language") && CanWriteRegistry(path + L"\\Login");
    }
    if (folder && registry)
        return true;
    // Outside guest mode the assistant is started to obtain the rights, and the caller goes on. A
    // guest run has no such way and ends below.
    if (!m_bGuest) {
        RunAssistant(eLauncherCmd_GetRights);
        return true;
    }
    // A download run reports to the client's window, if it has one, and finishes without
    // displaying a message page.
    if (m_runMode == rmDownload) {
        if (m_hClientWindow)
            PostMessageW(m_hClientWindow, eWindowsMessage_LauncherConnected, 0, 1);
        Finish();
        return false;
    }
    ShowMessageString(70, msFatal, mbOk, false);
    return false;
}

// Windows can redirect a program's writes to protected folders into a per-user VirtualStore, whose
// copies then hide the real files. This removes the copies that belong to the install folder.
void CLogic::ClearVirtualStore()
{
    // A drive root such as "C:\" has three characters. Anything that short is left alone, because
    // a whole tree is deleted below.
    if (m_strInstallFolder.size() < 4)
        return;
    Log(L"");
    Log(L"Clear virtual store path", false);
    wchar_t local[MAX_PATH] = {};
    std::wstring localAppData;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)))
        localAppData = local;
    // The install folder comes from the command line: only its canonical form is used.
    wchar_t canonical[32768];
    // Resolves parts such as "..": "C:\A\..\B" becomes "C:\B". When the buffer is too small the
    // call returns the size it needs, so a length of 32768 or more counts as failure and gives an
    // empty folder.
    DWORD length = GetFullPathNameW(m_strInstallFolder.c_str(), 32768, canonical, nullptr);
    std::wstring folder =
        length > 0 && length < 32768 ? std::wstring(canonical, length) : std::wstring();
    std::wstring target = Wide(VirtualStoreFolder(Utf16(localAppData), Utf16(folder)));
    // An empty target must stop here, before it can reach RemoveDirectoryTree.
    if (target.empty()) {
        Log(L" .. not found");
        Log(L"");
        return;
    }
    Log(L"  " + target, true);
    if (IsDirectory(target)) {
        RemoveDirectoryTree(target);
        Log(L" .. OK");
    } else {
        Log(L" .. not found");
    }
    Log(L"");
}

std::wstring CLogic::LauncherFileName() const
{
    return Utf8ToWide(LauncherCopyFileName(m_configDoc));
}

// Needs a non-empty install folder; otherwise the result would be a path from the root of the
// current drive. BuildAppID tests for this first.
std::wstring CLogic::LauncherPath() const
{
    return m_strInstallFolder + L"\\" + LauncherFileName();
}

// Derives the taskbar identity from the full name and a checksum over icon and install folder, so
// that installs of the same name in different folders can be told apart. It has to run again when
// the folder or the name changes.
void CLogic::BuildAppID()
{
    std::wstring name = Utf8ToWide(m_strFullName);
    std::wstring exe = m_strInstallFolder.empty() ? std::wstring() : LauncherPath();
    std::string folder = WideToAnsi(m_strInstallFolder);
    size_t iconSize = 0;
    const void* icon = LoadResourceData(MAKEINTRESOURCEA(3), 101, &iconSize);
    uint32_t crc = Crc32(icon, icon ? iconSize : 0);
    // Continues the icon's checksum instead of starting a new one, so both inputs count in a
    // single value. Without an icon the folder is still included.
    crc = Crc32Continue(folder.data(), folder.size(), crc);
    std::wstring id = Wide(AppIdText(Utf16(name), crc));
    m_strAppId = Wide(AppIdArgument(Utf16(id)));
    // Without a dialog window only m_strAppId is set, and the taskbar is not told.
    if (DialogWindow())
        SetTaskbarIdentity(DialogWindow(), id, name, exe);
}
