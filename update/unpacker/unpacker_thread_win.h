#pragma once
// Keeps the files of the current download (running CRC-32 and size across runs), and on its
// own thread unpacks finished packages (RAR or ZIP) into the install folder or copies a plain
// file there. Parts go to the file's temporary file as they arrive, packages are read from
// disk and large entries are written as they are unpacked, so memory stays bounded whatever
// the size of a file. Every entry and copied file replaces its target whole (ReplaceFileWhole):
// a kill, a power cut or a full disk leaves the installed file old or new, never torn.
#include <windows.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/thread_win.h"
#include "update/unpacker/unpack_time_split_win.h"
#include "update/unpacker/unpacker_messages.h"

struct ISimpleReadStream;
struct IEntryOutput;

// What became of a downloaded part.
enum class FilePartResult {
    kStored,
    kCancelled, // the unpacker is cancelled
    kFileComplete, // the file's last part came already: a late part is refused
    kTooLarge, // the file would pass 4 GiB
    kNoMemory,
};
// Text for the controller's log, e.g. "file already complete, late part refused".
const char* FilePartResultText(FilePartResult result);

// Bytes to write: an archive entry in memory, or a whole file read from disk in blocks.
class CUnpackContent {
public:
    virtual ~CUnpackContent() = default;
    virtual uint64_t Size() const = 0;
    virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t length) = 0;
    // All the bytes when they are in memory (written from there without a copy), else null.
    virtual const uint8_t* Bytes() const { return nullptr; }
};

struct UnpackItem {
    std::wstring source; // temporary file path, the key of its file record
    std::wstring targetName; // relative name of a copied file; empty for a package
    bool isPackage = false;
};

struct UnpackFileRecord {
    uint32_t crc = 0; // CRC-32 of the temporary file's bytes followed by the pending chunks
    uint32_t size = 0; // bytes so far
    std::list<std::unique_ptr<CBuffer>>
        pendingChunks; // only when the temporary file could not be written
    bool done = false; // unpacked or copied
    bool complete = false; // further parts are refused until the record is reset
    // Bytes of the temporary file that belong to the record (size minus the pending chunks).
    // Parts are written from here, and a write that fails part-way is cut back to it, so no
    // byte is ever on disk twice.
    uint32_t onDisk = 0;
};

class CUnpackerThread : public CThread {
public:
    CUnpackerThread();
    ~CUnpackerThread() override;

    // UI thread; each takes the lock itself.
    bool addFilePart(const std::wstring& path, CBuffer* chunk, uint32_t length);
    // The same, saying why a part was refused. A stored part leaves `chunk` empty: its bytes
    // are written, or kept in storage moved out of `chunk` (never shared with it), so the caller
    // may fill the storage `chunk` still has with its next part at once.
    FilePartResult StoreFilePart(const std::wstring& path, CBuffer* chunk, uint32_t length);
    // The last part of the file has come: later parts are refused until ResetFile. False
    // when the path has no record.
    bool MarkFileComplete(const std::wstring& path);
    // Drops the items that wait in the queue (not the one being unpacked); their files stay
    // in their temporary files for a later run. The number dropped.
    size_t DropWaitingItems();
    bool QueryFile(const std::wstring& path, uint32_t& size, uint32_t& crc);
    bool AssembleFile(const std::wstring& path, CBuffer& out, uint32_t& size);
    bool ResetFile(const std::wstring& path);
    void EnqueuePackage(const std::wstring& path);
    void EnqueueFile(const std::wstring& path, const std::wstring& targetName);
    void FlushPending();

    // Sets the wake-up event (the tray road re-enables unpacking this way).
    void Wake();
    // Under the lock: cancel, flush what is pending and wake the thread so that it ends.
    void Cancel();

    CRITICAL_SECTION& Lock() { return m_lock; }

    // Written by the controller under the lock before the thread starts or while it waits.
    std::wstring m_strTargetRoot;
    HWND m_hOwnerWindow = nullptr;
    bool m_bCancel = false;
    bool m_bFinish = false;
    bool m_bIgnoreWriteErrors = false;
    bool m_bUnpackingEnabled = true;
    int64_t m_byteTotal = 0; // 64-bit: the sum of a run can pass 4 GiB

    // The value of the last eWindowsMessage_UnpackProgress, whole: its lParam is cut to what
    // an LPARAM holds (2 GiB in a 32-bit build).
    int64_t ProgressBytes();

    // Entries larger than this are written to their file as they are unpacked instead of
    // being unpacked into memory first. Only the way the bytes go depends on it (memory and
    // speed): every entry replaces its target whole, whatever its size.
    static const uint64_t kDefaultStreamThreshold = 32u << 20;
    void SetStreamThreshold(uint64_t bytes) { m_streamThreshold = bytes; }

    // Where the thread's time went up to its last eWindowsMessage_UnpackFinished (0), as text
    // for the log; takes the lock.
    std::wstring TimeSplitText();

    // Names (relative to the target folder, as the packages give them) of the files this run
    // left whole: written, or found already holding the same bytes. A file skipped on a write
    // error (write errors ignored) is not among them.
    std::set<std::u16string> WholeFiles();

    // True, and the result taken, when the thread reported this result with
    // eWindowsMessage_UnpackFinished and it was not taken yet: a message alone proves nothing.
    // Takes the lock.
    bool TakeFinishedResult(intptr_t result);

    // Read by the dispatcher after eWindowsMessage_UnpackFinished, under the lock.
    std::wstring m_strStatusText;
    int32_t m_statusValue = 0;
    std::string m_strStatusPath;

protected:
    void Run() override;
    // Posts to the owner window; tests record the messages instead.
    virtual void PostToOwner(UINT message, WPARAM wParam, LPARAM lParam);
    // Writes all bytes to the file at its position; error is the Win32 error of a failure.
    // Every file write goes through here, so tests can make one fail part-way.
    virtual bool WriteToFile(HANDLE file, const uint8_t* data, uint32_t length, DWORD& error);
    // Called on the thread when it found the queue empty, before it looks again under the lock
    // and waits: a seam for tests of items that arrive at that moment.
    virtual void OnQueueFoundEmpty() {}

private:
    class CLockGuard;
    class CReplacementFile;
    enum class EntryResult {
        kWritten, // the target holds the entry's bytes
        kSkipped, // not written, and write errors are ignored: the run goes on
        kArchiveError, // the entry could not be read: the package is reported as broken
        kReported, // a write error, reported
    };

    bool ProcessUnpackItem(const UnpackItem& item);
    bool UnpackRarPackage(const UnpackItem& item, std::unique_ptr<ISimpleReadStream> stream,
                          int64_t packageSize);
    bool UnpackZipPackage(const UnpackItem& item, std::unique_ptr<ISimpleReadStream> stream,
                          int64_t packageSize);
    EntryResult WriteUnpackedFile(const std::wstring& path, CUnpackContent& content);
    // The one way a file of the install folder is written: produce(output) gives the bytes to a
    // file beside path, which is flushed and then renamed over path (MOVEFILE_WRITE_THROUGH).
    // produce returns false when the entry cannot be read (kArchiveError).
    template <class Produce>
    EntryResult ReplaceFileWhole(const std::wstring& path, Produce produce);
    EntryResult FinishReplacement(const std::wstring& path, CReplacementFile& output,
                                  bool produced);
    // Records a written file among the whole ones; true when the run goes on.
    bool TakeEntryResult(EntryResult result, const std::u16string& name);
    bool ReportWriteError(const std::wstring& text, const std::wstring& path, DWORD error);
    bool CreateEntryFolder(const std::wstring& path);
    void PostStatus(const std::wstring& text, int32_t value, LPARAM lParam, bool cancel);
    // Records the result under the lock, then posts eWindowsMessage_UnpackFinished with it.
    void ReportFinished(LPARAM result);
    void PostProgress(int64_t value);
    void ReportPackageError(const std::wstring& text, const UnpackItem& item);
    bool IsCancelled();
    bool OpenAssembledFile(const std::wstring& path, class CFileReadStream& stream, uint32_t& size);
    void FlushPendingLocked();
    bool FlushRecord(const std::wstring& path, UnpackFileRecord& record);
    bool AppendToRecord(const std::wstring& path, UnpackFileRecord& record, const uint8_t* data,
                        uint32_t length);

    CRITICAL_SECTION m_lock;
    HANDLE m_event = nullptr;
    std::list<UnpackItem> m_queue;
    std::map<std::wstring, UnpackFileRecord> m_files;
    std::set<std::u16string> m_wholeFiles;
    std::list<intptr_t> m_finishedResults; // reported and not taken yet, under the lock
    // The thread reports a few results at most before the UI thread takes them.
    static const size_t kMaxFinishedResults = 16;
    bool m_bSomethingPending = false;
    bool m_bProcessing = false; // the front item of the queue is being worked on
    int64_t m_progressBytes = 0;
    DWORD m_lastProgressTick = 0;
    uint64_t m_streamThreshold = kDefaultStreamThreshold;
    CUnpackTimeSplit m_workTimes; // the thread's alone
    // The thread's own buffers for ZIP entries unpacked in memory (the packed copy and the
    // unpacked bytes), kept from package to package of a run: fresh pages for every package
    // cost as much as a good part of the inflating. They hold no more than the largest entry
    // under the streaming limit needs, and are released when the run's end is reported.
    std::vector<uint8_t> m_packedScratch;
    CBuffer m_entryScratch;
    void ReleaseScratch();
    CUnpackTimeSplit m_reportedTimes; // under the lock
};

// Called on the unpacker's thread before each block it writes into the install folder. Does
// nothing in the product (unpack_write_pause_win.cpp); the launcher's test build links its own,
// which stretches the unpacking so that end-to-end tests can kill the launcher in its middle.
void PauseBeforeUnpackedWrite();

// Same size and the same bytes as the file at path.
bool IsSameFileContent(const std::wstring& path, CUnpackContent& content);
