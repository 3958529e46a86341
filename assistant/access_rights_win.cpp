/*
 * Grants an installing user and the standard system groups their rights on an installation's
 * folder tree and registry keys. A descriptor is built only if the named account is a user and is
 * also the account the launcher process runs under. SetRights prepares two such descriptors, one
 * for folders and one for keys, before it changes anything. It then sets the folder root, walks
 * the tree below it and finishes with the keys. Folder failures go to the session as a result
 * code, while a key failure shows only in the return value of SetRegKeyRights.
 */
#include "assistant/access_rights_win.h"

#include "wire/wire.h"
#include "foundation/registry_path_win.h"
#include "foundation/scoped_handle_win.h"
#include "foundation/tree_walker_win.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// One row of the table from which Make builds the DACL. The sid is a borrowed pointer into a SID
// buffer, so that buffer must outlive the table.
struct TrusteeEntry {
    PSID sid;
    DWORD mask;
    DWORD inheritance;
};

// Starts with the largest possible SID size and cuts the buffer to the length the system reports.
// An empty result means failure, and Make tests for it.
std::vector<unsigned char> WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

// Asks twice: the first call has no buffers and only yields the sizes, the second fills them. On a
// false return sid may already have been overwritten, so its content counts only after true.
bool LookupUserSid(const std::wstring& userName, std::vector<unsigned char>& sid)
{
    if (userName.empty())
        return false;
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use;
    LookupAccountNameW(nullptr, userName.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0)
        return false;
    sid.assign(sidSize, 0);
    // The domain name is not used afterwards, but the lookup fails without room for it.
    std::wstring domain(domainSize + 1, L'\0');
    if (!LookupAccountNameW(nullptr, userName.c_str(), sid.data(), &sidSize, &domain[0],
                            &domainSize, &use))
        return false;
    // Groups and aliases ("Everyone", "Users") are never made owners of an installation.
    return use == SidTypeUser;
}

} // namespace

std::vector<unsigned char> ProcessUserSid(DWORD processId)
{
    CScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.IsValid())
        return {};
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process.Get(), TOKEN_QUERY, &rawToken))
        return {};
    CScopedHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    DWORD length = GetLengthSid(sid);
    // The SID in TOKEN_USER points into the local buffer, so it is copied out before that buffer
    // goes.
    std::vector<unsigned char> copy(length);
    if (!CopySid(length, copy.data(), sid))
        return {};
    return copy;
}

bool CRightsDescriptor::Make(const std::wstring& userName, DWORD launcherProcessId,
                             UserGrant userGrant)
{
    if (!LookupUserSid(userName, m_userSid))
        return false;
    std::vector<unsigned char> launcherSid = ProcessUserSid(launcherProcessId);
    // The SIDs are compared, not the names, so different spellings of one account still match. The
    // empty test comes first because EqualSid needs a valid SID on both sides.
    if (launcherSid.empty() || !EqualSid(launcherSid.data(), m_userSid.data()))
        return false;
    std::vector<unsigned char> admins = WellKnownSid(WinBuiltinAdministratorsSid);
    std::vector<unsigned char> users = WellKnownSid(WinBuiltinUsersSid);
    std::vector<unsigned char> system = WellKnownSid(WinLocalSystemSid);
    std::vector<unsigned char> everyone = WellKnownSid(WinWorldSid);
    if (admins.empty() || users.empty() || system.empty() || everyone.empty())
        return false;

    const DWORD inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const DWORD userInheritance = userGrant == UserGrant::Inherited ? inherited : 0;
    const TrusteeEntry entries[] = {
        {admins.data(), GENERIC_ALL, inherited},
        {m_userSid.data(), GENERIC_ALL, userInheritance},
        {users.data(), GENERIC_READ | GENERIC_EXECUTE, inherited},
        {system.data(), GENERIC_ALL, inherited},
        {everyone.data(), 1, inherited},
    };
    // An ACCESS_ALLOWED_ACE ends in a DWORD that is already the start of the SID, so those 4 bytes
    // are taken off before the SID length is added. With a 28-byte user SID the entries take 24,
    // 36, 24, 20 and 20 bytes; with the 8-byte header that makes 132.
    DWORD aclSize = sizeof(ACL);
    for (const TrusteeEntry& entry : entries)
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(entry.sid);
    m_acl.assign(aclSize, 0);
    PACL acl = Dacl();
    if (!InitializeAcl(acl, aclSize, ACL_REVISION_DS))
        return false;
    for (const TrusteeEntry& entry : entries) {
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, entry.inheritance, entry.mask, entry.sid))
            return false;
    }
    m_descriptor.assign(SECURITY_DESCRIPTOR_MIN_LENGTH, 0);
    if (!InitializeSecurityDescriptor(Get(), SECURITY_DESCRIPTOR_REVISION))
        return false;
    // The descriptor stores a pointer to the ACL, not a copy, so m_acl must stay alive and must
    // not be resized while the descriptor is in use.
    return SetSecurityDescriptorDacl(Get(), TRUE, acl, FALSE) != FALSE;
}

bool CAccessRights::SetRights(bool withProgress, const std::wstring& userName, CTreeWalker& folder,
                              const std::wstring& regPath)
{
    if (!folder.IsOpen()) {
        m_session.setLastAssistantError(folder.Refused() ? RefusedTarget : CntFoundDir);
        return false;
    }
    if (!m_descriptor.Make(userName, m_launcherProcessId) ||
        !m_keyDescriptor.Make(userName, m_launcherProcessId, UserGrant::ThisObjectOnly)) {
        m_session.setLastAssistantError(CntMakeSD);
        return false;
    }
    // The root is set on its own first; if that fails, the entries below it and the keys are left
    // alone.
    if (!folder.GrantRootRights(m_descriptor.Get())) {
        m_session.setLastAssistantError(CntSetRights);
        return false;
    }
    WalkOptions options;
    options.cancelled = [this]() { return m_session.IsCancelled(); };
    if (withProgress)
        options.progress = [this]() { m_session.ReportFileProgress(); };
    // Entries that cannot be changed (in use, links) are left as they are; a tree changed under
    // the walk is refused.
    if (folder.GrantRights(m_descriptor.Get(), options) == WalkResult::Refused) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log("SetRights: the folder changed during the walk");
        return false;
    }
    // The results of both key calls are dropped, so true says nothing about the keys. GetRights
    // repeats the calls when it needs to know.
    SetRegKeyRights(regPath);
    SetRegKeyRights(regPath + L"\\Install");
    return true;
}

// Uses m_keyDescriptor as it stands, so SetRights must have built it before this is called from
// outside.
bool CAccessRights::SetRegKeyRights(const std::wstring& subKey)
{
    // Walked and created one component at a time from HKLM: a registry link anywhere on the path
    // (the user may add keys below the product key) is refused, never followed, and the rights
    // are set on the handle that was walked to.
    HKEY key = nullptr;
    if (OpenKeyPathWithoutLinks(HKEY_LOCAL_MACHINE, subKey, KEY_ALL_ACCESS, true, &key) !=
        KeyPathResult::Opened)
        return false;
    bool ok =
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, m_keyDescriptor.Get()) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}
