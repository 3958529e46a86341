// The end of a rename on the launcher's side: the assistant has moved the folder and
// re-registered it; the shortcuts follow, the action is recorded and the renamed launcher starts.
#include <windows.h>

#include "foundation/file_system_win.h"
#include "foundation/shortcuts_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/logic/logic.h"
#include "update/actions/actions_applier_win.h"

bool CLogic::RunSetLongName()
{
    SetLongNameValues values = ParseSetLongNameValues(Utf16(m_strArgument));
    if (!IsAcceptableNewFolder(values.newFolder)) {
        Log(L"SetLongName - new folder refused: " + Wide(values.newFolder));
        return false;
    }
    std::wstring newFolder = Wide(values.newFolder);
    while (newFolder.size() > 3 && newFolder.back() == L'\\')
        newFolder.pop_back();
    // The user's shortcuts into the old folder (the launcher's and the applications') point at
    // nothing now: they go, and the records of the rename make them anew in the new folder.
    DeleteShortcutsIntoFolder(m_strInstallFolder, Wide(values.oldLongName));
    m_strInstallFolder = newFolder;
    // The list of installations has changed under the assistant.
    m_installDirs.Read();
    if (m_bGuest)
        CreateMenuShortcuts();
    else
        CreateDesktopIcons();
    if (values.actionId != 0) {
        CActionsApplier applier;
        applier.SetInstallFolder(newFolder);
        applier.LoadChanges();
        applier.AddChange(values.actionId);
    }
    std::u16string line;
    if (!RelaunchCommandLine(Utf16(newFolder), Utf16(LauncherFileName()), line))
        return false;
    std::wstring commandLine = Wide(line);
    Log(L"SetLongName - run launcher from: ", false);
    Log(commandLine);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    std::wstring temp = GetTempDirectory();
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        temp.empty() ? nullptr : temp.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void CLogic::FinishSetLongName()
{
    RunSetLongName();
}
