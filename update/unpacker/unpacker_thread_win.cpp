/*
 * Gathers downloaded parts into temporary files and, on a worker thread, unpacks finished packages
 * or copies single files into the target folder. StoreFilePart appends a part to the file's
 * record, EnqueuePackage and EnqueueFile queue finished files, and Run takes them one by one to
 * ProcessUnpackItem. Entries then pass through WriteUnpackedFile or straight into
 * ReplaceFileWhole, which writes beside the target and renames over it. Records, queue, status and
 * flags are shared under m_lock, while unpacking itself runs without the lock. An error is stored
 * as status, cancels the unpacker and is posted to the owner window; that also ends Run.
 */
#include "update/unpacker/unpacker_thread_win.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/crc32.h"
#include "update/actions/confined_path.h"
#include "update/actions/confined_path_win.h"
#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "update/archive/entry_output.h"
#include "update/archive/rar_reader.h"
#include "update/archive/zip_file.h"
#include "update/data/unpacking_name.h"
#include "update/unpacker/file_read_stream_win.h"

namespace {

// 1 MiB, the step in which files are measured, compared and copied. It must stay within int32_t,
// because block lengths are cast to that type for the read stream.
const uint32_t kBlockSize = 1u << 20;
// Shortest time between two progress messages inside a package. The message at the end of an item
// does not wait for it.
const DWORD kProgressIntervalMs = 55;
// AssembleFile hands a whole file over in memory: only for files that fit comfortably.
const uint32_t kMaxAssembledSize = 256u << 20;

// The suffix goes after the full target path, so the temporary file lies in the target's own
// folder and the final rename stays on one volume.
std::wstring UnpackingFileName(const std::wstring& target)
{
    return target + Wide(kUnpackingSuffix);
}

// Lends the run's entry storage to a package's reader and takes it back when the package is
// done, so that each package does not bring fresh pages into memory for its entries.
class CLentStorage {
public:
    // Holds references only: both buffers must outlive this object. While it lives, the owner's
    // storage is with the borrower, so the owner must not be used for anything else.
    CLentStorage(CBuffer& owner, CBuffer& borrower) : m_owner(owner), m_borrower(borrower)
    {
        m_borrower.Attach(m_owner);
    }
    ~CLentStorage() { m_owner.Attach(m_borrower); }
    CLentStorage(const CLentStorage&) = delete;
    CLentStorage& operator=(const CLentStorage&) = delete;

private:
    CBuffer& m_owner;
    CBuffer& m_borrower;
};

// Content that is already in memory. The bytes are borrowed, so the buffer behind them must stay
// unchanged until the write is over.
class CMemoryContent : public CUnpackContent {
public:
    CMemoryContent(const uint8_t* data, uint64_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t length) override
    {
        if (offset + length > m_size)
            return false;
        if (length)
            std::memcpy(buffer, m_data + offset, length);
        return true;
    }
    // A non-null pointer lets WriteUnpackedFile hand the bytes on directly, with no block copied
    // through ReadAt.
    const uint8_t* Bytes() const override { return m_data; }

private:
    const uint8_t* m_data;
    uint64_t m_size;
};

// Content read from an open file through a borrowed stream. ReadAt moves the stream's position, so
// the stream should have no other reader meanwhile. Bytes is not overridden here.
class CFileContent : public CUnpackContent {
public:
    CFileContent(CFileReadStream& stream, uint64_t size) : m_stream(stream), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t length) override
    {
        if (offset + length > m_size)
            return false;
        // A read of nothing succeeds without touching the stream, which may not even be open for
        // an empty file.
        if (length == 0)
            return true;
        return m_stream.Seek(int64_t(offset), ISimpleReadStream::kSeekFromStart) &&
               m_stream.Read(buffer, int32_t(length));
    }

private:
    CFileReadStream& m_stream;
    uint64_t m_size;
};

// The first call measures, the second converts. The length is passed explicitly, so no terminating
// zero is counted. Empty text returns early because WideCharToMultiByte fails on a length of 0.
std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Converts from the system's ANSI code page. The ok flag separates an empty name, which is valid,
// from bytes the code page cannot read, since both return an empty string.
std::wstring FromAnsi(const std::string& text, bool& ok)
{
    ok = true;
    if (text.empty())
        return std::wstring();
    // MB_ERR_INVALID_CHARS makes the call fail on an unreadable byte instead of putting a
    // substitute character into a file name.
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                nullptr, 0);
    if (n <= 0) {
        ok = false;
        return std::wstring();
    }
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), &out[0], n);
    return out;
}

// Archive names as the unpacker has always taken them: double quotes dropped, "/" as "\",
// doubled separators reduced to one.
std::u16string TidyEntryName(const std::u16string& name)
{
    std::u16string out;
    for (char16_t c : name) {
        if (c == u'"')
            continue;
        if (c == u'/')
            c = u'\\';
        // Runs after the slash was turned, so mixed pairs collapse too: data//"maps"/\a.txt
        // becomes data\maps\a.txt. Quotes are dropped before this test, so a pair with a quote
        // between them also counts as doubled.
        if (c == u'\\' && !out.empty() && out.back() == u'\\')
            continue;
        out += c;
    }
    return out;
}

// The place of a package entry below the root. Entry names follow the rule of the build
// description's FILE names: a device name, or a name Windows would write under another one
// (trailing dots or blanks), is refused here rather than left to GetFullPathNameW, which Wine
// and the versions of Windows resolve differently.
bool MakeEntryPath(const std::wstring& root, const std::u16string& name, bool folder,
                   std::wstring& path)
{
    // The name rule is tested first; the path is built only for a name that passes it. Both must
    // agree, and the caller gives up the whole package otherwise.
    return IsPlainRelativePath(name, folder) && MakeConfinedPath(root, name, folder, path);
}

// CRC-32 and size of an existing temporary file, read in blocks; 0 and 0 when it is missing.
// A file of 4 GiB or more counts as 0xFFFFFFFF bytes: larger than any file of a download.
void MeasureFile(const std::wstring& path, uint32_t& crc, uint32_t& size)
{
    crc = 0;
    size = 0;
    CFileReadStream stream;
    if (!stream.Open(path))
        return;
    if (stream.Size() > int64_t(0xFFFFFFFF)) {
        size = 0xFFFFFFFF;
        return;
    }
    std::vector<uint8_t> block(kBlockSize);
    int64_t left = stream.Size();
    while (left > 0) {
        const int32_t n = int32_t(std::min<int64_t>(left, kBlockSize));
        // A failed read ends the count early, with crc and size both describing the blocks read so
        // far. StoreFilePart then continues from that offset.
        if (!stream.Read(block.data(), n))
            break;
        crc = Crc32Continue(block.data(), size_t(n), crc);
        size += uint32_t(n);
        left -= n;
    }
}

// Compares the bytes of an entry with an existing file as they are unpacked.
class CCompareOutput : public IEntryOutput {
public:
    // A missing or locked file is no error here. It only means that Same will say no.
    explicit CCompareOutput(const std::wstring& path) { m_open = m_file.Open(path); }
    bool Write(const uint8_t* data, uint32_t length) override
    {
        if (m_block.size() < length)
            m_block.resize(length);
        // The order matters: after the first difference nothing more is read, and the remaining
        // length is tested before the read so that it cannot run past the end of the file.
        m_same = m_same && m_open && m_file.Size() - m_offset >= int64_t(length) &&
                 m_file.Read(m_block.data(), int32_t(length)) &&
                 std::memcmp(m_block.data(), data, length) == 0;
        // Counted even after a difference, and Write still returns true, so the producer reads the
        // entry to its end and damage in the archive shows.
        m_offset += length;
        return true;
    }
    // The offset must also reach the file's end: an entry of 10 bytes against a file of 12 matches
    // in all bytes compared, yet is not the same.
    bool Same() const { return m_same && m_open && m_offset == m_file.Size(); }

private:
    CFileReadStream m_file;
    std::vector<uint8_t> m_block;
    int64_t m_offset = 0;
    bool m_open = false;
    bool m_same = true;
};

} // namespace

// The return after the switch covers a value outside the listed ones.
const char* FilePartResultText(FilePartResult result)
{
    switch (result) {
    case FilePartResult::kStored:
        return "part stored";
    case FilePartResult::kCancelled:
        return "unpacker cancelled, part refused";
    case FilePartResult::kFileComplete:
        return "file already complete, late part refused";
    case FilePartResult::kTooLarge:
        return "file would pass 4 GiB, part refused";
    case FilePartResult::kNoMemory:
        return "out of memory, part refused";
    }
    return "part refused";
}

// Holds m_lock for a scope. A critical section may be entered again by the thread that owns it,
// which Run relies on when it calls ReportFinished with the lock held.
class CUnpackerThread::CLockGuard {
public:
    explicit CLockGuard(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CLockGuard() { LeaveCriticalSection(&m_cs); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

CUnpackerThread::CUnpackerThread()
{
    InitializeCriticalSection(&m_lock);
    // A manual-reset event, not signalled at first: it stays set through any number of waits until
    // Run resets it after finding the queue empty under the lock.
    m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CUnpackerThread::~CUnpackerThread()
{
    // Cancel comes first so that Run leaves its loops. The event and the lock go last because the
    // thread uses both until it ends.
    Cancel();
    Stop(INFINITE);
    if (m_event)
        CloseHandle(m_event);
    DeleteCriticalSection(&m_lock);
}

void CUnpackerThread::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posted, not sent: the call does not wait for the window to handle the message, so it may be
    // made while m_lock is held.
    PostMessageW(m_hOwnerWindow, message, wParam, lParam);
}

bool CUnpackerThread::IsCancelled()
{
    CLockGuard guard(m_lock);
    return m_bCancel;
}

void CUnpackerThread::Wake()
{
    if (m_event)
        SetEvent(m_event);
}

void CUnpackerThread::Cancel()
{
    // The flag is set under the same lock that StoreFilePart tests it under, so no part can be
    // added after the flush. Chunks still in memory are written out here, and Wake lets a waiting
    // Run see the flag.
    CLockGuard guard(m_lock);
    m_bCancel = true;
    FlushPendingLocked();
    Wake();
}

bool CUnpackerThread::addFilePart(const std::wstring& path, CBuffer* chunk, uint32_t length)
{
    return StoreFilePart(path, chunk, length) == FilePartResult::kStored;
}

// Adds one part at the end of the file's record. The record's crc and size always advance
// together, over bytes on disk and in memory alike. A length of 0 or a null chunk only registers
// the path, which measures a temporary file left on disk. A length beyond the chunk's size is cut
// to it.
FilePartResult CUnpackerThread::StoreFilePart(const std::wstring& path, CBuffer* chunk,
                                              uint32_t length)
{
    CLockGuard guard(m_lock);
    if (m_bCancel)
        return FilePartResult::kCancelled;
    auto it = m_files.find(path);
    if (it == m_files.end()) {
        // The first mention of a path picks up what is on disk. With 1000 bytes found, size and
        // onDisk start at 1000 and a part of 500 is written at offset 1000, giving a size of 1500.
        UnpackFileRecord record;
        MeasureFile(path, record.crc, record.size);
        record.onDisk = record.size;
        it = m_files.emplace(path, std::move(record)).first;
    } else if (it->second.complete) {
        return FilePartResult::kFileComplete;
    }
    UnpackFileRecord& record = it->second;
    if (length == 0 || !chunk)
        return FilePartResult::kStored;
    if (length > chunk->Size())
        length = chunk->Size();
    // Added in 64 bits, since the 32-bit sum would wrap. With 4294967000 bytes stored, a part of
    // 500 makes 4294967500, above the limit of 4294967295, and is refused with the record
    // unchanged.
    if (uint64_t(record.size) + length > 0xFFFFFFFFull)
        return FilePartResult::kTooLarge;
    // Straight to the temporary file, unless earlier parts still wait in memory.
    if (!record.pendingChunks.empty() || !AppendToRecord(path, record, chunk->Data(), length)) {
        // Once one chunk waits in memory, later parts must queue behind it, or they would land on
        // disk ahead of it. A failed append comes here as well, so the part is kept for a later
        // flush.
        std::unique_ptr<CBuffer> kept(new CBuffer());
        if (length == chunk->Size()) {
            kept->Attach(*chunk);
        } else if (kept->Append(chunk->Data(), length) != length) {
            return FilePartResult::kNoMemory;
        }
        // Taken from the kept buffer, because the caller's chunk may have given its storage away
        // just above, and before the push, which moves the pointer out.
        record.crc = Crc32Continue(kept->Data(), length, record.crc);
        record.pendingChunks.push_back(std::move(kept));
        m_bSomethingPending = true;
    } else {
        record.crc = Crc32Continue(chunk->Data(), length, record.crc);
    }
    // Size counts disk and memory together, onDisk only what was written. The difference between
    // them is what waits in pendingChunks.
    record.size += length;
    // The part's bytes are on disk, copied, or their storage moved in above: the caller's buffer
    // keeps whatever storage is still its own, for its next part.
    chunk->Reset();
    return FilePartResult::kStored;
}

// From here on StoreFilePart refuses parts for this path until ResetFile clears the mark. Returns
// false for a path with no record.
bool CUnpackerThread::MarkFileComplete(const std::wstring& path)
{
    CLockGuard guard(m_lock);
    auto it = m_files.find(path);
    if (it == m_files.end())
        return false;
    it->second.complete = true;
    return true;
}

// Returns how many items were removed. With four queued and the first being unpacked, three go;
// the front one stays because Run pops it itself when it is done.
size_t CUnpackerThread::DropWaitingItems()
{
    CLockGuard guard(m_lock);
    // The thread works on the front item without the lock and removes it afterwards.
    auto first = m_queue.begin();
    if (m_bProcessing && first != m_queue.end())
        ++first;
    const size_t dropped = size_t(std::distance(first, m_queue.end()));
    m_queue.erase(first, m_queue.end());
    return dropped;
}

// Reads the copy Run makes when an update's unpacking ends. The running times in m_workTimes are
// changed by the worker without the lock and so are not read here.
std::wstring CUnpackerThread::TimeSplitText()
{
    CLockGuard guard(m_lock);
    return m_reportedTimes.Text();
}

int64_t CUnpackerThread::ProgressBytes()
{
    CLockGuard guard(m_lock);
    return m_progressBytes;
}

// Goes on after a short write until all bytes are out. A successful call that wrote 0 bytes counts
// as a fault, as the loop would otherwise never end. The error is set only on failure.
bool CUnpackerThread::WriteToFile(HANDLE file, const uint8_t* data, uint32_t length, DWORD& error)
{
    uint32_t done = 0;
    while (done < length) {
        DWORD wrote = 0;
        if (!WriteFile(file, data + done, length - done, &wrote, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (wrote == 0) {
            error = ERROR_WRITE_FAULT;
            return false;
        }
        done += wrote;
    }
    return true;
}

// Writes at the record's own end, not at the end of the file. With onDisk at 1000, a write of 500
// that fails after 200 bytes leaves onDisk at 1000, and the cut below takes the file back to 1000.
// The caller must hold m_lock and updates crc and size itself.
bool CUnpackerThread::AppendToRecord(const std::wstring& path, UnpackFileRecord& record,
                                     const uint8_t* data, uint32_t length)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = record.onDisk;
    DWORD error = 0;
    const bool ok =
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && WriteToFile(h, data, length, error);
    if (ok)
        record.onDisk += length;
    // Whatever a failed write left behind goes, and so does anything beyond the record's
    // bytes from an earlier failure whose cut did not succeed.
    at.QuadPart = record.onDisk;
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

// The size and CRC include chunks still in memory. For an item already unpacked the record remains
// with both set to 0, and the result is still true.
bool CUnpackerThread::QueryFile(const std::wstring& path, uint32_t& size, uint32_t& crc)
{
    CLockGuard guard(m_lock);
    auto it = m_files.find(path);
    if (it == m_files.end()) {
        size = 0;
        crc = 0;
        return false;
    }
    size = it->second.size;
    crc = it->second.crc;
    return true;
}

bool CUnpackerThread::ResetFile(const std::wstring& path)
{
    CLockGuard guard(m_lock);
    auto it = m_files.find(path);
    // The record stays in the map with zeros rather than being erased, so the next part starts at
    // offset 0 and does not measure the disk again. An unknown path is left alone and still gives
    // true.
    if (it != m_files.end()) {
        it->second.complete = false;
        it->second.done = false;
        it->second.pendingChunks.clear();
        it->second.crc = 0;
        it->second.size = 0;
        it->second.onDisk = 0;
        // The bytes on disk belong to the record: a fresh start needs an empty file (the
        // next part cuts it to its own end should the delete fail).
        DeleteFileW(path.c_str());
    }
    return true;
}

// Joins the file in its download order: the bytes on disk first, then the waiting chunks, which
// follow them. A record already unpacked is refused. The lock is held during the whole read, so no
// part can be added meanwhile.
bool CUnpackerThread::AssembleFile(const std::wstring& path, CBuffer& out, uint32_t& size)
{
    CLockGuard guard(m_lock);
    size = 0;
    auto it = m_files.find(path);
    if (it == m_files.end() || it->second.done)
        return false;
    UnpackFileRecord& record = it->second;
    CBuffer assembled;
    if (record.size > kMaxAssembledSize || (record.size && !assembled.Reserve(record.size)))
        return false;
    CFileReadStream stream;
    if (stream.Open(path)) {
        // Only the record's own bytes of the temporary file.
        int64_t left = std::min<int64_t>(stream.Size(), record.onDisk);
        while (left > 0 && assembled.Size() < record.size) {
            // The smallest of three limits: what is left on disk, one block, and what the record
            // still lacks. The buffer reserved above is thus not outgrown by the disk bytes.
            const uint32_t n = uint32_t(std::min<int64_t>(std::min<int64_t>(left, kBlockSize),
                                                          record.size - assembled.Size()));
            uint8_t* at = assembled.WriteAddress(n);
            if (!at || !stream.Read(at, int32_t(n)))
                break;
            // Bytes read into the buffer's free space count towards its size only from here, so a
            // failed read leaves no partial block behind.
            assembled.Commit(n);
            left -= n;
        }
    }
    for (const auto& chunk : record.pendingChunks) {
        if (assembled.Append(chunk->Data(), chunk->Size()) != chunk->Size())
            return false;
    }
    // A short result is still handed over with its real size. The return value tells whether it is
    // the whole file.
    size = assembled.Size();
    out.Free();
    out.Attach(assembled);
    return size == record.size;
}

// Writes the waiting chunks in order and removes each only after its write succeeded. On failure
// the failed chunk and those behind it stay queued, so a later call goes on at the same place.
bool CUnpackerThread::FlushRecord(const std::wstring& path, UnpackFileRecord& record)
{
    while (!record.pendingChunks.empty()) {
        CBuffer& chunk = *record.pendingChunks.front();
        if (!AppendToRecord(path, record, chunk.Data(), chunk.Size()))
            return false;
        record.pendingChunks.pop_front();
    }
    return true;
}

void CUnpackerThread::FlushPendingLocked()
{
    if (!m_bSomethingPending)
        return;
    // Cleared before the loop and set again by a record whose flush fails, so the next call tries
    // again only when something is left. The caller holds m_lock.
    m_bSomethingPending = false;
    for (auto& entry : m_files) {
        if (entry.second.done || entry.second.pendingChunks.empty())
            continue;
        // A chunk that cannot be written stays in memory rather than being lost.
        if (!FlushRecord(entry.first, entry.second))
            m_bSomethingPending = true;
    }
}

void CUnpackerThread::FlushPending()
{
    CLockGuard guard(m_lock);
    FlushPendingLocked();
}

// The item always joins the queue unless cancelled, but the thread is woken only while unpacking
// is enabled. Packages carry an empty target name, as their entries bring their own.
void CUnpackerThread::EnqueuePackage(const std::wstring& path)
{
    CLockGuard guard(m_lock);
    if (m_bCancel)
        return;
    m_queue.push_back(UnpackItem{path, std::wstring(), true});
    if (m_bUnpackingEnabled)
        Wake();
}

// Queues a downloaded file that is copied whole to targetName below the root, without being read
// as an archive.
void CUnpackerThread::EnqueueFile(const std::wstring& path, const std::wstring& targetName)
{
    CLockGuard guard(m_lock);
    if (m_bCancel)
        return;
    m_queue.push_back(UnpackItem{path, targetName, false});
    if (m_bUnpackingEnabled)
        Wake();
}

// The worker's loop: wait for the event, work the queue down to empty, then either report the end
// of the update or reset the event. It returns, ending the thread, on cancellation, on a failed
// wait or on an item that failed.
void CUnpackerThread::Run()
{
    for (;;) {
        if (WaitForSingleObject(m_event, INFINITE) != WAIT_OBJECT_0 || IsCancelled())
            return;
        for (;;) {
            UnpackItem item;
            {
                CLockGuard guard(m_lock);
                if (m_queue.empty())
                    break;
                // Copied, and left at the front while it is worked on: the queue does not look
                // empty to others, and m_bProcessing tells DropWaitingItems to spare it.
                item = m_queue.front();
                m_bProcessing = true;
            }
            const bool ok = ProcessUnpackItem(item);
            {
                CLockGuard guard(m_lock);
                m_bProcessing = false;
                // The failed item stays in the queue. The guard releases the lock on the way out.
                if (!ok)
                    return;
                m_queue.pop_front();
            }
            Sleep(0);
        }
        OnQueueFoundEmpty();
        CLockGuard guard(m_lock);
        // Tested again under the lock: an item enqueued since the loop above must not be left
        // waiting behind a reset event, nor the completion reported before it.
        if (m_bCancel || !m_queue.empty())
            continue;
        // The event stays set on this branch. The next round passes the wait at once, finds the
        // queue empty and, with m_bFinish now false, resets the event, so the end is reported
        // once.
        if (m_bFinish) {
            m_strStatusText.clear();
            m_statusValue = 0;
            m_bFinish = false;
            // The times are copied for TimeSplitText and the running ones start again at zero for
            // the next update.
            m_reportedTimes = m_workTimes;
            m_workTimes = CUnpackTimeSplit();
            ReleaseScratch();
            // A result of 0 means that all went well; the failures reported below use 1 for a
            // package and 2 for a file that could not be written.
            ReportFinished(0);
        } else {
            ResetEvent(m_event);
        }
    }
}

// The text and value are stored before the message goes out, so the window finds them when it
// handles the message. With cancel set, it does under one lock what Cancel does, so no part or
// item can slip in between the flag and the status.
void CUnpackerThread::PostStatus(const std::wstring& text, int32_t value, LPARAM lParam,
                                 bool cancel)
{
    {
        CLockGuard guard(m_lock);
        if (cancel) {
            m_bCancel = true;
            FlushPendingLocked();
            Wake();
        }
        m_strStatusText = text;
        m_statusValue = value;
    }
    ReportFinished(lParam);
}

// The result is recorded before the message is posted, so the receiver can already claim it with
// TakeFinishedResult. When the list is full the message is posted all the same, but without a
// record.
void CUnpackerThread::ReportFinished(LPARAM result)
{
    {
        CLockGuard guard(m_lock);
        if (m_finishedResults.size() < kMaxFinishedResults)
            m_finishedResults.push_back(result);
    }
    PostToOwner(eWindowsMessage_UnpackFinished, 0, result);
}

// Claims one recorded result. Only the first match is removed, so two equal results can be claimed
// twice and a third claim fails.
bool CUnpackerThread::TakeFinishedResult(intptr_t result)
{
    CLockGuard guard(m_lock);
    for (auto it = m_finishedResults.begin(); it != m_finishedResults.end(); ++it) {
        if (*it == result) {
            m_finishedResults.erase(it);
            return true;
        }
    }
    return false;
}

// The package's path is appended to the text, the value is 0 and the result 1. The unpacker is
// cancelled.
void CUnpackerThread::ReportPackageError(const std::wstring& text, const UnpackItem& item)
{
    PostStatus(text + item.source, 0, 1, true);
}

void CUnpackerThread::PostProgress(int64_t value)
{
    // Restarts the interval that the package loops test before their next message.
    m_lastProgressTick = GetTickCount();
    {
        CLockGuard guard(m_lock);
        m_progressBytes = value;
    }
    // LPARAM has 32 bits in a 32-bit build: a value of 3000000000 is posted as 2147483647 there.
    // ProgressBytes gives the full number.
    const int64_t most = std::numeric_limits<LPARAM>::max();
    PostToOwner(eWindowsMessage_UnpackProgress, 0, LPARAM(value < most ? value : most));
}

// Writes out chunks still in memory, then opens the file for reading and requires its length to
// equal the record's. For a size of 0 it may succeed with the stream left closed.
bool CUnpackerThread::OpenAssembledFile(const std::wstring& path, CFileReadStream& stream,
                                        uint32_t& size)
{
    CLockGuard guard(m_lock);
    auto it = m_files.find(path);
    if (it == m_files.end() || it->second.done)
        return false;
    if (!FlushRecord(path, it->second))
        return false;
    size = it->second.size;
    if (size == 0) {
        // an empty package or file need not exist on disk
        return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES || stream.Open(path);
    }
    return stream.Open(path) && stream.Size() == int64_t(size);
}

// Unpacks one queue item and returns false when the thread should end. Failures have already set
// the status and posted their message; a plain cancellation returns false without one.
bool CUnpackerThread::ProcessUnpackItem(const UnpackItem& item)
{
    if (IsCancelled())
        return false;
    // Runs until the method returns. The timers for reading, writing and files run inside this
    // span, which is why unpacking can be worked out as the rest of the total.
    CUnpackTimeSplit::CTimer timer(&m_workTimes, CUnpackTimeSplit::kTotal);
    std::unique_ptr<CFileReadStream> stream(new CFileReadStream());
    stream->CountReadTime(&m_workTimes);
    uint32_t size = 0;
    if (!OpenAssembledFile(item.source, *stream, size)) {
        PostStatus(L"pkg/bin file can not be open", 0, 1, true);
        return false;
    }
    bool ok;
    if (item.isPackage) {
        char mark[4] = {};
        // The type comes from the first four bytes, not from the file's name. A file too short for
        // the mark goes to the ZIP reader, which then judges it.
        const bool isRar = size >= 4 && stream->Seek(0, ISimpleReadStream::kSeekFromStart) &&
                           stream->Read(mark, 4) && std::memcmp(mark, "Rar!", 4) == 0;
        // The test above moved the position, and the archive readers get the stream from its
        // start.
        stream->Seek(0, ISimpleReadStream::kSeekFromStart);
        ok = isRar ? UnpackRarPackage(item, std::move(stream), size)
                   : UnpackZipPackage(item, std::move(stream), size);
    } else {
        std::wstring target;
        if (!MakeConfinedPath(m_strTargetRoot, Utf16(item.targetName), false, target)) {
            PostStatus(L"unpacker: file can't be create : " + item.targetName, ERROR_INVALID_NAME,
                       2, true);
            return false;
        }
        // Borrows the stream, which this method still owns in this branch; in the package branch
        // ownership passes to the reader.
        CFileContent content(*stream, size);
        ok = TakeEntryResult(WriteUnpackedFile(target, content), Utf16(item.targetName));
    }
    if (!ok)
        return false;
    int64_t total;
    {
        CLockGuard guard(m_lock);
        // The record is kept as a marker: done makes OpenAssembledFile and AssembleFile refuse it,
        // and complete turns away late parts.
        auto it = m_files.find(item.source);
        if (it != m_files.end()) {
            it->second.done = true;
            it->second.complete = true;
            it->second.pendingChunks.clear();
            it->second.crc = 0;
            it->second.size = 0;
        }
        // Progress counts the bytes of the downloaded files, not of what they unpack to. The
        // package loops estimate within the same scale, and this sum sets the exact value at the
        // end of each item.
        m_byteTotal += size;
        total = m_byteTotal;
    }
    PostProgress(total);
    return true;
}

bool CUnpackerThread::CreateEntryFolder(const std::wstring& path)
{
    std::wstring folder = path;
    return CreateDirectoryPath(folder);
}

// The bytes of one entry or copied file on their way to replace its target whole: written to a
// file beside the target, flushed to the disk, then renamed over the target (see
// ReplaceFileWhole). A damaged entry, a failed write or a kill leaves the target as it was.
class CUnpackerThread::CReplacementFile : public IEntryOutput {
public:
    // CREATE_ALWAYS empties a file left by an interrupted run, and the share mode of 0 keeps other
    // programs out while it is written. The error is never left at 0 on failure, as 0 means no
    // error to the other methods.
    CReplacementFile(CUnpackerThread& owner, const std::wstring& path, bool ignoreErrors)
        : m_owner(owner), m_path(UnpackingFileName(path)), m_ignoreErrors(ignoreErrors)
    {
        CUnpackTimeSplit::CTimer timer(&owner.m_workTimes, CUnpackTimeSplit::kFiles);
        m_file = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            m_error = GetLastError() ? GetLastError() : ERROR_CANNOT_MAKE;
    }
    // After a successful rename m_closed is still true, but nothing has the temporary name any
    // more, so the delete finds no file and the new target is untouched.
    ~CReplacementFile() override { Discard(); }

    bool Opened() const { return m_file != INVALID_HANDLE_VALUE || m_closed; }
    DWORD Error() const { return m_error; }
    const std::wstring& Path() const { return m_path; }

    bool Write(const uint8_t* data, uint32_t length) override
    {
        PauseBeforeUnpackedWrite();
        CUnpackTimeSplit::CTimer timer(&m_owner.m_workTimes, CUnpackTimeSplit::kWriting);
        // The first error sticks: later calls write nothing. They still return true when errors
        // are ignored, so the archive can be read to the end of the entry.
        if (m_error == 0 && !m_owner.WriteToFile(m_file, data, length, m_error) && !m_error)
            m_error = ERROR_WRITE_FAULT;
        // With write errors ignored the archive is read on; the file is skipped at the end.
        return m_error == 0 || m_ignoreErrors;
    }
    // The bytes reach the disk before the file may take the target's name: after a power cut
    // the target holds the old bytes or the new ones, never the new name without its data.
    bool FlushAndClose()
    {
        // No open handle, either because the creation failed or because the file was closed
        // before, counts as failure.
        if (m_file == INVALID_HANDLE_VALUE)
            return false;
        CUnpackTimeSplit::CTimer timer(&m_owner.m_workTimes, CUnpackTimeSplit::kFiles);
        const bool flushed = FlushFileBuffers(m_file) != 0;
        // Kept aside because CloseHandle may change the last error, and FinishReplacement asks for
        // it afterwards.
        const DWORD flushError = flushed ? 0 : GetLastError();
        const bool closed = CloseHandle(m_file) != 0;
        m_file = INVALID_HANDLE_VALUE;
        m_closed = true;
        if (!flushed)
            SetLastError(flushError);
        return flushed && closed;
    }
    // May be called again: each stage clears its own flag. A file that could not be created sets
    // neither, so whatever stands under that name is not deleted.
    void Discard()
    {
        if (m_file != INVALID_HANDLE_VALUE) {
            CloseHandle(m_file);
            m_file = INVALID_HANDLE_VALUE;
            m_closed = true;
        }
        if (m_closed) {
            DeleteFileW(m_path.c_str());
            m_closed = false;
        }
    }

private:
    CUnpackerThread& m_owner;
    std::wstring m_path;
    bool m_ignoreErrors;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    // True while the handle is closed but the temporary file still belongs to this object, to be
    // renamed or deleted.
    bool m_closed = false;
    DWORD m_error = 0;
};

namespace {

// Why a rename over path failed. Where another program holds the target open, the rename may
// only say "access denied": opening the target for deletion, as the rename does, shows the
// sharing violation the player can act on (closing the game).
DWORD ReplaceFailure(const std::wstring& path, DWORD moveError)
{
    // Other codes already name the cause and are passed on.
    if (moveError != ERROR_ACCESS_DENIED)
        return moveError;
    // Asks for DELETE access and shares everything itself, so a sharing violation here can come
    // only from how another program opened the file. If the open succeeds, the cause lies
    // elsewhere and the first error stands.
    HANDLE h =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return moveError;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : moveError;
}

} // namespace

// Calls produce once, with the replacement file or, if that cannot be created, with a comparison
// against the present target. Produce returns false when its source fails or the output refuses a
// write; which of the two it was is settled by the error the output holds.
template <class Produce>
CUnpackerThread::EntryResult CUnpackerThread::ReplaceFileWhole(const std::wstring& path,
                                                               Produce produce)
{
    // Creates the folders above the file: for C:\Game\data\a.bin that is C:\Game\data. A failure
    // is not reported here, as creating the file then fails and gives the error.
    const size_t sep = path.find_last_of(L'\\');
    if (sep != std::wstring::npos) {
        std::wstring folder = path.substr(0, sep);
        CreateDirectoryPath(folder);
    }
    bool ignoreErrors;
    {
        CLockGuard guard(m_lock);
        ignoreErrors = m_bIgnoreWriteErrors;
    }
    CReplacementFile output(*this, path, ignoreErrors);
    if (!output.Opened()) {
        // Nothing can be written here; the entry is still read through (the following
        // entries of a solid archive need it), and an existing file with the same bytes is
        // as good as written.
        CCompareOutput compare(path);
        // Damage comes before the comparison: bytes that matched up to a broken spot do not make
        // the entry written.
        if (!produce(compare))
            return EntryResult::kArchiveError;
        if (compare.Same())
            return EntryResult::kWritten;
        if (ignoreErrors)
            return EntryResult::kSkipped;
        ReportWriteError(L"unpacker: file can't be create : ", path, output.Error());
        return EntryResult::kReported;
    }
    const bool produced = produce(output);
    return FinishReplacement(path, output, produced);
}

// Decides what becomes of the temporary file. A write or flush error is weighed first, then a
// failed source, and only a complete file is renamed. Each way out other than the rename deletes
// the temporary file.
CUnpackerThread::EntryResult CUnpackerThread::FinishReplacement(const std::wstring& path,
                                                                CReplacementFile& output,
                                                                bool produced)
{
    bool ignoreErrors;
    {
        CLockGuard guard(m_lock);
        ignoreErrors = m_bIgnoreWriteErrors;
    }
    DWORD error = output.Error();
    // Flushes only when no write has failed. A failure without a code becomes ERROR_WRITE_FAULT,
    // so that the test below cannot take it for success.
    if (error == 0 && !output.FlushAndClose())
        error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    if (error != 0) {
        output.Discard();
        // With write errors ignored the archive was read on past the failed write, so damage
        // still shows; otherwise the failed write is what stopped the extraction.
        if (ignoreErrors)
            return produced ? EntryResult::kSkipped : EntryResult::kArchiveError;
        ReportWriteError(L"unpacker: file can't be write : ", path, error);
        return EntryResult::kReported;
    }
    // Writing went well, so the source stopped it. The target has not been touched.
    if (!produced) {
        output.Discard();
        return EntryResult::kArchiveError;
    }
    // The file was closed above, since its share mode of 0 would block the rename.
    // MOVEFILE_WRITE_THROUGH makes the call return only when the move has reached the disk.
    if (MoveFileExW(output.Path().c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return EntryResult::kWritten;
    // The target cannot be replaced (a running program holds it): as with a file that
    // cannot be created, the same bytes already there count as written.
    error = ReplaceFailure(path, GetLastError());
    CFileReadStream unpacked;
    bool same = false;
    if (unpacked.Open(output.Path())) {
        CFileContent content(unpacked, uint64_t(unpacked.Size()));
        same = IsSameFileContent(path, content);
    }
    // Closed before Discard, so that this handle does not stand in the way of the delete.
    unpacked.Close();
    output.Discard();
    if (same)
        return EntryResult::kWritten;
    if (ignoreErrors)
        return EntryResult::kSkipped;
    ReportWriteError(L"unpacker: file can't be create : ", path, error);
    return EntryResult::kReported;
}

// Says whether the package may go on. A skipped file lets it continue but is left out of
// m_wholeFiles, which thus names only entries whose bytes are in place, including those found
// there already.
bool CUnpackerThread::TakeEntryResult(EntryResult result, const std::u16string& name)
{
    if (result == EntryResult::kWritten) {
        CLockGuard guard(m_lock);
        m_wholeFiles.insert(name);
    }
    return result == EntryResult::kWritten || result == EntryResult::kSkipped;
}

// Stores the failing path before PostStatus posts the message. The status value is the Windows
// error code and the result is 2.
bool CUnpackerThread::ReportWriteError(const std::wstring& text, const std::wstring& path,
                                       DWORD error)
{
    {
        CLockGuard guard(m_lock);
        m_strStatusPath = ToUtf8(path);
    }
    PostStatus(text + path, int32_t(error), 2, true);
    return false;
}

// Walks the archive from front to back, as entries can only be reached through NextEntry. A bad
// name, a damaged entry or a reported write error stops the package; files replaced before that
// stay.
bool CUnpackerThread::UnpackRarPackage(const UnpackItem& item,
                                       std::unique_ptr<ISimpleReadStream> stream,
                                       int64_t packageSize)
{
    RarReader reader;
    // Declared after the reader, so it is destroyed first and takes the storage back while the
    // reader's buffer still exists.
    const CLentStorage lent(m_entryScratch, reader.Output());
    if (!reader.Open(std::move(stream))) {
        ReportPackageError(L"pkg(rar) file error or empty : ", item);
        return false;
    }
    const int count = reader.EntryCount();
    // Counts files only, since folders skip the increment, and serves just the progress estimate.
    int index = 1;
    m_lastProgressTick = GetTickCount();
    int64_t base;
    {
        CLockGuard guard(m_lock);
        base = m_byteTotal;
    }
    for (;;) {
        if (IsCancelled())
            return false;
        // With 10000000 bytes done before, a package of 4000000 and entry 50 of 200, this posts
        // 11000000. The unsigned subtraction stays right when GetTickCount wraps to 0, and the
        // count is tested to keep the division valid.
        if (GetTickCount() - m_lastProgressTick > kProgressIntervalMs && count > 0)
            PostProgress(base + int64_t(double(packageSize) * (double(index) / double(count))));
        if (!reader.NextEntry()) {
            ReportPackageError(L"pkg(rar) unpack error : ", item);
            return false;
        }
        {
            // Set before the entry is unpacked, so the status names the entry at which a failure
            // happened.
            CLockGuard guard(m_lock);
            m_strStatusPath = reader.CurrentName();
        }
        const std::u16string name = TidyEntryName(reader.CurrentNameW());
        // An entry without either name marks the end of the archive, and must be caught before a
        // path is made from it.
        if (reader.CurrentName().empty() && reader.CurrentNameW().empty())
            return true;
        const bool folder = reader.CurrentIsFolder();
        std::wstring path;
        if (!MakeEntryPath(m_strTargetRoot, name, folder, path)) {
            ReportPackageError(L"pkg(rar) unpack error : ", item);
            return false;
        }
        if (folder) {
            CreateEntryFolder(path);
            continue;
        }
        EntryResult result;
        // Large entries go piece by piece into the replacement file, which spares the memory.
        // Smaller ones are unpacked whole first, so damage in them shows before a file is created.
        if (reader.CurrentSize() > m_streamThreshold) {
            result = ReplaceFileWhole(
                path, [&reader](IEntryOutput& output) { return reader.ExtractCurrent(output); });
            // Reported here because ReplaceFileWhole leaves archive errors to its caller.
            // TakeEntryResult then returns false and ends the package.
            if (result == EntryResult::kArchiveError)
                ReportPackageError(L"pkg(rar) unpack error : ", item);
        } else {
            if (!reader.ExtractCurrent()) {
                ReportPackageError(L"pkg(rar) unpack error : ", item);
                return false;
            }
            // Points into the reader's own buffer, so it must be used up before the next entry is
            // read.
            CMemoryContent content(reader.Output().Data(), reader.Output().Size());
            result = WriteUnpackedFile(path, content);
        }
        if (!TakeEntryResult(result, name))
            return false;
        ++index;
    }
}

// Same course as for RAR, but entries are reached by index and names arrive in the ANSI code page.
// Unpacked data goes through m_entryScratch directly, without lending it to the reader.
bool CUnpackerThread::UnpackZipPackage(const UnpackItem& item,
                                       std::unique_ptr<ISimpleReadStream> stream,
                                       int64_t packageSize)
{
    CZipFile zip;
    // The buffer for packed bytes belongs to the thread object, so its memory carries over from
    // package to package until ReleaseScratch.
    zip.UsePackedBuffer(m_packedScratch);
    if (zip.Open(std::move(stream)) != kZipOk) {
        ReportPackageError(L"pkg file error or empty : ", item);
        return false;
    }
    const int count = zip.GetEntryCount();
    CBuffer& data = m_entryScratch;
    m_lastProgressTick = GetTickCount();
    int64_t base;
    {
        CLockGuard guard(m_lock);
        base = m_byteTotal;
    }
    for (int index = 0; index < count; ++index) {
        if (IsCancelled())
            return false;
        // Folders count here too, as the position in the archive is used: entry index 49 of 200
        // gives 50/200, a quarter of the package.
        if (GetTickCount() - m_lastProgressTick > kProgressIntervalMs)
            PostProgress(base + int64_t(double(packageSize) * (double(index + 1) / double(count))));
        const std::string rawName = zip.GetEntryName(index);
        {
            CLockGuard guard(m_lock);
            m_strStatusPath = rawName;
        }
        bool converted = false;
        const std::u16string name = TidyEntryName(Utf16(FromAnsi(rawName, converted)));
        const bool folder = !name.empty() && name.back() == u'\\';
        std::wstring path;
        // A name the code page cannot read refuses the package, rather than writing a file under a
        // wrong name.
        if (!converted || !MakeEntryPath(m_strTargetRoot, name, folder, path)) {
            ReportPackageError(L"pkg unpack error : ", item);
            return false;
        }
        if (folder) {
            CreateEntryFolder(path);
            continue;
        }
        const int64_t size = zip.GetEntrySize(index);
        // A negative size is no usable length and would turn into a huge number in the unsigned
        // comparison below.
        if (size < 0) {
            ReportPackageError(L"pkg unpack error : ", item);
            return false;
        }
        if (uint64_t(size) > m_streamThreshold) {
            // The callback reduces the reader's result to success or failure. It borrows zip and
            // is used up before the call returns.
            const EntryResult result = ReplaceFileWhole(path, [&zip, index](IEntryOutput& output) {
                return zip.ExtractTo(index, output) == kZipOk;
            });
            if (result == EntryResult::kArchiveError)
                ReportPackageError(L"pkg unpack error : ", item);
            if (!TakeEntryResult(result, name))
                return false;
            continue;
        }
        // One buffer serves every entry of every package while the queue holds work.
        data.Reset();
        // The space is secured before its address is taken, as growing the buffer may move it.
        if ((size > 0 && !data.EnsureFree(uint32_t(size))) ||
            zip.Extract(index, size > 0 ? data.WriteAddress(uint32_t(size)) : nullptr) != kZipOk) {
            // an empty entry needs no buffer; the reader may still refuse a null one
            if (size != 0) {
                ReportPackageError(L"pkg unpack error : ", item);
                return false;
            }
        }
        // Only now does the buffer count the extracted bytes, which gives the content below its
        // size.
        if (size > 0)
            data.Commit(uint32_t(size));
        CMemoryContent content(data.Data(), data.Size());
        if (!TakeEntryResult(WriteUnpackedFile(path, content), name))
            return false;
    }
    return true;
}

void CUnpackerThread::ReleaseScratch()
{
    // Swapping with an empty temporary gives the memory back; clear would keep the capacity. Run
    // calls this only when an update has ended, so packages in between share the buffers.
    std::vector<uint8_t>().swap(m_packedScratch);
    m_entryScratch.Free();
}

// Returns a copy, so the caller can go through it without the lock while the thread adds names.
std::set<std::u16string> CUnpackerThread::WholeFiles()
{
    CLockGuard guard(m_lock);
    return m_wholeFiles;
}

// Sizes are compared first, so files of different length are told apart without reading them. A
// target that cannot be opened counts as different, and two empty contents as the same.
bool IsSameFileContent(const std::wstring& path, CUnpackContent& content)
{
    CFileReadStream existing;
    if (!existing.Open(path) || uint64_t(existing.Size()) != content.Size())
        return false;
    std::vector<uint8_t> a(kBlockSize), b(kBlockSize);
    for (uint64_t offset = 0; offset < content.Size();) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kBlockSize, content.Size() - offset));
        if (!existing.Read(a.data(), int32_t(n)) || !content.ReadAt(offset, b.data(), n))
            return false;
        if (std::memcmp(a.data(), b.data(), n) != 0)
            return false;
        offset += n;
    }
    return true;
}

// Feeds content from memory or a file into ReplaceFileWhole block by block. It does not return
// kArchiveError: a source that fails becomes kSkipped or kReported here, so callers need no error
// message of their own.
CUnpackerThread::EntryResult CUnpackerThread::WriteUnpackedFile(const std::wstring& path,
                                                                CUnpackContent& content)
{
    bool readFailed = false;
    const EntryResult result = ReplaceFileWhole(path, [&content,
                                                       &readFailed](IEntryOutput& output) {
        const uint8_t* bytes = content.Bytes();
        // No block is needed when the bytes are in memory. Otherwise content of 2621440 bytes goes
        // through one block of 1048576 in three rounds: two full ones and a last one of 524288.
        std::vector<uint8_t> block(bytes ? 0
                                         : size_t(std::min<uint64_t>(kBlockSize, content.Size())));
        for (uint64_t offset = 0; offset < content.Size();) {
            const uint32_t n = uint32_t(std::min<uint64_t>(kBlockSize, content.Size() - offset));
            if (!bytes && !content.ReadAt(offset, block.data(), n)) {
                // Tells a failed read from a refused write, since the callback returns false for
                // both.
                readFailed = true;
                return false;
            }
            if (!output.Write(bytes ? bytes + offset : block.data(), n))
                return false;
            offset += n;
        }
        return true;
    });
    if (result != EntryResult::kArchiveError)
        return result;
    // Bytes already in memory or a downloaded file: only reading the file can fail here.
    bool ignoreErrors;
    {
        CLockGuard guard(m_lock);
        ignoreErrors = m_bIgnoreWriteErrors;
    }
    // The target keeps its old bytes, and the package or queue goes on without this file.
    if (ignoreErrors)
        return EntryResult::kSkipped;
    ReportWriteError(L"unpacker: file can't be write : ", path,
                     readFailed ? ERROR_READ_FAULT : ERROR_WRITE_FAULT);
    return EntryResult::kReported;
}
