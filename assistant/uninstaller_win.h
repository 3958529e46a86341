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
    bool CountEntriesRecursive(const std::wstring& folder, int64_t& count);
    bool DeleteDirectoryRecursive(const std::wstring& folder);

private:
    AssistantSession& m_session;
    CAccessRights& m_rights;
};

// Ends the client processes named by chTemp, which must lie inside the registered installation.
bool KillInstallationProcesses(AssistantSession& session);
