#pragma once
// Decisions of the download road that touch no system call: temporary file names, resuming a
// file that an earlier run left in "tmp", the byte range of the next request, what a finished
// file is, and the progress shown while downloading and unpacking.
#include <cstdint>
#include <string>
#include <vector>

// The download queue's name for the new launcher image, whatever the launcher's configured file
// name is (the packs carry their build-description names). Its temporary files begin with it,
// so a file an earlier run left in "tmp" is found again.
constexpr char kNewLauncherEntryName[] = "Launcher.exe";

// True for "a.b.c.d" with four runs of decimal digits (each at most 5 digits).
bool IsFourPartVersion(const std::string& version);

// What the temporary name of one queue entry is made of.
struct TempNameInput {
    std::string name; // entry name; kNewLauncherEntryName for the new launcher
    uint32_t crc = 0;
    int64_t size = 0;
};

// Temporary names of the queue's entries, in order, below folder + "\tmp\":
// - the launcher: "Launcher.exe.<version>.<size>" when the version is four numbers, otherwise
//   "Launcher.exe.<CRC as %08X>.<size>" (server text never enters the path);
// - any other entry: "<CRC as %08X>.<size>".
// Later entries whose name would repeat an earlier one get ".2", ".3", ... appended, so every
// entry has a file of its own while the same build keeps giving the same names.
std::vector<std::u16string> AssignTempNames(const std::u16string& installFolder,
                                            const std::vector<TempNameInput>& entries,
                                            const std::string& launcherVersion);

// A file that an earlier run left in "tmp", against the entry's expected size and CRC.
struct ResumeResult {
    bool discard = false; // too large, or full size with another CRC: delete and start at 0
    int64_t received = 0; // bytes kept
    int64_t remaining = 0; // bytes still to fetch
};
ResumeResult ResumeFromDisk(int64_t expectedSize, uint32_t expectedCrc, int64_t onDiskSize,
                            uint32_t onDiskCrc);

// Same size, and the same CRC (an empty file matches whatever CRC is given for it).
bool IsExpectedContent(int64_t expectedSize, uint32_t expectedCrc, int64_t size, uint32_t crc);

// The next request of a file: from `received`, the rest of the file, at most maxPart bytes.
// False when no request is possible (nothing left, or an offset the transport cannot send).
struct ByteRange {
    int32_t begin = 0;
    int32_t length = 0;
};
bool NextByteRange(int64_t size, int64_t received, uint32_t maxPart, ByteRange& range);

// What a complete queue entry becomes.
enum class EntryKind {
    kLauncher, // kNewLauncherEntryName: the new launcher image
    kPackage, // ".pkg", ".zip", ".rar": an archive the unpacker unpacks
    kPlainFile, // anything else with a confined relative name: copied to that path
    kRefused, // a name that is no confined relative path: fails visibly
};
EntryKind ClassifyEntry(const std::string& name);

// The entry name as a path below the install folder ("/" becomes "\"); empty when refused.
std::u16string PlainFileTarget(const std::string& name);

// The progress of the download page.
struct ProgressInput {
    uint64_t totalBytes = 0; // bytes the download needs
    uint64_t receivedBytes = 0; // bytes counted as received
    int64_t unpackedBytes = 0; // 0 while downloading, else the unpacker's byte total
    int64_t unpackTotal = 0; // the base of the unpack percentage
    bool launcherUpdate = false;
};
struct ProgressView {
    bool unpackPhase = false;
    double percent = 0; // 0..100
    double receivedKb = 0;
    double totalKb = 0;
};
ProgressView ComputeDownloadProgress(const ProgressInput& input);

// Free space for the download: enough when known and not below the need.
bool IsEnoughFreeSpace(bool known, uint64_t freeBytes, uint64_t neededBytes);

// "tmp" and "ext" are removed only when their path is longer than 7 characters (never a
// drive root or a near-empty path).
bool MayRemoveWorkFolder(const std::u16string& path);
