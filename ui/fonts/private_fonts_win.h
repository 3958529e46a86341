#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CArchiveHelperRar;
class CLogImplW;

// The theme's own font files, unpacked into a folder made for this run and registered for this
// process only (FR_PRIVATE | FR_NOT_ENUM) while the launcher runs. The destructor unregisters
// and deletes whatever is still there, so a start-up that fails halfway leaves nothing behind.
class CPrivateFonts {
public:
    CPrivateFonts() = default;
    ~CPrivateFonts();
    CPrivateFonts(const CPrivateFonts&) = delete;
    CPrivateFonts& operator=(const CPrivateFonts&) = delete;

    // Writes every file under themePath + "fonts\" of the store into a new folder in the
    // temporary folder. A folder that already exists is refused (nothing is unpacked); only
    // plain file names are created, each with CREATE_NEW. Returns the number of files written.
    int Unpack(const CArchiveHelperRar& store, const std::string& themePath, CLogImplW* log);
    // Registers every unpacked file; always true.
    bool Init(CLogImplW* log);
    // Unregisters what Init registered.
    void Uninit(CLogImplW* log);
    // Deletes the files this object created and its folder.
    void DeleteFolder(CLogImplW* log);

    const std::wstring& Folder() const { return m_folder; }
    const std::vector<std::wstring>& Unpacked() const { return m_unpacked; }
    const std::vector<std::wstring>& Registered() const { return m_registered; }

private:
    std::wstring m_folder; // ends with "\"; empty until this object created it
    std::vector<std::wstring> m_unpacked;
    std::vector<std::wstring> m_created;
    std::vector<std::wstring> m_registered;
};
