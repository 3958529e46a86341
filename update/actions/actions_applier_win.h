#pragma once
// Applies the actions of a build description once per installation and keeps changes.dat.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/state_files.h"
#include "foundation/wide_text_win.h"
#include "update/actions/action_list.h"
#include "update/actions/migration_entry.h"

namespace tinyxml2 {
class XMLElement;
}

// Starts a program that runs on its own (no handles kept); the seam through which every process
// of the build actions is started.
using ProcessStarter =
    std::function<bool(const std::wstring& program, const std::wstring& commandLine,
                       const std::wstring& currentFolder)>;
// The standard starter: CreateProcessW with the command line and current folder given.
bool StartDetachedProcess(const std::wstring& program, const std::wstring& commandLine,
                          const std::wstring& currentFolder);

class CActionsApplier {
public:
    CActionsApplier() = default;
    virtual ~CActionsApplier();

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
    // Runs each applicable SETSTR and records it once sed.exe was there to run it, whatever
    // its result (logged); false only when there is no ACTIONS element or sed.exe cannot be
    // prepared (the remaining actions then wait for the next pass).
    bool ApplySetStr(const tinyxml2::XMLElement* root);
    // True only when sed.exe started, ended within 10 s and returned 0. sed.exe is taken out of
    // the program's resource into a new folder of this object's own in the temporary folder.
    bool RunSed(const std::string& command);
    // Where the lines about the actions go (the launcher log); none by default.
    void SetLog(std::function<void(const std::wstring&)> log) { m_log = std::move(log); }
    // Deletes the sed.exe this object extracted and its folder, at the end of a pass.
    void DeleteExtractedSed();

    const std::vector<uint32_t>& Changes() const { return m_changes; }
    // Where sed.exe was extracted; empty before the first RunSed and after DeleteExtractedSed.
    const std::wstring& SedPath() const { return m_sedPath; }

protected:
    // Starts the renaming copy; a seam for tests that must not start the launcher.
    virtual bool StartProcess(const std::wstring& program, const std::wstring& commandLine,
                              const std::wstring& currentFolder);

private:
    enum class SedOutcome { NotPrepared, NotStarted, TimedOut, Failed, Succeeded };

    std::wstring ChangesPath() const
    {
        return m_installFolder + L"\\" + Wide(StateFileName(StateFile::kChanges));
    }
    bool PrepareSed();
    SedOutcome RunSedCommand(const std::string& command, DWORD& exitCode);
    void LogSedOutcome(uint32_t id, SedOutcome outcome, DWORD exitCode) const;
    void Log(const std::wstring& line) const;

    std::wstring m_installFolder;
    std::wstring m_clientProgram;
    std::vector<uint32_t> m_changes;
    std::wstring m_sedFolder;
    std::wstring m_sedPath;
    std::function<void(const std::wstring&)> m_log;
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
// copy was started (the caller then ends). Without isRegistered, IsInInstallList decides;
// without start, StartDetachedProcess starts the copy.
bool StartSetLongName(const std::string& shortName, const std::string& fullName,
                      const std::vector<MigrationEntry>& migrations,
                      const InstallRegisteredFn& isRegistered = InstallRegisteredFn(),
                      const ProcessStarter& start = ProcessStarter());
void CopyPrefsFile(const std::string& shortName, const MigrationEntry& migration);
