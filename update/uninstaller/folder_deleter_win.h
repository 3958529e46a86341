#pragma once
// Deletes a folder's contents with a callback per handled entry, keeping files of one name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CFolderDeleter {
public:
    using Callback = std::function<void()>;

    // Files and folders below the folder (links count as one entry and are not entered).
    int32_t CountFolderFiles(const std::wstring& folder);
    // Deletes everything but files named keptName (at any depth); then, unless stopped, the
    // kept file in the folder itself and the folder. False for a kept name under 4 characters
    // or a folder of 3 characters or fewer.
    bool DeleteFolderTree(const std::wstring& folder, const std::wstring& keptName);
    bool DeleteFolderContents(const std::wstring& folder);

    void SetCallback(Callback callback) { m_callback = std::move(callback); }

    std::atomic<bool> m_bStop{false};

private:
    std::wstring m_keptName;
    Callback m_callback;
};
