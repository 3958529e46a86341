// The start of an install and of an uninstall, and the write tests that decide whether the
// launcher needs the assistant for access rights.
#include <windows.h>
#include <shellapi.h>

#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"
#include "foundation/process_kill_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/client/process_match_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/wizard_pages.h"

// The key is opened for writing: an existing key that opens only for reading fails the test.
bool CLogic::CanWriteRegistry(const std::wstring& keyPath)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        Log(L"Can not write to reg path: " + keyPath);
        return false;
    }
    RegCloseKey(key);
    return true;
}

bool CLogic::CanWriteFolder(const std::wstring& folder)
{
    if (!IsDirectory(folder))
        return false;
    std::wstring path = folder + L"\\$test.bat";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    return true;
}

bool CLogic::CreateInstallFolder()
{
    std::wstring folder = m_strInstallFolder;
    return !folder.empty() && CreateDirectoryPath(folder);
}

bool CLogic::StartInstall()
{
    std::vector<AppListRecord> apps;
    if (ReadAppList(m_strInstallFolder, apps) && !apps.empty())
        Log(L"applist.dat is present, need to delete old icons");
    m_appList = apps;
    if (m_bGuest) {
        DeleteFileW((m_strInstallFolder + L"\\applist.dat").c_str());
        Log(L"Start - guest install");
        if (!PrepareGuestDirectory(m_strInstallFolder)) {
            ShowMessageString(93, msFolderProblem, mbOk, true);
            return true;
        }
        CreateMenuShortcuts();
        return false;
    }
    Log(L"");
    Log(L"--- Start Install ---");
    Log(L"");
    RunAssistant(eLauncherCmd_Install);
    return true;
}

bool CLogic::RunTemporaryUninstaller()
{
    std::wstring temp = GetTempDirectory();
    wchar_t name[MAX_PATH + 1] = {};
    if (temp.empty() || !GetTempFileNameW(temp.c_str(), L"UNS", 0, name)) {
        ShowMessageString(97, msFatal, 0, false);
        return false;
    }
    std::wstring reserved = name;
    DeleteFileOnReboot(reserved);
    std::wstring copy = reserved;
    size_t dot = copy.rfind(L'.');
    if (dot != std::wstring::npos && dot > copy.rfind(L'\\'))
        copy.erase(dot);
    copy += L".exe";
    if (!CopyFileReplace(GetModuleFilePath(), copy)) {
        ShowMessageString(97, msFatal, 0, false);
        return false;
    }
    DeleteFileOnReboot(copy);

    // The shortcut path of a guest installation arrives with its quotes; it is quoted again by
    // the rules the copy reads it with.
    std::u16string link = ReadFirstArgument(Utf16(m_strUninstallPath));
    std::u16string line;
    if (!TemporaryUninstallerCommandLine(Utf16(copy), m_bGuest, link, Utf16(GetModuleDirectory()),
                                         line)) {
        Log(L"Temporary uninstaller: a path holds a double quote or a control character");
        ShowMessageString(98, msFatal, 0, false);
        return false;
    }
    std::wstring commandLine = Wide(line);
    Log(L"Command line to run temporary uninstaller: " + commandLine);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, temp.c_str(),
                        &startup, &process)) {
        ShowMessageString(98, msFatal, 0, false);
        Log(L"Failed to start temporary uninstaller");
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Log(L"Temporary uninstaller successfully started");
    return true;
}

void CLogic::StartUninstall()
{
    bool guest = m_rc == rcUninstallGuest;
    EnableLanguageControls(false);
    Log(guest ? L"Process Uninstall Started in Guest mode"
              : L"Process Uninstall Started in Standard mode");
    ClearVirtualStore();
    // Launchers of this installation would hold its files: they are shown and ended first.
    FindOtherLaunchers(1);
    Sleep(100);
    if (!FindProcessesByPath(LauncherPath()).empty()) {
        Log(L"Other launchers of the installation still run");
        ShowMessageString(109, msFatal, 0, false);
        return;
    }
    if (!guest) {
        RunAssistant(eLauncherCmd_Uninstall);
        return;
    }
    ShowAssistantProgressPage();
    if (DialogWindow()) {
        NOTIFYICONDATAW icon = {};
        icon.cbSize = sizeof(icon);
        icon.hWnd = DialogWindow();
        icon.uID = 1;
        Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    if (!KillProcessesByPath(m_strInstallFolder + L"\\" + ClientProgramName())) {
        ShowMessageString(109, msFatal, 0, false);
        return;
    }
    Log(L"Install Folder: " + m_strInstallFolder);
    if (m_strInstallFolder.size() > 3 && IsDirectory(m_strInstallFolder)) {
        UninstallerParams params;
        params.ownerWindow = DialogWindow();
        params.shortcutPath = Wide(ReadFirstArgument(Utf16(m_strUninstallPath)));
        params.installFolder = m_strInstallFolder;
        params.launcherFileName = LauncherFileName();
        params.programsMenuFolder = Utf8ToWide(m_strFullName);
        params.productName = Wide(IconNameText(m_strIconName, m_strFullName));
        EnterCriticalSection(&m_uninstaller.Lock());
        m_uninstaller.m_params = params;
        LeaveCriticalSection(&m_uninstaller.Lock());
        m_uninstaller.Start();
        return;
    }
    AddUninstallLogLine(GetLangString(100));
    Log(L"Process Uninstall Finished");
    // The result page with the line above only (no second, contrary verdict under it).
    m_page = m_bSinglePageMode ? ssResult : wsResult;
    ShowStep(m_page);
}

void CLogic::AddUninstallLogLine(const std::wstring& text)
{
    Log(L"uninstall list: " + text);
    if (m_wizardControls.Exists(kResultList))
        m_wizardControls.AppendListLine(kResultList, Utf16(text));
}
