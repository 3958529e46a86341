// Registration of an installation (uninstall entry, list entry, rights) and its menu shortcuts.
#pragma once

#include "assistant/access_rights_win.h"
#include "assistant/assistant_session.h"

#include <string>

class CInstaller {
public:
    CInstaller(AssistantSession& session, CAccessRights& rights)
        : m_session(session), m_rights(rights)
    {
    }

    // slot < 0: a new installation. movedFolder: the folder was just moved here by a rename of
    // a registered installation, so it may hold files.
    bool InstallClient(int slot, bool movedFolder);
    bool IconUpdate();
    // Where a rename put the folder (its final path): a moved folder found anywhere else is
    // refused.
    void SetMovedFolderFinalPath(const std::wstring& finalPath)
    {
        m_movedFolderFinalPath = finalPath;
    }

private:
    void DeleteUninstallEntry(const std::wstring& keyPath);
    // The menu shortcuts of the icon records for the installation in slot.
    void MakeShortcuts(int slot);
    // The Programs sub-folder of chFullName may be written (shortcuts, its folder icon): it is
    // missing, or it holds shortcuts and only shortcuts into this product's installations.
    bool IsOwnProgramsFolder();

    AssistantSession& m_session;
    CAccessRights& m_rights;
    std::wstring m_movedFolderFinalPath;
};
