// The access rights the assistant grants on an installation: one DACL for the folder tree, the
// product key and its Install key (administrators, the installing user, users, system, everyone);
// on the keys the installing user's entry is not inherited.
#pragma once

#include "assistant/assistant_session.h"
#include "foundation/tree_walker_win.h"

#include <windows.h>

#include <string>
#include <vector>

// Whether the installing user's entry is inherited: by everything below a folder, but on a
// registry key by nothing (see CAccessRights::SetRegKeyRights).
enum class UserGrant { Inherited, ThisObjectOnly };

class CRightsDescriptor {
public:
    // Builds the descriptor for the account `userName` (DOMAIN\user). The account must be a user
    // (never a group) and the account of the launcher's process.
    bool Make(const std::wstring& userName, DWORD launcherProcessId,
              UserGrant userGrant = UserGrant::Inherited);
    PSECURITY_DESCRIPTOR Get() { return m_descriptor.data(); }
    PACL Dacl() { return reinterpret_cast<PACL>(m_acl.data()); }

private:
    std::vector<unsigned char> m_descriptor;
    std::vector<unsigned char> m_acl;
    std::vector<unsigned char> m_userSid;
};

// The user account SID of a process; empty when it cannot be read.
std::vector<unsigned char> ProcessUserSid(DWORD processId);

class CAccessRights {
public:
    CAccessRights(AssistantSession& session, DWORD launcherProcessId)
        : m_session(session), m_launcherProcessId(launcherProcessId)
    {
    }

    void SetLauncherProcessId(DWORD processId) { m_launcherProcessId = processId; }
    DWORD LauncherProcessId() const { return m_launcherProcessId; }
    // The DACL on the held folder, every folder and file below it (through the one tree walk)
    // and the product's keys. Sets the result code on failure.
    bool SetRights(bool withProgress, const std::wstring& userName, CTreeWalker& folder,
                   const std::wstring& regPath);
    // The key's own DACL: the user's full control applies to the key and its values only, so
    // keys made below it later by others (an administrator's installer below a new key
    // right in SOFTWARE) never inherit it.
    bool SetRegKeyRights(const std::wstring& subKey);

private:
    AssistantSession& m_session;
    DWORD m_launcherProcessId;
    CRightsDescriptor m_descriptor;
    CRightsDescriptor m_keyDescriptor;
};
