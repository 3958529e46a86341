// The checker's decisions: parse the build descriptions, wait for the release, work out the
// needed packages, refill the download queue and remove obsolete files. Platform glue (thread,
// window messages, the running launcher's file) comes from CCheckerThread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "update/checker/download_queue.h"
#include "update/checker/ext_app_choice.h"
#include "update/data/addpkg_file.h"
#include "update/data/app_list.h"
#include "update/data/build_description.h"
#include "wire/wire.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// lParam values of the check-finished message.
enum CheckResult {
    crFinished = 0,
    crNewLauncher = 1,
    crDescriptionReady = 2,
    crFailed = 3,
};

// Reads a file in chunks through buffer (grown to the chunk size when smaller; the caller keeps
// it for the next file): its CRC-32 (0 for an empty file, as zlib gives) and size. False with
// the system error number when it cannot be opened or read, and false when `stopped` answered
// true before the file was read to its end (it is asked before each chunk).
bool ComputeFileCrc(const std::u16string& path, std::vector<uint8_t>& buffer, uint32_t& crc,
                    int64_t& size, uint32_t& error,
                    const std::function<bool()>& stopped = std::function<bool()>());

// True when a file of this CRC and size is the one listed: same size and CRC, where for an
// empty file 0 and 0xFFFFFFFF both stand for "no bytes".
bool SameFileContent(uint32_t crcA, int64_t sizeA, uint32_t crcB, int64_t sizeB);

// True when both version texts agree up to and including their second ".".
bool SameMajorMinorVersion(const std::string& a, const std::string& b);

class CCheckerCore : public CAddPkg {
public:
    CCheckerCore();
    virtual ~CCheckerCore();

    void Init(const std::u16string& installFolder, const std::u16string& launcherFileName,
              const std::string& language, const std::string& newText,
              const std::string& previousText, DownloadQueue* queue, bool loadAddPkg,
              bool mayDelete);
    void InitFast(const std::u16string& installFolder, const std::u16string& launcherFileName,
                  const std::string& language, const std::string& newText,
                  const std::string& previousText, DownloadQueue* queue);
    void InitAddPackages(const std::u16string& installFolder, const std::string& newText,
                         DownloadQueue* queue, const std::set<std::u16string>& packs);

    void SetPlatform(int platform) { m_options.platform = platform; }
    // The folder is registered as an installation of this product (the cleanup may run there
    // even without a saved build description).
    void SetInstallationRegistered(bool registered) { m_installationRegistered = registered; }
    // The EXEC paths of the extra applications the user chose; set while the thread waits.
    void SetChosenApps(const std::set<std::u16string>& programs) { m_chosenApps = programs; }
    // The install folder the user confirmed, taken while the check waits for its release;
    // false once the check has gone on with the folder it had.
    bool SetInstallFolder(const std::u16string& folder);

    // The thread body: runs one check and reports through PostResult.
    void RunCheck();
    // Lets a waiting check go on (the user confirmed folder and extra applications).
    void Release();
    // Asks a running check to stop; a waiting check wakes and ends without a message.
    void RequestStop();

    bool GetLauncherInfo(int32_t& size, uint32_t& crc, bool& hasCrc, std::string& url,
                         std::string& version);
    bool CheckLauncher();
    bool BuildDownloadList();
    bool CheckInstalledFiles();
    void DeleteObsoleteFiles(const FileMap& keep, const std::u16string& folder);

    bool AddApp(const std::u16string& name, const std::u16string& path, bool testOnly);
    bool SaveAppList(bool skipExt);
    bool GetNewExtApps(std::vector<ExtAppChoice>& out);
    bool GetRemovedApps(std::vector<IconRecord>& out);
    void DeleteAppList();

    // Readers for the controller: valid after crDescriptionReady (while the check waits) or
    // after the check ended.
    const tinyxml2::XMLElement* NewDescriptionRoot() const;
    tinyxml2::XMLDocument* NewDocument() const { return m_newDocument.get(); }
    int LastResult() const;
    bool IsRunnable() const { return m_runnable; }
    bool IsNewLauncher() const { return m_newLauncher; }
    // Files of the build this check found whole on disk (size and CRC as listed), by their
    // listed names; empty for a fast check, which reads no file.
    const std::set<std::u16string>& WholeFiles() const { return m_wholeFiles; }
    const std::u16string& RunBlockerText() const { return m_runBlocker; }
    const BuildDescription& Description() const { return m_description; }
    const FileMap& PreviousFiles() const { return m_previousFiles; }
    const std::vector<std::pair<std::u16string, std::u16string>>& NeededFiles() const
    {
        return m_needed;
    }
    const std::set<std::u16string>& NeededPacks() const { return m_neededPacks; }
    std::vector<AppListRecord>& AppRecords() { return m_appRecords; }
    std::mutex& Lock() { return m_lock; }

protected:
    // Platform glue.
    virtual void PostResult(int result) = 0;
    // File version of the running launcher as "%d.%d.%d.%d" (empty without one).
    virtual std::string RunningLauncherVersion() = 0;
    // Size of the running launcher's file, or -1 when it cannot be opened.
    virtual int64_t RunningLauncherSize() = 0;
    // 0 and the image CRC, or an error number.
    virtual uint32_t RunningLauncherCrc(uint32_t& crc) = 0;
    // Gives up the processor during long walks.
    virtual void GiveUpTimeSlice() {}

private:
    void ResetResults();
    bool Stopped() const { return m_stop.load(); }
    std::function<bool()> StopTest() const;
    void Report(int result);
    bool WaitForRelease();
    void ChooseIncrement();
    void FillQueue();
    bool FileMatches(const std::u16string& name, uint32_t crc, int64_t size);
    // The file the unpacker writes beside a listed file before it replaces it, left by a run
    // that was killed: the full check, which looks at every listed file, removes it. (A fast
    // check follows only a run whose files were all whole: that one left none.)
    void RemoveUnpackingLeftover(const std::u16string& name);
    void SetRunBlocker(const std::string& text);
    std::string RootAttribute(const tinyxml2::XMLDocument* document, const char* name) const;
    bool IsKnownInstallation() const;
    // The cleanup's keep rules; `relative` is lower-cased and relative to the install folder.
    bool IsKeptFolder(const std::u16string& relative) const;
    bool IsAlwaysKept(const std::u16string& relative) const;
    bool IsUnchosenExtAppFile(const std::u16string& relative) const;
    bool DiffersFromKeptEntry(const FileEntry& kept, const std::u16string& full);
    bool IsIgnored(const std::u16string& relative) const;
    bool IsListedByCurrentDescription(const std::u16string& relative) const;
    void WalkAndDelete(const FileMap& keep, const std::u16string& folder, int& counter);

    // Input.
    std::u16string m_installFolder;
    std::u16string m_launcherFileName;
    std::string m_newText;
    std::string m_previousText;
    DownloadQueue* m_queue = nullptr;
    BuildDescriptionOptions m_options;
    bool m_fast = false;
    bool m_loadAddPkg = false;
    bool m_mayDelete = true;
    bool m_installationRegistered = false;
    std::set<std::u16string> m_chosenApps;

    // Control.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    bool m_released = false;
    int m_lastResult = -1;

    // Parsed descriptions and results.
    std::unique_ptr<tinyxml2::XMLDocument> m_newDocument;
    std::unique_ptr<tinyxml2::XMLDocument> m_previousDocument;
    bool m_newDocumentValid = false;
    bool m_previousDescriptionRead = false;
    BuildDescription m_description;
    FileMap m_previousFiles;
    std::vector<std::pair<std::u16string, std::u16string>> m_needed;
    std::set<std::u16string> m_neededPacks;
    std::set<std::u16string> m_wholeFiles;
    bool m_runnable = false;
    bool m_newLauncher = false;
    std::u16string m_runBlocker;
    std::vector<AppListRecord> m_appRecords;
    // The read buffer of the CRC checks, owned here so that it lives exactly as long as the
    // checker whichever thread runs it.
    std::vector<uint8_t> m_readBuffer;
};
