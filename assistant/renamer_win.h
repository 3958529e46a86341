// Renaming an installation: moving its folder and its registration to the new names.
#pragma once

#include "assistant/assistant_session.h"
#include "assistant/installer_win.h"
#include "foundation/tree_walker_win.h"

#include <string>

class CRenamer {
public:
    CRenamer(AssistantSession& session, CInstaller& installer)
        : m_session(session), m_installer(installer)
    {
    }
    bool SetLongName();

private:
    // Renames the held folder (named `from`) to the last component of `to`, in its own parent.
    bool MoveFolder(CTreeWalker& folder, const std::wstring& from, const std::wstring& to);

    AssistantSession& m_session;
    CInstaller& m_installer;
};
