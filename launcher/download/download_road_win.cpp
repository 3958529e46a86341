// The download road: the queue fetched one byte range per request, each part handed to the
// unpacker, each finished file checked by size and CRC-32 and handed over for unpacking.
#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "foundation/tree_walker_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/download/download_rules.h"
#include "launcher/download/file_request_win.h"
#include "launcher/download/retry_rules.h"
#include "launcher/download/self_update_rules.h"
#include "launcher/placeholders_win.h"
#include "foundation/system_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"
#include "net/download_errors.h"
#include "update/data/image_crc.h"

namespace {

const int kNotEnoughSpaceString = 22;
const int kWrongFileString = 40;
const int kUnpackFailedString = 19;

// Checksum and size are part of the key, so the same name with different content gets its own
// temporary file. An entry "data.bin" with crc 7 and size 100 gives "data.bin|7|100".
std::string KeyOf(const DownloadQueueEntry& entry)
{
    return entry.name + "|" + std::to_string(entry.crc) + "|" + std::to_string(entry.size);
}

std::string Format(const char* format, long long a, long long b)
{
    char text[160];
    // Both values must match %lld in the format. Longer text is cut at 159 characters.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

// Deletes a work folder's contents and the folder; links inside are removed, never entered.
void CLogic::RemoveWorkFolder(const std::wstring& path)
{
    // A refused path or a missing folder is quietly left alone, so callers need no check of their
    // own.
    if (!MayRemoveWorkFolder(Utf16(path)) || !IsDirectory(path))
        return;
    CTreeWalker walker;
    if (!walker.Open(path, WalkAccess::ListAndDelete)) {
        Log(L"  .. not removed: " + path);
        return;
    }
    // The folder itself is deleted only after its contents are gone. A failure is logged and not
    // reported to the caller, which carries on.
    if (walker.DeleteContents(WalkOptions()) != WalkResult::Done || !walker.DeleteRoot())
        Log(L"  .. not removed completely: " + path);
}

// Prepares the run in a fixed order: the unpacker and the temporary folder, the name check, the
// resumption of held files and the space check. It then starts the first request, or goes straight
// to processAfterDownload when nothing is queued or pending.
void CLogic::processStartDownload()
{
    Log(L"processStartDownload();");
    if (!ProcessSilentDownloadDecision())
        return;
    if (m_bSinglePageMode && DialogWindow()) {
        if (HWND wait = m_dialog.DialogItem(12367))
            ShowWindow(wait, SW_HIDE);
    }
    // Started ahead of the queue work, because resuming and launcher queueing hand data and
    // finished files to the unpacker.
    StartUnpacker();
    std::wstring tmp = GetTmpFolder();
    CreateDirectoryPath(tmp);
    if (m_runMode != rmDownload) {
        Log(L"Remove ext directory");
        RemoveWorkFolder(m_strInstallFolder + L"\\ext");
        m_checker.SaveAppList(true);
    }
    if (m_bFinishing)
        return;
    // The whole queue is checked before any of its names is used for a temporary file or a
    // request, so one refused name stops the run before the first download.
    for (const DownloadQueueEntry& entry : m_downloadQueue) {
        if (ClassifyEntry(entry.name) == EntryKind::kRefused) {
            LogUtf8("Download queue: refused file name: " + entry.name);
            ShowMessageString(kUnpackFailedString, msFatal, mbOk, false);
            return;
        }
    }
    // True when work was handed to the unpacker or a launcher update was set up, even if the queue
    // is now empty. With all files already held, the queue is empty but DownloadNextFile must
    // still run, as it tells the unpacker to finish.
    bool pending = false;
    if (m_runMode == rmInstall || m_runMode == rmUpdate || m_runMode == rmDownload) {
        if (m_bLauncherUpdate) {
            // A launcher update takes the place of the build's files, so none of them is fetched
            // alongside it.
            m_downloadQueue.clear();
            QueueLauncherUpdate();
            pending = true;
        } else {
            AssignDownloadTempNames();
            pending = ResumeDownloadQueue();
        }
    }
    if (!m_downloadQueue.empty() || pending) {
        UpdateDownloadProgress(0);
        uint64_t freeBytes = 0;
        // Measured after resuming, because in progress-from-zero mode the bytes already held have
        // been taken off the total by then.
        bool known = FreeSpaceOf(m_strInstallFolder, freeBytes);
        if (!IsEnoughFreeSpace(known, freeBytes, g_downloadTotalBytes)) {
            LogUtf8(Format("Not enough free space: %lld bytes free, %lld needed",
                           static_cast<long long>(freeBytes),
                           static_cast<long long>(g_downloadTotalBytes)));
            ShowMessageString(kNotEnoughSpaceString, msFolderProblem, mbOk, true);
            return;
        }
    }
    if (m_downloadQueue.empty() && !pending) {
        processAfterDownload();
    } else {
        ShowDownloadPage();
        DownloadNextFile();
    }
    if (m_bFinishing)
        Finish();
}

void CLogic::StartUnpacker()
{
    DWORD code = 0;
    HANDLE thread = m_unpacker.ThreadHandle();
    // A thread that is still running is kept, with its flags untouched.
    if (thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE)
        return;
    Log(L"Init/start unpack thread");
    // The settings are written under the lock and before Start, so the thread begins with a
    // complete set.
    EnterCriticalSection(&m_unpacker.Lock());
    m_unpacker.m_bCancel = false;
    m_unpacker.m_bFinish = false;
    m_unpacker.m_byteTotal = 0;
    m_unpacker.m_bIgnoreWriteErrors = m_runMode == rmDownload;
    m_unpacker.m_strTargetRoot = m_strInstallFolder;
    m_unpacker.m_hOwnerWindow = DialogWindow();
    // A tray run downloads without unpacking; DownloadNextFile drops the waiting items at its end.
    m_unpacker.m_bUnpackingEnabled = !m_bTray;
    LeaveCriticalSection(&m_unpacker.Lock());
    m_unpacker.Start();
}

bool CLogic::FreeSpaceOf(const std::wstring& folder, uint64_t& freeBytes)
{
    ULARGE_INTEGER available = {};
    // Gives the bytes available to the current user, which a quota can make smaller than the free
    // space of the disk.
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        freeBytes = available.QuadPart;
        return true;
    }
    // The fallback asks about the drive root: "C:\Games\X" becomes "C:\". It helps when the folder
    // does not exist yet.
    std::wstring root = folder.size() >= 3 ? folder.substr(0, 3) : folder;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters)) {
        // Widening the first factor makes the whole product 64-bit. 8 sectors of 512 bytes with
        // 20000000 free clusters give 81920000000, which does not fit in 32 bits.
        freeBytes = uint64_t(sectorsPerCluster) * bytesPerSector * freeClusters;
        return true;
    }
    return false;
}

void CLogic::AssignDownloadTempNames()
{
    std::vector<TempNameInput> inputs;
    for (const DownloadQueueEntry& entry : m_downloadQueue)
        inputs.push_back({entry.name, entry.crc, entry.size});
    // Names are assigned for the whole queue at once and matched back by position, so the queue
    // must not change between the two loops.
    std::vector<std::u16string> names =
        AssignTempNames(Utf16(m_strInstallFolder), inputs, m_strLauncherVersion);
    m_downloadTempNames.clear();
    for (size_t i = 0; i < names.size(); ++i)
        m_downloadTempNames[KeyOf(m_downloadQueue[i])] = Wide(names[i]);
}

std::wstring CLogic::GetDownloadTempName(const DownloadQueueEntry& entry)
{
    // An entry keeps the name it was first given, so storing, checking and handing over refer to
    // the same temporary file. An entry not in the table, such as the launcher's, is named on its
    // own and remembered.
    auto found = m_downloadTempNames.find(KeyOf(entry));
    if (found != m_downloadTempNames.end())
        return found->second;
    std::vector<std::u16string> names = AssignTempNames(
        Utf16(m_strInstallFolder), {{entry.name, entry.crc, entry.size}}, m_strLauncherVersion);
    std::wstring name = Wide(names[0]);
    m_downloadTempNames[KeyOf(entry)] = name;
    return name;
}

bool CLogic::QueryHeldBytes(const std::wstring& temp, int64_t& size, uint32_t& crc)
{
    // Held sizes come as 32-bit values and are widened for comparison with the signed entry size.
    // The initial 0 is what the caller gets if QueryFile writes nothing.
    uint32_t held = 0;
    crc = 0;
    bool known = m_unpacker.QueryFile(temp, held, crc);
    size = held;
    return known;
}

// Splits the queue: complete files go to the unpacker, the others stay queued with their counters
// set to what is already held. Returns true when at least one file was complete.
bool CLogic::ResumeDownloadQueue()
{
    m_unpackTotalBytes = 0;
    bool complete = false;
    DownloadQueue waiting;
    for (DownloadQueueEntry& entry : m_downloadQueue) {
        const std::wstring temp = GetDownloadTempName(entry);
        m_unpacker.addFilePart(temp, nullptr, 0);
        int64_t onDisk = 0;
        uint32_t diskCrc = 0;
        QueryHeldBytes(temp, onDisk, diskCrc);
        m_unpackTotalBytes += entry.size;
        ResumeResult resumed = ResumeFromDisk(entry.size, entry.crc, onDisk, diskCrc);
        entry.received = onDisk;
        // A discard deletes the held data and rewinds the entry; the counters from ResumeFromDisk
        // are stored afterwards and are the ones that count.
        if (resumed.discard)
            AddUnpackerTask(entry, true, true);
        entry.received = resumed.received;
        entry.remaining = resumed.remaining;
        // For a single file of 1000 bytes with 400 held, progress from zero lowers the total to
        // 600 and leaves received at 0. The other mode keeps 1000 and starts at 400. The minimum
        // stops the unsigned total from wrapping below zero.
        if (m_bProgressFromZero)
            g_downloadTotalBytes -= std::min<uint64_t>(g_downloadTotalBytes, entry.received);
        else
            g_downloadReceivedBytes += entry.received;
        if (entry.remaining == 0) {
            AddUnpackerTask(entry, true, false);
            HandOverComplete(entry, temp);
            complete = true;
        } else {
            waiting.push_back(entry);
        }
    }
    // The checkpoint must include the resumed bytes, because later parts are counted from it.
    if (!m_bProgressFromZero)
        g_downloadCheckpointBytes = g_downloadReceivedBytes;
    m_downloadQueue.swap(waiting);
    return complete;
}

// A checked, complete file goes to the unpacker: a package to unpack, a plain file to copy.
// Either changes files of the build, so the saved description goes first.
void CLogic::HandOverComplete(const DownloadQueueEntry& entry, const std::wstring& temp)
{
    switch (ClassifyEntry(entry.name)) {
    case EntryKind::kPackage:
        if (entry.size == 0) {
            LogUtf8("  .. empty pack, nothing to unpack: " + entry.name);
            return;
        }
        // The unpacker works on its own thread and may begin at once, so the description has to be
        // withdrawn before the package is queued.
        WithdrawUpdateXml();
        m_unpacker.EnqueuePackage(temp);
        return;
    case EntryKind::kPlainFile:
        WithdrawUpdateXml();
        m_unpacker.EnqueueFile(temp, Wide(PlainFileTarget(entry.name)));
        return;
    // The launcher image is not a file of the build, so the description stays. The flag makes
    // fireFileReceived drop the rest of the queue.
    case EntryKind::kLauncher:
        m_unpacker.EnqueueFile(temp, Wide(kTmpLauncherFileName));
        m_bNewLauncherReady = true;
        return;
    case EntryKind::kRefused:
        LogUtf8("  .. refused file name: " + entry.name);
        ShowMessageString(kUnpackFailedString, msFatal, mbOk, false);
        return;
    }
}

std::string CLogic::LauncherRequestUrl()
{
    std::string url = m_strLauncherUrl;
    // An address without a scheme is taken as relative and appended to the update URL.
    if (url.find("://") == std::string::npos)
        url = m_strUpdateUrl + url;
    LauncherQueryValues values;
    values.language = ReadPlaceholder("LANGUAGE", 135, "LANGUAGE_HERE:");
    values.affiliate = ReadPlaceholder("AFFILIATE_ID", 136, "AFFILIATE_ID_HERE:");
    values.referrer = ReadPlaceholder("REFERRER_ID", 137, "REFERRER_ID_HERE:");
    values.promoCode = ReadPlaceholder("PROMOCODE", 138, "PROMOCODE_HERE:");
    const std::string query = LauncherQuery(values);
    // A first query starts with "?", a further one with "&": "a.exe" becomes "a.exe?x=1" and
    // "a.exe?v=2" becomes "a.exe?v=2&x=1".
    if (!query.empty())
        url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    return url;
}

void CLogic::QueueLauncherUpdate()
{
    // The counters may still hold the build's numbers, which do not apply to the launcher image.
    g_downloadTotalBytes = g_downloadReceivedBytes = g_downloadCheckpointBytes = 0;
    DownloadQueueEntry entry;
    entry.name = kNewLauncherEntryName;
    // Kept in a member because DownloadNextFile sends this address for the launcher entry instead
    // of joining the update URL and the entry name.
    m_strLauncherRequest = LauncherRequestUrl();
    entry.url = NetEx::CUrlComponents(m_strLauncherRequest);
    entry.crc = m_launcherCrc;
    entry.size = m_launcherSize;
    const std::wstring temp = GetDownloadTempName(entry);
    m_unpacker.addFilePart(temp, nullptr, 0);
    int64_t onDisk = 0;
    uint32_t diskCrc = 0;
    QueryHeldBytes(temp, onDisk, diskCrc);
    // More bytes than the image has cannot be a beginning of it, so the file starts over. An equal
    // count is checked as a whole image below.
    if (onDisk > entry.size) {
        m_unpacker.ResetFile(temp);
        onDisk = 0;
    }
    entry.received = onDisk;
    entry.remaining = entry.size - onDisk;
    // Only the missing bytes count: with 400 of 1000 held the total is 600 and received stays 0.
    g_downloadTotalBytes += static_cast<uint64_t>(entry.remaining);
    m_unpackTotalBytes = entry.remaining;
    if (entry.remaining > 0) {
        m_downloadQueue.push_back(entry);
        return;
    }
    // A whole image from an earlier run is checked like a fresh one before it is used.
    AddUnpackerTask(entry, true, false);
    if (CheckAssembledLauncher(entry, temp)) {
        HandOverComplete(entry, temp);
        return;
    }
    // The reset rewinds entry to its full size and has to come before push_back, which stores a
    // copy. The totals were 0 for a seemingly whole image and are set to the full size afterwards.
    AddUnpackerTask(entry, true, true);
    m_downloadQueue.push_back(entry);
    g_downloadTotalBytes = static_cast<uint64_t>(entry.size);
    m_unpackTotalBytes = entry.size;
}

bool CLogic::CheckAssembledLauncher(const DownloadQueueEntry& entry, const std::wstring& temp)
{
    CBuffer image;
    uint32_t size = 0;
    bool readable = m_unpacker.AssembleFile(temp, image, size);
    uint32_t crc = 0;
    // The launcher is judged by its image checksum, computed over the assembled bytes, and not by
    // the checksum QueryHeldBytes returns. If it cannot be computed, the image counts as
    // unreadable.
    if (readable && GetLauncherImageCrc(image.Data(), image.Size(), crc) != 0)
        readable = false;
    LauncherImageCheck check =
        CheckLauncherImage(readable, size, crc, entry.size, m_bLauncherHasCrc, entry.crc);
    LogUtf8(LauncherImageCheckText(check));
    return IsUsableLauncherImage(check);
}

bool CLogic::DownloadNextFile()
{
    if (m_downloadQueue.empty()) {
        // An empty queue means no more files will come. The flag is set and the thread woken under
        // the lock, so the unpacker can finish what it has; with unpacking disabled the waiting
        // items are dropped first.
        EnterCriticalSection(&m_unpacker.Lock());
        m_unpacker.m_bFinish = true;
        if (!m_unpacker.m_bUnpackingEnabled)
            m_unpacker.DropWaitingItems();
        m_unpacker.Wake();
        LeaveCriticalSection(&m_unpacker.Lock());
        return true;
    }
    DownloadQueueEntry& entry = m_downloadQueue.front();
    // Nothing is left to fetch, so no request is sent. fireFileReceived removes the entry and,
    // when the content is right, comes back here for the next one.
    if (entry.received == entry.size && entry.remaining == 0) {
        fireFileReceived();
        return true;
    }
    ByteRange range;
    // Asking again would not help when no valid range can be formed, so this ends in a fatal
    // message instead of a retry.
    if (!NextByteRange(entry.size, entry.received, NetEx::kMaxFilePartBytes, range)) {
        LogUtf8(Format("No byte range to ask for: %lld of %lld bytes", entry.received, entry.size));
        ShowMessageString(kWrongFileString, msFatal, mbOk, false);
        return true;
    }
    const std::string url =
        entry.name == kNewLauncherEntryName ? m_strLauncherRequest : m_strUpdateUrl + entry.name;
    if (!SendFileRequest(m_downloader, url, range.begin, range.length)) {
        // A request that could not be sent fails like one the server did not answer: it is
        // counted and repeated, and the player hears of it once every server failed.
        Log(L"DownloadNextFile: the request could not be sent");
        fireNetError(kSourceFilePart, 0, 0, std::string());
    }
    return true;
}

// Does not queue anything itself: with bad false it just writes the log, and HandOverComplete does
// the queueing. With bad true it deletes the temporary file, resets the unpacker's record and
// rewinds the caller's entry to be fetched in full.
void CLogic::AddUnpackerTask(DownloadQueueEntry& entry, bool fromTmp, bool bad)
{
    const std::wstring temp = GetDownloadTempName(entry);
    LogUtf8("Add task for unpacker: " + entry.name);
    Log(std::wstring(L"  .. from ") + (fromTmp ? L"tmp" : L"received") + L" file: " + temp);
    if (!bad)
        return;
    Log(L"    .. warning: crc or size is not correct, file will be added to download queue");
    DeleteFileW(temp.c_str());
    m_unpacker.ResetFile(temp);
    entry.received = 0;
    entry.remaining = entry.size;
}

// Stores one received part and decides how to go on. The part is held by the unpacker before it
// counts as progress, and then the file is either continued or passed to fireFileReceived for its
// check.
void CLogic::fireFilePartReceived(CBuffer& body, bool error)
{
    m_urlSelector.AcceptCustomURL();
    if (body.Size() == 0 || !body.Data()) {
        // An empty body without an error is an unexpected answer and is handled as one. With an
        // error it is just logged.
        if (!error) {
            Log(L"fireFilePartReceived() : buf empty (zero size)");
            OnUnexpectedAnswer();
        } else {
            Log(L"fireFilePartReceived() : buf empty");
        }
        return;
    }
    if (m_downloadQueue.empty()) {
        Log(L"fireFilePartReceived() : queue empty");
        return;
    }
    // Data arrived, so the count of failed attempts starts again from zero.
    m_attempts = 0;
    DownloadQueueEntry& entry = m_downloadQueue.front();
    const std::wstring temp = GetDownloadTempName(entry);
    const uint32_t partSize = body.Size();
    LogUtf8("filePartReceived: file: " + entry.name + " (part size: " + std::to_string(partSize) +
            ")");
    FilePartResult stored = m_unpacker.StoreFilePart(temp, &body, partSize);
    if (stored != FilePartResult::kStored) {
        Log(L"fireFilePartReceived() : addFilePart false");
        OnPartRefused(stored);
        return;
    }
    // Counted once it is held, so a refused part never shows as progress.
    fireBytesReceived(static_cast<int>(partSize), false);
    if (error) {
        // The transport's failure report follows; its retry asks for the rest.
        Log(L"fireFilePartReceived() : bError");
        return;
    }
    int64_t held = 0;
    uint32_t crc = 0;
    // With 600 of 1000 bytes held, RetryFile goes on with the file. A full or unknown size goes to
    // fireFileReceived, which compares the content and rejects what does not fit.
    if (QueryHeldBytes(temp, held, crc) && held < entry.size)
        RetryFile();
    else
        fireFileReceived();
}

// A part the unpacker did not take: asked for again through the retry road (which ends with
// the user when it keeps failing), or a visible failure when asking again cannot help.
void CLogic::OnPartRefused(FilePartResult result)
{
    LogUtf8(std::string("  .. ") + FilePartResultText(result));
    // Takes back the bytes shown while the refused part was arriving: with the checkpoint at 5000
    // and 5300 shown, progress returns to 5000.
    g_downloadReceivedBytes = g_downloadCheckpointBytes;
    switch (result) {
    case FilePartResult::kCancelled:
        return;
    case FilePartResult::kTooLarge:
        ShowMessageString(kWrongFileString, msFatal, mbOk, false);
        return;
    case FilePartResult::kFileComplete: {
        // The record was closed: start the file again from its first byte.
        DownloadQueueEntry& entry = m_downloadQueue.front();
        // The file must be reset before OnUnexpectedAnswer runs below, so that a repeated request
        // starts from the first byte.
        AddUnpackerTask(entry, false, true);
        break;
    }
    default:
        break;
    }
    OnUnexpectedAnswer();
}

void CLogic::fireFileReceived()
{
    if (m_downloadQueue.empty())
        return;
    // Copied before the erase, since a reference to the front would no longer be valid after it.
    DownloadQueueEntry entry = m_downloadQueue.front();
    m_downloadQueue.erase(m_downloadQueue.begin());
    const std::wstring temp = GetDownloadTempName(entry);
    m_unpacker.MarkFileComplete(temp);
    const EntryKind kind = ClassifyEntry(entry.name);
    if (kind == EntryKind::kLauncher) {
        AddUnpackerTask(entry, false, false);
        if (!CheckAssembledLauncher(entry, temp)) {
            // The bad image is reset before QueueLauncherUpdate looks at the held bytes, so that
            // the new entry starts from the beginning instead of resuming the rejected data.
            m_downloadQueue.clear();
            m_unpacker.ResetFile(temp);
            QueueLauncherUpdate();
            AddUnpackerTask(entry, false, true);
            ShowWrongFileMessage();
            return;
        }
        HandOverComplete(entry, temp);
    } else {
        int64_t held = 0;
        uint32_t crc = 0;
        // Unknown contents are treated like wrong ones: both the size and the checksum have to be
        // known and match.
        if (QueryHeldBytes(temp, held, crc) &&
            IsExpectedContent(entry.size, entry.crc, held, crc)) {
            AddUnpackerTask(entry, false, false);
            HandOverComplete(entry, temp);
        } else {
            AddUnpackerTask(entry, false, true);
            // Removes the rejected file from the progress: a checkpoint of 5000 and a file of 1000
            // leave 4000. The minimum keeps the unsigned value from wrapping.
            g_downloadCheckpointBytes -=
                std::min<uint64_t>(g_downloadCheckpointBytes, static_cast<uint64_t>(entry.size));
            g_downloadReceivedBytes = g_downloadCheckpointBytes;
            // The rewound entry goes to the end of the queue. No request is sent here; the retry
            // or cancel message comes first.
            m_downloadQueue.push_back(entry);
            ShowWrongFileMessage();
            return;
        }
    }
    // With a new launcher ready nothing else is fetched, and the emptied queue makes
    // DownloadNextFile tell the unpacker to finish.
    if (m_bNewLauncherReady)
        m_downloadQueue.clear();
    DownloadNextFile();
    if (m_bFinishing)
        Finish();
}

void CLogic::ShowWrongFileMessage()
{
    // The state and the current page are recorded before the message is shown, so the page the
    // user was on is not lost.
    m_messageState = msFileFailed;
    m_savedPage = m_page;
    ShowMessageString(kWrongFileString, msFileFailed, mbRetryCancel, false);
}

// Live bytes (add true) raise the shown count alone, while a stored part (add false) is counted
// from the checkpoint and moves it. From a checkpoint of 1000, live reports of 200 and 300 show
// 1500; storing the 500-byte part gives 1000 + 500 = 1500 again, so nothing counts twice.
void CLogic::fireBytesReceived(int bytes, bool add)
{
    // A negative count would turn into a huge value when converted to unsigned.
    if (bytes < 0)
        bytes = 0;
    if (add) {
        g_downloadReceivedBytes += static_cast<uint64_t>(bytes);
    } else {
        g_downloadReceivedBytes = g_downloadCheckpointBytes + static_cast<uint64_t>(bytes);
        g_downloadCheckpointBytes = g_downloadReceivedBytes;
    }
    UpdateDownloadProgress(0);
}

// The arrival of the answer is all that matters: no content is passed in, and the run ends here.
void CLogic::fireAffiliateReceived()
{
    m_urlSelector.AcceptCustomURL();
    Finish();
}
