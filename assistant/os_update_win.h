// Installation of the operating-system update package that the launcher saved next to the
// assistant.
#pragma once

#include "assistant/assistant_session.h"
#include "foundation/tree_walker_win.h"

#include <string>

class COsUpdate {
public:
    // Holds the assistant's own folder from the start: the package is later taken from that
    // folder, whatever the path names by then.
    explicit COsUpdate(AssistantSession& session);
    bool InstallKB();

private:
    std::wstring InstallerPath() const;
    // The package file of the held folder, opened for reading and deleting; invalid when it is
    // missing, not a plain file, or not in that folder.
    HANDLE OpenPackage();

    AssistantSession& m_session;
    CTreeWalker m_folder;
};

// Exit codes of the update installer that mean the update is in place.
bool IsUpdateInstalledExitCode(uint32_t exitCode);
