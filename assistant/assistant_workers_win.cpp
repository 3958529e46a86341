/*
 * Carries out the launcher's commands by passing them to the installer, uninstaller, updater and
 * renamer, which share one session. StartCancelWatcher has to run before the commands that depend
 * on the launcher's identity, because it hands over the process id that the rights check compares
 * against. GetRights is the one command put together here, from a registration check, a held
 * folder and the rights calls.
 */
#include "assistant/assistant_workers_win.h"

#include "assistant/install_list_win.h"
#include "assistant/installation_check_win.h"
#include "assistant/safety_checks.h"
#include "assistant/wide_text_win.h"
#include "foundation/tree_walker_win.h"

CAssistantWorkers::CAssistantWorkers(AssistantSession& session, CLauncherPipe& pipe)
    : m_session(session), m_pipe(pipe), m_rights(session, 0), m_installer(session, m_rights),
      m_uninstaller(session, m_rights), m_osUpdate(session), m_renamer(session, m_installer)
{
}

void CAssistantWorkers::StartCancelWatcher()
{
    // Called once the launcher is connected and checked.
    m_rights.SetLauncherProcessId(m_pipe.LauncherProcessId());
    m_pipe.StartCancelWatcher(m_session.cancelled);
}

void CAssistantWorkers::DropMissingInstallDirs()
{
    std::u16string regPath = FieldText(m_session.record.chRegPath);
    // The list of another product's key is never rewritten.
    if (IsAllowedProductRegPath(regPath) &&
        IsOwnProductKeyOrNew(Wide(regPath), Wide(FieldText(m_session.record.chFullName)),
                             m_rights.LauncherProcessId()))
        DropMissingFromInstallList(Wide(regPath));
}

bool CAssistantWorkers::InstallClient(int slot)
{
    return m_installer.InstallClient(slot, false);
}

bool CAssistantWorkers::InstallKB()
{
    return m_osUpdate.InstallKB();
}

bool CAssistantWorkers::Uninstall()
{
    return m_uninstaller.Uninstall();
}

bool CAssistantWorkers::GetRights()
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    int slot = -1;
    // Finds the slot as well, which IsInstalledRoot needs below to compare the opened folder with
    // the recorded one.
    if (!FindRegisteredInstallation(regPath, Wide(FieldText(r.chFullName)), folder, slot)) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"GetRights: not a registered installation: " + Utf16(folder));
        return false;
    }
    PauseForTest(L"after-check", folder);
    // The folder is held from here on, and must be the one that was installed.
    CTreeWalker walker;
    // A folder that does not open skips this test on purpose: SetRights sees that the walker is
    // not open and sets the matching code, RefusedTarget or CntFoundDir.
    if (walker.Open(folder) && !IsInstalledRoot(Wide(FieldText(r.chFullName)), slot, walker)) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"GetRights: the folder is not where it was installed: " +
                      Utf16(walker.RootPath()));
        return false;
    }
    // SetRights has stored its own result code by the time it returns false. Its success also
    // leaves the key descriptor ready for the two calls that follow.
    if (!m_rights.SetRights(false, Wide(FieldText(r.chUserName)), walker, regPath))
        return false;
    // The launcher asked because it could not write the product key: a key left without the
    // rights is a failure too.
    if (!m_rights.SetRegKeyRights(regPath) || !m_rights.SetRegKeyRights(regPath + L"\\Install")) {
        m_session.setLastAssistantError(CntSetRights);
        return false;
    }
    return true;
}

bool CAssistantWorkers::IconUpdate()
{
    return m_installer.IconUpdate();
}

bool CAssistantWorkers::KillClientProcesses()
{
    return KillInstallationProcesses(m_session);
}

bool CAssistantWorkers::SetLongName()
{
    return m_renamer.SetLongName();
}
