// Thin file-system seam for the update engine's portable code. Paths are UTF-16 with "\" as the
// separator; the Windows build calls the Win32 file API, the host build POSIX (where "\" is
// read as "/").
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads the whole file; false (error set when given) when it cannot be opened or read.
bool ReadWholeLocalFile(const std::u16string& path, std::string& out, uint32_t* error = nullptr);
// Creates or truncates the file and writes the bytes.
bool WriteLocalFile(const std::u16string& path, const void* data, size_t length);
// Writes the bytes to a temporary file next to the target, flushes it to the disk and then
// replaces the target with it, so neither a failure nor a crash or power cut leaves the target
// torn: it holds the old bytes or the new ones. On failure, writeFailed (when given) tells a
// file that was created but not fully written from one that could not be created or replaced.
bool ReplaceLocalFile(const std::u16string& path, const void* data, size_t length,
                      bool* writeFailed = nullptr);
// Appends to the file, creating it when missing.
bool AppendLocalFile(const std::u16string& path, const void* data, size_t length);
// Size in bytes, or -1 when the file cannot be opened.
int64_t LocalFileSize(const std::u16string& path);
bool LocalFileExists(const std::u16string& path);
// Clears a read-only attribute first.
bool DeleteLocalFile(const std::u16string& path);

struct LocalFolderEntry {
    std::u16string name;
    bool isFolder = false;
    bool isLink = false; // a junction or symbolic link: never walked into
};
// Lists the folder without "." and "..".
bool ListLocalFolder(const std::u16string& path, std::vector<LocalFolderEntry>& entries);
bool RemoveLocalFolder(const std::u16string& path);
bool IsLocalFolder(const std::u16string& path);

// Test seam for crashes and power cuts while state files are written. While a fault is set,
// the writers above log each step they take ("create", "write", "flush", "rename", "delete",
// each with the file name) and, with a byte limit, behave as a process that dies once that many
// bytes reached files: the write that crosses the limit stops there and every later step is
// skipped (and fails). Null removes the fault.
// With a file name, the fault touches only that file and its temporary file ("<name>.tmp"):
// the others are written as usual, as when one write fails on a full disk.
struct LocalWriteFault {
    int64_t bytesLeft = -1; // -1: no limit
    bool cut = false; // the limit was reached: nothing more happens
    std::vector<std::string> steps;
    std::string onlyFile; // empty: every file
};
void SetLocalWriteFaultForTest(LocalWriteFault* fault);
// Used by the writers of each platform: how many of `length` bytes may be written, and whether
// another step may be taken; both note the step.
size_t AllowLocalWrite(const std::u16string& path, size_t length);
bool AllowLocalStep(const char* step, const std::u16string& path);

// Test seam for a slow or stalled disk: called before each chunk a CLocalFileReader reads. An
// empty function removes it.
void SetLocalReadHookForTest(std::function<void()> hook);
void BeforeLocalRead();

// Sequential reader for checking files in chunks.
class CLocalFileReader {
public:
    CLocalFileReader() = default;
    ~CLocalFileReader();
    CLocalFileReader(const CLocalFileReader&) = delete;
    CLocalFileReader& operator=(const CLocalFileReader&) = delete;

    // Opens for shared reading; false with the system error number kept in LastError().
    bool Open(const std::u16string& path);
    // Bytes read (0 at the end), or -1 on a read error.
    int64_t Read(void* buffer, size_t length);
    int64_t Size() const { return m_size; }
    uint32_t LastError() const { return m_error; }
    void Close();

private:
    void* m_handle = nullptr; // HANDLE or FILE*
    int64_t m_size = 0;
    uint32_t m_error = 0;
};
