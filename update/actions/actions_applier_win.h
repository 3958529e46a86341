#pragma once
// Applies the actions of a build description once per installation and keeps changes.dat.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/actions/action_list.h"
#include "update/actions/migration_entry.h"

namespace tinyxml2 {
class XMLElement;
}

class CActionsApplier {
public:
    CActionsApplier();
    virtual ~CActionsApplier() = default;

    void SetInstallFolder(const std::wstring& folder) { m_installFolder = folder; }
    void SetClientProgram(const std::wstring& name) { m_clientProgram = name; }

    void LoadChanges();
    void SaveChanges();
    bool IsApplicable(uint32_t id, const std::wstring& verStart, const std::wstring& verEnd);
    void AddChange(uint32_t id);
    void RecordClientVersion();

    bool ReadSetLongName(const tinyxml2::XMLElement* root, SetLongNameInfo& info);
    bool ApplySetLongName(const tinyxml2::XMLElement* root, bool& needExit, bool guest);
    bool ApplyRename(const tinyxml2::XMLElement* root);
    bool ApplySetStr(const tinyxml2::XMLElement* root);
    // True only when sed.exe started, ended within 10 s and returned 0.
    bool RunSed(const std::string& command);
    // Deletes the sed.exe this object extracted, at the end of a pass.
    void DeleteExtractedSed();

    const std::vector<uint32_t>& Changes() const { return m_changes; }
    const std::wstring& SedPath() const { return m_sedPath; }

protected:
    // Starts the renaming copy; a seam for tests that must not start the launcher.
    virtual bool StartProcess(const std::wstring& program, const std::wstring& commandLine,
                              const std::wstring& currentFolder);

private:
    std::wstring ChangesPath() const { return m_installFolder + L"\\changes.dat"; }

    std::wstring m_installFolder;
    std::wstring m_clientProgram;
    std::vector<uint32_t> m_changes;
    bool m_sedExtracted = false;
    std::wstring m_sedPath;
};

// Takes one entry out of a RAR archive held in a resource of the running program.
bool ExtractResourceFile(const std::string& entry, const std::wstring& target, const wchar_t* type,
                         int id);

// Copies the running launcher to a temporary "RNM*.exe" that is deleted at the next reboot;
// the copy's path, or empty.
std::wstring MakeRenamingCopy();

// Tells whether a folder is in the install-folder list of a product registry path.
using InstallRegisteredFn =
    std::function<bool(const std::string& regPath, const std::wstring& folder)>;
// The standard answer: the folder is listed under HKEY_LOCAL_MACHINE\<regPath>\Install.
bool IsInInstallList(const std::string& regPath, const std::wstring& folder);

// At start-up: renames an installation made under an older product name. True when a renaming
// copy was started (the caller then ends). Without isRegistered, IsInInstallList decides.
bool StartSetLongName(const std::string& shortName, const std::string& fullName,
                      const std::vector<MigrationEntry>& migrations,
                      const InstallRegisteredFn& isRegistered = InstallRegisteredFn());
void CopyPrefsFile(const std::string& shortName, const MigrationEntry& migration);
