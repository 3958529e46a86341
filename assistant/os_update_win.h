// Installation of the operating-system update package that the launcher saved next to the
// assistant.
#pragma once

#include "assistant/assistant_session.h"

#include <string>

class COsUpdate {
public:
    explicit COsUpdate(AssistantSession& session) : m_session(session) {}
    bool InstallKB();

private:
    std::wstring InstallerPath() const;

    AssistantSession& m_session;
};

// Exit codes of the update installer that mean the update is in place.
bool IsUpdateInstalledExitCode(uint32_t exitCode);
