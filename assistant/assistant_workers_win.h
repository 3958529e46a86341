// The command workers of one assistant run, wired to the session and the launcher pipe.
#pragma once

#include "assistant/access_rights_win.h"
#include "assistant/assistant_ports_win.h"
#include "assistant/command_dispatch.h"
#include "assistant/installer_win.h"
#include "assistant/os_update_win.h"
#include "assistant/renamer_win.h"
#include "assistant/uninstaller_win.h"

// Owns the objects that do the work for each command and keeps them for the whole run, so that
// rights, installer and session state are shared between them.
class CAssistantWorkers : public IAssistantWorkers {
public:
    CAssistantWorkers(AssistantSession& session, CLauncherPipe& pipe);

    void StartCancelWatcher() override;
    void DropMissingInstallDirs() override;
    bool InstallClient(int slot) override;
    bool InstallKB() override;
    bool Uninstall() override;
    bool GetRights() override;
    bool IconUpdate() override;
    bool KillClientProcesses() override;
    bool SetLongName() override;

private:
    AssistantSession& m_session;
    CLauncherPipe& m_pipe;
    // Must stay above the installer and uninstaller, which receive a reference to it: members are
    // constructed in the order of declaration. For the same reason m_installer stands before
    // m_renamer.
    CAccessRights m_rights;
    CInstaller m_installer;
    CUninstaller m_uninstaller;
    COsUpdate m_osUpdate;
    CRenamer m_renamer;
};
