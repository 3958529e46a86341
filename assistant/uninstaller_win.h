// Removal of a registered installation: client processes, shortcuts, files, list and uninstall
// entry.
#pragma once

#include "assistant/access_rights_win.h"
#include "assistant/assistant_session.h"

#include <string>

class CUninstaller {
public:
    CUninstaller(AssistantSession& session, CAccessRights& rights)
        : m_session(session), m_rights(rights)
    {
    }

    bool Uninstall();

private:
    // Opens the registered folder of `slot` in the walker. True also when the folder is gone
    // (folderExists false); false, with the result code set, when it is not the installed folder
    // or holds no launcher.
    bool OpenInstalledFolder(CTreeWalker& walker, int slot, bool& folderExists);
    bool Refuse(const std::u16string& line);

    AssistantSession& m_session;
    CAccessRights& m_rights;
};

// Ends the client processes named by chTemp, which must lie inside the registered installation;
// sets the result code when it does not.
bool KillInstallationProcesses(AssistantSession& session);
