#pragma once
// Removes an installation that needs no administrator rights, with progress messages.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/thread_win.h"
#include "update/data/app_list.h"
#include "update/uninstaller/folder_deleter_win.h"
#include "wire/window_messages.h"

struct UninstallerParams {
    HWND ownerWindow = nullptr;
    std::wstring
        shortcutPath; // desktop shortcut of the installation; its name is the shortcut name
    std::wstring installFolder;
    std::wstring launcherFileName = L"Launcher.exe";
    std::wstring programsMenuFolder; // the product's full name
    std::wstring productName; // base of the shortcut names, for the numbering suffix
    // True when the folder is in the product's install-folder list. Without it only a folder
    // holding guest.dat and the launcher counts as an installation.
    std::function<bool(const std::wstring& folder)> isRegisteredInstall;
};

class CUninstallerThread : public CThread {
public:
    CUninstallerThread();
    ~CUninstallerThread() override;

    CRITICAL_SECTION& Lock() { return m_lock; }
    // Written under the lock before Start.
    UninstallerParams m_params;

    // Sets the cancel flags under the lock; the caller then stops the thread (StopWithin).
    void Cancel();

    // True, and the result taken, when the thread reported this result with
    // eWindowsMessage_UninstallFinished and it was not taken yet: a message alone proves
    // nothing.
    bool TakeFinishedResult(intptr_t result);

    // True when the folder may be removed: long enough and an installation of this product.
    bool IsRemovableInstallation() const;

protected:
    void Run() override;
    virtual void PostToOwner(UINT message, WPARAM wParam, LPARAM lParam);
    // The installation's shortcuts and those of its applications.
    virtual void DeleteShortcuts(const std::vector<AppListRecord>& apps);

    void PostProgress(int32_t percent);
    void OnFileDeleted();

    CFolderDeleter m_deleter;
    std::atomic<bool> m_bCancel{false};

private:
    CRITICAL_SECTION m_lock;
    int64_t m_deletedCount = 0;
    int64_t m_totalCount = 0;
    int32_t m_lastPercent = 0;
    DWORD m_lastProgressTick = 0;
    static const intptr_t kNoResult = -1;
    intptr_t m_finishedResult = kNoResult; // under the lock
};
