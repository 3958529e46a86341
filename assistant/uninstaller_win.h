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
    bool Refuse(const std::u16string& line);

    AssistantSession& m_session;
    CAccessRights& m_rights;
};

// Ends the client processes named by chTemp, which must lie inside the registered installation;
// sets the result code when it does not.
bool KillInstallationProcesses(AssistantSession& session);
