/*
 * Compares an installation with a new build description, queues the packs it lacks and deletes
 * files that no longer belong. One of the Init methods sets the inputs; RunCheck then parses both
 * descriptions and waits for Release or RequestStop, and until then the folder may still change.
 * Afterwards files are compared by size and CRC, m_needed becomes m_neededPacks and then the
 * download queue, and the cleanup runs last. Calling threads and the run meet through m_lock, and
 * the stop flag is polled between files and read chunks.
 */
#include "update/checker/checker_core.h"

#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

#include "foundation/crc32.h"
#include "foundation/state_files.h"
#include "foundation/xml_query.h"
#include "update/data/local_file.h"
#include "update/data/text_convert.h"
#include "update/data/unpacking_name.h"

namespace {

const size_t kCrcChunk = 1024 * 1024;
// An increment whose pack is this large or larger is never chosen: 999999999 still qualifies,
// 1000000000 does not.
const int32_t kIncrementLimit = 1000000000;

// A size from the build description as a count of bytes (a negative one counts nothing).
uint64_t ByteCount(int64_t size)
{
    // Cast directly, a negative size would become a number near 2^64 and swamp the totals.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// Success also means that there is a root element, so callers may pass RootElement() on without a
// test. Empty text fails before the document is touched and leaves an earlier tree in it.
bool ParseDocument(tinyxml2::XMLDocument& document, const std::string& text)
{
    if (text.empty())
        return false;
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS &&
           document.RootElement() != nullptr;
}

std::u16string FileExtension(const std::u16string& name)
{
    // The last dot counts: "a.tar.gz" gives "gz". A name whose only dot comes first, such as
    // ".log", has no extension and so does not pass for a log file in the cleanup.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0)
        return std::u16string();
    return name.substr(dot + 1);
}

// The text after the last "\\".
std::u16string FileNamePart(const std::u16string& path)
{
    const size_t cut = path.rfind(u'\\');
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The cleanup keeps the launcher's state files (foundation/state_files.h) whatever a build
// description lists, as it keeps the "tmp" folder of resumable downloads.
const char16_t kDownloadTempFolder[] = u"tmp";

bool IsEmptyFileCrc(uint32_t crc)
{
    return crc == 0 || crc == 0xFFFFFFFFu;
}

bool IsValidAppEntry(const std::u16string& name, const std::u16string& exec)
{
    // The record is only a trial of whether the two texts can be stored, and is thrown away. An
    // empty name is allowed because extra applications are recorded without one.
    AppListRecord record;
    if (!MakeAppListRecord(name, exec, record))
        return false;
    return IsConfinedRelativePath(exec, false) && (name.empty() || IsSinglePathComponent(name));
}

} // namespace

// Writes crc and size only after the whole file was read; an empty file gives 0 for both. On
// failure error holds the reader's code, or 0 when the stop test ended the read, so a caller that
// must tell the two apart asks the stop flag. The buffer grows to one chunk at most once and can
// serve file after file.
bool ComputeFileCrc(const std::u16string& path, std::vector<uint8_t>& buffer, uint32_t& crc,
                    int64_t& size, uint32_t& error, const std::function<bool()>& stopped)
{
    if (buffer.size() < kCrcChunk)
        buffer.resize(kCrcChunk);
    CLocalFileReader reader;
    if (!reader.Open(path)) {
        error = reader.LastError();
        return false;
    }
    uint32_t value = 0;
    int64_t total = 0;
    for (;;) {
        // A large file on a slow disk takes long: a stop request is seen between chunks.
        if (stopped && stopped()) {
            error = 0;
            return false;
        }
        const int64_t n = reader.Read(buffer.data(), kCrcChunk);
        if (n < 0) {
            error = reader.LastError();
            return false;
        }
        if (n == 0)
            break;
        // The running value goes back in with each chunk, so a file of several chunks still ends
        // with one checksum over all its bytes.
        value = Crc32Continue(buffer.data(), static_cast<size_t>(n), value);
        total += n;
    }
    crc = value;
    size = total;
    return true;
}

// With size 0 on both sides, CRCs 0 and 0xFFFFFFFF count as the same; with size 5 on both sides,
// the same pair counts as different.
bool SameFileContent(uint32_t crcA, int64_t sizeA, uint32_t crcB, int64_t sizeB)
{
    if (sizeA != sizeB)
        return false;
    if (crcA == crcB)
        return true;
    // An empty file: zlib's CRC of nothing is 0, the register's start value is 0xFFFFFFFF, and
    // build descriptions carry either.
    return sizeA == 0 && IsEmptyFileCrc(crcA) && IsEmptyFileCrc(crcB);
}

// Compares the texts up to and including the second dot. A version with fewer than two dots
// matches nothing, not even itself.
bool SameMajorMinorVersion(const std::string& a, const std::string& b)
{
    const auto secondDot = [](const std::string& v) -> size_t {
        const size_t first = v.find('.');
        return first == std::string::npos ? std::string::npos : v.find('.', first + 1);
    };
    const size_t ea = secondDot(a);
    const size_t eb = secondDot(b);
    if (ea == std::string::npos || eb == std::string::npos)
        return false;
    // Taking the dot along keeps "1.2.3" and "1.20.3" apart ("1.2." against "1.20."), while
    // "1.20.3" and "1.20.7" agree on "1.20.".
    return a.compare(0, ea + 1, b, 0, eb + 1) == 0;
}

CCheckerCore::CCheckerCore()
    : m_newDocument(new tinyxml2::XMLDocument), m_previousDocument(new tinyxml2::XMLDocument)
{
    // The options carry the address of this object's own flag, which gives the description readers
    // the same stop request that Stopped() sees.
    m_options.stop = &m_stop;
}

CCheckerCore::~CCheckerCore() = default;

// Init and InitAddPackages call this with m_lock already held, so it must not take the lock
// itself.
void CCheckerCore::ResetResults()
{
    // Every check starts from empty results, so a second check in the same process neither
    // offers applications twice nor queues stale packs. The last result goes too, before the
    // thread starts: a forged finish message must not find the previous check's result.
    m_lastResult = -1;
    m_description.Clear();
    m_previousFiles.clear();
    m_needed.clear();
    m_neededPacks.clear();
    m_wholeFiles.clear();
    m_runnable = false;
    m_newLauncher = false;
    m_runBlocker.clear();
    m_newDocumentValid = false;
    m_previousDescriptionRead = false;
}

// Must be finished before RunCheck starts: the run reads most of these members without the lock.
void CCheckerCore::Init(const std::u16string& installFolder, const std::u16string& launcherFileName,
                        const std::string& language, const std::string& newText,
                        const std::string& previousText, DownloadQueue* queue, bool loadAddPkg,
                        bool mayDelete)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ResetResults();
    m_installFolder = installFolder;
    m_launcherFileName = launcherFileName;
    m_options.language = language;
    m_newText = newText;
    m_previousText = previousText;
    m_queue = queue;
    m_loadAddPkg = loadAddPkg;
    m_mayDelete = mayDelete;
    m_fast = false;
    m_options.addPackageMode = false;
    m_stop = false;
    m_released = false;
}

void CCheckerCore::InitFast(const std::u16string& installFolder,
                            const std::u16string& launcherFileName, const std::string& language,
                            const std::string& newText, const std::string& previousText,
                            DownloadQueue* queue)
{
    Init(installFolder, launcherFileName, language, newText, previousText, queue, true, false);
    // Init clears m_fast, so it can only be set afterwards. The false passed for mayDelete keeps
    // the cleanup off.
    m_fast = true;
}

// Members not set here, among them m_previousText, m_launcherFileName and m_mayDelete, keep what
// an earlier Init gave them. The pack set comes from the caller, and RunCheck does not load the
// saved one in this mode.
void CCheckerCore::InitAddPackages(const std::u16string& installFolder, const std::string& newText,
                                   DownloadQueue* queue, const std::set<std::u16string>& packs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ResetResults();
    m_installFolder = installFolder;
    m_newText = newText;
    m_queue = queue;
    m_options.addPackageMode = true;
    m_options.addSet = packs;
    m_fast = false;
    m_stop = false;
    m_released = false;
}

bool CCheckerCore::SetInstallFolder(const std::u16string& folder)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Once released, the run reads m_installFolder without the lock, so a later change is refused
    // instead of mixing two folders in one check.
    if (m_released)
        return false;
    m_installFolder = folder;
    return true;
}

// The result is stored before it is posted, so whoever receives the message finds it in
// LastResult. The lock is let go in between: std::mutex is not recursive, and a receiver that ran
// on this thread and called LastResult would otherwise block for good.
void CCheckerCore::Report(int result)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lastResult = result;
    }
    PostResult(result);
}

int CCheckerCore::LastResult() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lastResult;
}

void CCheckerCore::Release()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_released = true;
    m_wake.notify_all();
}

void CCheckerCore::RequestStop()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Changed under the lock although the flag is atomic: otherwise the change could fall between
    // the waiting thread's test and its sleep, and the wake-up would be lost.
    m_stop = true;
    m_wake.notify_all();
}

// Reports first, then sleeps until one of the two flags is set. A Release that arrives before the
// wait begins is not lost, since the condition is tested before sleeping. When both flags are set,
// the stop wins.
bool CCheckerCore::WaitForRelease()
{
    Report(crDescriptionReady);
    std::unique_lock<std::mutex> hold(m_lock);
    m_wake.wait(hold, [this] { return m_released || m_stop.load(); });
    return !m_stop.load();
}

const tinyxml2::XMLElement* CCheckerCore::NewDescriptionRoot() const
{
    // The flag decides, not the tree: the document may still hold the tree of an earlier check, or
    // one that parsed but was refused as a description.
    return m_newDocumentValid ? m_newDocument->RootElement() : nullptr;
}

// A run that notices a stop returns without a final result; LastResult then still gives -1, or
// crDescriptionReady if the run had come that far.
void CCheckerCore::RunCheck()
{
    // The stop flag is cleared by Init, never here: a stop asked for between the start of the
    // thread and this point must end the run, not be forgotten.
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = false;
        m_lastResult = -1;
    }
    if (Stopped())
        return;
    // Copied under the lock because SetInstallFolder may still change the member at this point.
    std::u16string folder;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        folder = m_installFolder;
    }
    if (!m_options.addPackageMode && m_loadAddPkg) {
        // The order matters: the path must be known before Load, and the names loaded before they
        // are copied into the options, which both description readers receive below.
        SetAddPkgPath(folder + u"\\" + StateFileName(StateFile::kAddedPackages));
        Load();
        m_options.addSet = m_addPkgNames;
    }
    m_previousDescriptionRead =
        ParseDocument(*m_previousDocument, m_previousText) &&
        ReadPreviousBuildDescription(m_previousDocument->RootElement(), m_options, m_previousFiles);
    // A fast check compares the two descriptions only. Without the previous one it turns into a
    // full check that reads the installed files.
    if (!m_previousDescriptionRead)
        m_fast = false;

    m_newDocumentValid = ParseDocument(*m_newDocument, m_newText);
    if (!m_newDocumentValid ||
        !ReadBuildDescription(m_newDocument->RootElement(), m_options, m_description)) {
        m_newDocumentValid = false;
        Report(crFailed);
        return;
    }
    if (Stopped())
        return;
    if (!WaitForRelease())
        return;

    {
        // The lock is needed because GetNewExtApps and GetRemovedApps work on the same records
        // from the calling side.
        std::lock_guard<std::mutex> hold(m_lock);
        LoadAppListFile(m_installFolder, m_appRecords);
    }
    // CheckLauncher stands first so that m_newLauncher is set in add-package mode too, where the
    // run carries on. In the other modes a new launcher ends the run before anything is queued.
    if (CheckLauncher() && !m_options.addPackageMode) {
        SetRunBlocker("run blocker: [new launcher available]");
        Report(crNewLauncher);
        return;
    }
    // Keeps the cleanup from taking the launcher for an unknown file, so it must come before
    // DeleteObsoleteFiles. The letters are lowered because the cleanup looks up lower-case paths:
    // "Launcher.exe" is found as "launcher.exe".
    m_description.ignoredPaths.insert(LowerAsciiLetters(m_launcherFileName));
    BuildDownloadList();
    if (Stopped())
        return;
    // The cleanup removes whatever its keep map and rules do not cover, so it runs only in a
    // folder known to be an installation. A runnable client is measured against the previous
    // description, which keeps it whole until the new packs are installed; otherwise the new
    // description is the measure. In add-package mode a client that is not runnable is left as it
    // is.
    if (!m_fast && m_mayDelete && IsKnownInstallation()) {
        if (m_runnable) {
            DeleteObsoleteFiles(m_previousFiles, m_installFolder);
        } else if (!m_options.addPackageMode) {
            DeleteObsoleteFiles(m_description.files, m_installFolder);
        }
    }
    if (Stopped())
        return;
    Report(crFinished);
    // The stop flag stays set until the next Init or InitAddPackages; a RunCheck started before
    // that returns at once.
    RequestStop();
}

bool CCheckerCore::IsKnownInstallation() const
{
    return m_previousDescriptionRead || m_installationRegistered;
}

std::string CCheckerCore::RootAttribute(const tinyxml2::XMLDocument* document,
                                        const char* name) const
{
    std::string value;
    const tinyxml2::XMLElement* root = document ? document->RootElement() : nullptr;
    if (root)
        XmlGetAttributeString(root, name, value);
    return value;
}

// Version and size are required, CRC and address optional. hasCrc tells a description without a
// CRC from one that states 0.
bool CCheckerCore::GetLauncherInfo(int32_t& size, uint32_t& crc, bool& hasCrc, std::string& url,
                                   std::string& version)
{
    size = 0;
    crc = 0;
    hasCrc = false;
    url.clear();
    version.clear();
    const tinyxml2::XMLElement* root = NewDescriptionRoot();
    if (!root)
        return false;
    int sizeValue = 0;
    if (!XmlGetAttributeString(root, "launcherVersion", version) ||
        !XmlQueryInt(root, "launcherSize", sizeValue)) {
        // The version may already be filled in when the size turns out to be missing; it is
        // cleared so that a failure does not leave half a result.
        version.clear();
        return false;
    }
    size = sizeValue;
    const char* crcText = root->Attribute("launcherCRC");
    if (crcText && *crcText) {
        hasCrc = true;
        crc = ParseCrcText(crcText);
    }
    XmlGetAttributeString(root, "launcherUrl", url);
    return true;
}

// Goes from the cheap test to the dear one: version, then size, and the CRC only when both agree
// and the description gives one. Without launcher data in the description, or when the own size
// cannot be found (negative), the running launcher counts as current.
bool CCheckerCore::CheckLauncher()
{
    int32_t size = 0;
    uint32_t crc = 0;
    bool hasCrc = false;
    std::string url;
    std::string version;
    bool newLauncher = false;
    if (GetLauncherInfo(size, crc, hasCrc, url, version)) {
        if (version != RunningLauncherVersion()) {
            newLauncher = true;
        } else {
            const int64_t ownSize = RunningLauncherSize();
            if (ownSize >= 0) {
                if (ownSize != size) {
                    newLauncher = true;
                } else if (hasCrc) {
                    uint32_t ownCrc = 0;
                    // A launcher whose own CRC cannot be computed counts as outdated.
                    newLauncher = RunningLauncherCrc(ownCrc) != 0 || ownCrc != crc;
                }
            }
        }
    }
    m_newLauncher = newLauncher;
    return newLauncher;
}

// A file that is missing, unreadable or cut off by a stop counts as not matching, so the caller
// must test the stop flag before acting on the answer.
bool CCheckerCore::FileMatches(const std::u16string& name, uint32_t crc, int64_t size)
{
    uint32_t fileCrc = 0;
    int64_t fileSize = 0;
    uint32_t error = 0;
    if (!ComputeFileCrc(m_installFolder + u"\\" + name, m_readBuffer, fileCrc, fileSize, error,
                        StopTest()))
        return false;
    return SameFileContent(fileCrc, fileSize, crc, size);
}

void CCheckerCore::RemoveUnpackingLeftover(const std::u16string& name)
{
    const std::u16string leftover = m_installFolder + u"\\" + name + kUnpackingSuffix;
    if (LocalFileSize(leftover) >= 0)
        DeleteLocalFile(leftover);
}

// Returns true after a stop as well, so the result does not show whether the list is complete;
// RunCheck asks Stopped() instead.
bool CCheckerCore::BuildDownloadList()
{
    int counter = 0;
    for (const auto& item : m_description.files) {
        if (Stopped())
            return true;
        if (++counter % 10 == 0)
            GiveUpTimeSlice();
        const std::u16string& name = item.first;
        const FileEntry& entry = item.second;
        // Files of an extra application are wanted only when it was chosen. One that names no
        // application is skipped whatever was chosen.
        if (entry.packType == ptExt &&
            (entry.appProgram.empty() || !m_chosenApps.count(entry.appProgram)))
            continue;
        bool fine = false;
        if (m_fast) {
            // The previous description stands in for the disk here: a file is fine when both
            // descriptions give it the same size and CRC. A file new to this build is not found
            // and so is needed.
            auto previous = m_previousFiles.find(name);
            fine =
                previous != m_previousFiles.end() &&
                SameFileContent(previous->second.crc, previous->second.size, entry.crc, entry.size);
        } else {
            RemoveUnpackingLeftover(name);
            fine = FileMatches(name, entry.crc, entry.size);
        }
        if (!fine)
            m_needed.emplace_back(name, entry.packFile);
        else if (!m_fast)
            m_wholeFiles.insert(name);
    }
    // A stop during the last file's read leaves that file unjudged: nothing is queued.
    if (Stopped())
        return true;
    CheckLauncher();
    const bool installed = CheckInstalledFiles();
    if (installed) {
        if (m_newLauncher) {
            SetRunBlocker("run blocker: [new launcher]");
        } else if (m_fast) {
            SetRunBlocker("run blocker: [cmd - fast check]");
        }
    }
    m_runnable = installed && !m_newLauncher && !m_fast;

    // A set, so a pack that holds many needed files is fetched once.
    for (const auto& needed : m_needed)
        m_neededPacks.insert(needed.second);
    ChooseIncrement();
    FillQueue();
    return true;
}

// Replaces the full packs with one increment pack when that costs no more. If files a and b are
// needed, an increment holding both at 300 bytes qualifies and one holding only a at 100 does not.
// Full packs of 200 and 250 bytes make 450, so the 300-byte pack replaces them; had they come to
// 299, they would stay. Equal sizes favour the increment.
void CCheckerCore::ChooseIncrement()
{
    for (IncrementInfo& increment : m_description.increments) {
        for (const auto& needed : m_needed) {
            if (!increment.files.count(needed.first)) {
                increment.usable = false;
                break;
            }
        }
    }
    const IncrementInfo* chosen = nullptr;
    for (const IncrementInfo& increment : m_description.increments) {
        if (!increment.usable || increment.packSize >= kIncrementLimit)
            continue;
        // The strict comparison keeps the first of several increments of equal size.
        if (!chosen || increment.packSize < chosen->packSize)
            chosen = &increment;
    }
    // With nothing needed, no increment was ruled out above, so without this test one could be
    // queued for an installation that is complete.
    if (m_needed.empty() || !chosen)
        return;
    // 64-bit: the full packs of a large client can pass 4 GiB together.
    uint64_t total = 0;
    for (const std::u16string& pack : m_neededPacks) {
        auto it = m_description.packs.find(pack);
        if (it != m_description.packs.end())
            total += ByteCount(it->second.size);
    }
    if (total >= ByteCount(chosen->packSize)) {
        const std::u16string file = chosen->packFile;
        m_neededPacks.clear();
        m_neededPacks.insert(file);
    }
}

// The entries are built without the lock, which is then held only for the exchange. Packs without
// a name or missing from the description are left out. The byte total is kept even when there is
// no queue.
void CCheckerCore::FillQueue()
{
    std::vector<DownloadQueueEntry> entries;
    for (const std::u16string& pack : m_neededPacks) {
        auto it = m_description.packs.find(pack);
        if (pack.empty() || it == m_description.packs.end())
            continue;
        DownloadQueueEntry entry;
        entry.name = Utf16ToUtf8(pack);
        entry.crc = it->second.crc;
        entry.size = it->second.size;
        // Nothing has been fetched yet, so the whole size remains.
        entry.remaining = entry.size;
        entries.push_back(entry);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    g_downloadTotalBytes = 0;
    if (m_queue)
        m_queue->clear();
    for (const DownloadQueueEntry& entry : entries) {
        g_downloadTotalBytes += ByteCount(entry.size);
        if (m_queue)
            m_queue->push_back(entry);
    }
}

void CCheckerCore::SetRunBlocker(const std::string& text)
{
    m_runBlocker = Utf8ToUtf16(text.substr(0, 2047));
}

// Tells whether the installed client is still the previous build, whole: its files are held
// against the previous description, not the new one. Another modification or another major or
// minor version rules that out before any file is read, and sets no run-blocker text.
bool CCheckerCore::CheckInstalledFiles()
{
    if (m_previousFiles.empty())
        return false;
    if (RootAttribute(m_newDocument.get(), "modification") !=
        RootAttribute(m_previousDocument.get(), "modification"))
        return false;
    if (!SameMajorMinorVersion(RootAttribute(m_newDocument.get(), "clientVersion"),
                               RootAttribute(m_previousDocument.get(), "clientVersion")))
        return false;
    // A fast check never counts the client as runnable, so it does not read the installed files
    // only to choose between two run-blocker texts.
    if (m_fast)
        return true;
    int counter = 0;
    for (const auto& item : m_previousFiles) {
        if (Stopped())
            return true;
        if (++counter % 10 == 0)
            GiveUpTimeSlice();
        const std::u16string full = m_installFolder + u"\\" + item.first;
        uint32_t crc = 0;
        int64_t size = 0;
        uint32_t error = 0;
        char text[2048];
        if (!ComputeFileCrc(full, m_readBuffer, crc, size, error, StopTest())) {
            // A stop makes the read fail too; without this test it would be recorded as a file
            // that cannot be opened.
            if (Stopped())
                return true;
            std::snprintf(text, sizeof text,
                          "run blocker: [can't open file (GetLastError() = %d) ], file = %s",
                          static_cast<int>(error), Utf16ToUtf8(full).c_str());
            SetRunBlocker(text);
            return false;
        }
        if (!SameFileContent(crc, size, item.second.crc, item.second.size)) {
            std::snprintf(text, sizeof text, "run blocker: [crc mismatch], file = %s",
                          Utf16ToUtf8(full).c_str());
            SetRunBlocker(text);
            return false;
        }
    }
    return true;
}

// The returned function holds a pointer to this object and must not outlive it.
std::function<bool()> CCheckerCore::StopTest() const
{
    return [this] { return Stopped(); };
}

bool CCheckerCore::IsAlwaysKept(const std::u16string& relative) const
{
    // The extension is taken from the lower-cased file name, so "Logs\Game.LOG" is kept as well,
    // in whatever folder it lies.
    return FileExtension(LowerAsciiLetters(FileNamePart(relative))) == u"log" ||
           IsStateFileName(relative);
}

// This run does not fetch files of an application left out, so deleting them would remove an
// earlier choice without replacing it.
bool CCheckerCore::IsUnchosenExtAppFile(const std::u16string& relative) const
{
    auto described = m_description.files.find(relative);
    return described != m_description.files.end() && described->second.packType == ptExt &&
           !m_chosenApps.count(described->second.appProgram);
}

bool CCheckerCore::DiffersFromKeptEntry(const FileEntry& kept, const std::u16string& full)
{
    uint32_t crc = 0;
    int64_t size = 0;
    uint32_t error = 0;
    if (!ComputeFileCrc(full, m_readBuffer, crc, size, error, StopTest())) {
        if (Stopped())
            return false; // not read to its end: nothing is known, nothing is deleted
        // Such a file therefore differs from an entry of 10 bytes and is deleted, but equals an
        // entry of size 0 and stays.
        crc = 0; // an unreadable file counts as empty
        size = 0;
    }
    return !SameFileContent(crc, size, kept.crc, kept.size);
}

// A file can be ignored in three ways: "data\shot.bmp" by its whole relative path, by the name
// "shot.bmp" in any folder, or by the pattern "*.bmp".
bool CCheckerCore::IsIgnored(const std::u16string& relative) const
{
    const std::u16string name = LowerAsciiLetters(FileNamePart(relative));
    const std::u16string extension = FileExtension(name);
    return m_description.ignoredPaths.count(relative) || m_description.ignoredNames.count(name) ||
           (!extension.empty() && m_description.ignoredNames.count(u"*." + extension));
}

bool CCheckerCore::IsListedByCurrentDescription(const std::u16string& relative) const
{
    return m_description.files.count(relative) != 0;
}

bool CCheckerCore::IsKeptFolder(const std::u16string& relative) const
{
    // An ignored path that ends in "\" stands for a folder: "screens\" keeps "screens" with all it
    // holds, since the walk does not enter it. The download folder is matched only directly under
    // the installation, so "data\tmp" is an ordinary folder.
    return relative == kDownloadTempFolder || m_description.ignoredPaths.count(relative + u"\\");
}

void CCheckerCore::DeleteObsoleteFiles(const FileMap& keep, const std::u16string& folder)
{
    // One counter for the whole recursion, so the time slice is given up after every tenth entry
    // across folders, not within each.
    int counter = 0;
    WalkAndDelete(keep, folder, counter);
}

// The keep rules, in order: a file the launcher always keeps; an extra application's file the
// user did not choose this time; a file of the keep map, unless its content differs; an ignored
// file; a file the current description lists (it is checked or fetched by this update, whatever
// the keep map is). Every other file goes.
void CCheckerCore::WalkAndDelete(const FileMap& keep, const std::u16string& folder, int& counter)
{
    if (Stopped())
        return;
    std::vector<LocalFolderEntry> entries;
    if (!ListLocalFolder(folder, entries))
        return;
    for (const LocalFolderEntry& entry : entries) {
        if (Stopped())
            return;
        if (++counter % 10 == 0)
            GiveUpTimeSlice();
        const std::u16string full = folder + u"\\" + entry.name;
        // Cuts off the installation folder and one "\": with "C:\Game" (7 characters),
        // "C:\Game\Data\A.txt" is cut at 8 and gives "data\a.txt". The minimum keeps substr from
        // throwing when the path is shorter than that.
        const std::u16string relative =
            LowerAsciiLetters(full.substr(std::min(full.size(), m_installFolder.size() + 1)));
        // Links (junctions, symbolic links) belong to whoever made them: never walked or removed.
        if (entry.isLink)
            continue;
        if (entry.isFolder) {
            if (IsKeptFolder(relative))
                continue;
            std::vector<LocalFolderEntry> inside;
            if (ListLocalFolder(full, inside) && !inside.empty())
                WalkAndDelete(keep, full, counter);
            // Listed again because the walk may have emptied the folder. Folders that were empty
            // from the start go too; one that cannot be listed stays.
            if (ListLocalFolder(full, inside) && inside.empty())
                RemoveLocalFolder(full);
            continue;
        }
        if (full.size() <= 4 || IsAlwaysKept(relative) || IsUnchosenExtAppFile(relative))
            continue;
        auto kept = keep.find(relative);
        // For a file it lists, the keep map has the last word: one with other content goes even if
        // an ignore rule names it.
        if (kept != keep.end()) {
            if (DiffersFromKeptEntry(kept->second, full))
                DeleteLocalFile(full);
            continue;
        }
        if (IsIgnored(relative) || IsListedByCurrentDescription(relative))
            continue;
        DeleteLocalFile(full);
    }
}

// True means that no record has this program path yet; names are not compared. It does not prove
// that a record was added, as testOnly or an invalid entry leaves the list unchanged with the same
// answer.
bool CCheckerCore::AddApp(const std::u16string& name, const std::u16string& path, bool testOnly)
{
    for (const AppListRecord& record : m_appRecords) {
        if (RecordText(record.Exec, 261) == path)
            return false;
    }
    if (!testOnly && IsValidAppEntry(name, path)) {
        AppListRecord record;
        MakeAppListRecord(name, path, record);
        m_appRecords.push_back(record);
    }
    return true;
}

// Rebuilds the list from the current description behind the leading named records. With skipExt
// the extra applications are left out of the file, so a later check that loads it can offer them
// again.
bool CCheckerCore::SaveAppList(bool skipExt)
{
    // Refuses a bare drive root such as "C:\", which has three characters.
    if (m_installFolder.size() < 4)
        return false;
    size_t cut = 0;
    // Everything from the first record without a name is dropped: of A, a nameless one and B, only
    // A stays. What the description still has is added again below.
    while (cut < m_appRecords.size() && m_appRecords[cut].Name[0] == 0)
        ++cut;
    m_appRecords.resize(cut);
    if (!skipExt) {
        for (const ExtAppInfo& app : m_description.extApps)
            AddApp(u"", app.exec, false);
    }
    for (const IntAppInfo& app : m_description.intApps)
        AddApp(app.name, app.exec, false);
    const std::u16string path = m_installFolder + u"\\" + StateFileName(StateFile::kAppList);
    if (m_appRecords.empty()) {
        DeleteLocalFile(path);
        return true;
    }
    // Replaced whole: a torn file would be deleted by the next reader, and with it the
    // shortcuts of the applications it lists would never be removed.
    const std::string bytes = SerializeAppList(m_appRecords);
    return ReplaceLocalFile(path, bytes.data(), bytes.size());
}

// Lists valid extra applications whose program is not on record, without recording them. The
// records are used as they stand in memory; RunCheck and GetRemovedApps are what load them from
// the file.
bool CCheckerCore::GetNewExtApps(std::vector<ExtAppChoice>& out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    out.clear();
    for (const ExtAppInfo& app : m_description.extApps) {
        if (!IsValidAppEntry(u"", app.exec))
            continue;
        if (!AddApp(app.name, app.exec, true))
            continue;
        ExtAppChoice choice;
        choice.name = app.name;
        choice.help = app.help;
        choice.exec = app.exec;
        choice.cmdl = app.cmdl;
        choice.chosen = app.sel;
        out.push_back(choice);
    }
    return true;
}

// Gives the changes in both directions: with A and B on file and B and C in the description, A
// comes out with action 0 and C with action 1. Must be called before SaveAppList, which writes the
// new programs to the file this reads again.
bool CCheckerCore::GetRemovedApps(std::vector<IconRecord>& out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    out.clear();
    LoadAppListFile(m_installFolder, m_appRecords);
    const auto makeIcon = [](const std::u16string& name, const std::u16string& exec,
                             uint8_t action) {
        IconRecord icon = {};
        AppListRecord record;
        MakeAppListRecord(name, exec, record);
        static_assert(sizeof icon.Name == sizeof record.Name, "field size");
        std::memcpy(icon.Name, record.Name, sizeof icon.Name);
        std::memcpy(icon.Exec, record.Exec, sizeof icon.Exec);
        icon.Action = action;
        return icon;
    };
    for (const AppListRecord& record : m_appRecords) {
        // Extra applications are recorded without a name and get no icon record.
        if (record.Name[0] == 0)
            continue;
        const std::u16string exec = RecordText(record.Exec, 261);
        bool stillThere = false;
        for (const IntAppInfo& app : m_description.intApps)
            stillThere |= app.exec == exec;
        if (!stillThere)
            out.push_back(makeIcon(RecordText(record.Name, 65), exec, 0));
    }
    for (const IntAppInfo& app : m_description.intApps) {
        if (!IsValidAppEntry(app.name, app.exec) || app.name.empty())
            continue;
        if (AddApp(app.name, app.exec, true))
            out.push_back(makeIcon(app.name, app.exec, 1));
    }
    return true;
}

void CCheckerCore::DeleteAppList()
{
    DeleteLocalFile(m_installFolder + u"\\" + StateFileName(StateFile::kAppList));
}
