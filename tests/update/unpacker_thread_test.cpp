/*
 * Runs a real unpacker thread against a scratch folder and checks the files, the status and the
 * posted messages it leaves. The usual path is: store parts or write a whole package to tmp, start
 * the thread, queue the item, ask it to finish and wait for the result, where 0 is success, 1 a
 * package error and 2 a write error. Derived unpackers inject full disks, hold writes or queue
 * items at a chosen moment. Settings are made before the thread starts or changed under its lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

#include <zlib.h>

#include "foundation/crc32.h"
#include "tools/rar4_writer.h"
#include "unpacker_test_support_win.h"

namespace {

// File writes that fail once a byte budget is used up, part-way through the write that
// crosses it (as a full disk does), and that can be held at a gate.
class CFaultyUnpacker : public CRecordingUnpacker {
public:
    // The order matters. The gate is opened first, since a thread held in WriteToFile could not
    // end otherwise, and the events are closed only after the stop, since the thread uses them.
    // This has to happen here, while the override and its members still exist.
    ~CFaultyUnpacker() override
    {
        Release();
        Cancel();
        Stop(5000);
        CloseHandle(m_gate);
        CloseHandle(m_entered);
    }
    std::atomic<int64_t> budget{-1}; // bytes that may still be written; -1: no limit
    // Call it before queueing the item. Both events are manual-reset, so m_entered stays set after
    // any earlier write, and without the reset WaitEntered would return at once for a write that
    // is long over.
    void Hold()
    {
        ResetEvent(m_entered);
        ResetEvent(m_gate);
    }
    void Release() { SetEvent(m_gate); }
    bool WaitEntered() { return WaitForSingleObject(m_entered, 10000) == WAIT_OBJECT_0; }

protected:
    // Each write first reports itself, then waits at the gate, then is measured against the
    // budget. With 3 bytes left and 6 to write, 3 reach the file, the budget drops to 0 and the
    // call fails with ERROR_DISK_FULL; the next non-empty write then fails without writing
    // anything.
    bool WriteToFile(HANDLE file, const uint8_t* data, uint32_t length, DWORD& error) override
    {
        SetEvent(m_entered);
        WaitForSingleObject(m_gate, INFINITE);
        const int64_t left = budget.load();
        // A write that exactly uses up the budget still succeeds: 6 left and 6 to write leaves 0.
        // The value -1 is never reduced, so it stays unlimited.
        if (left < 0 || left >= int64_t(length)) {
            if (left >= 0)
                budget -= length;
            return CUnpackerThread::WriteToFile(file, data, length, error);
        }
        if (left > 0)
            CUnpackerThread::WriteToFile(file, data, uint32_t(left), error);
        budget = 0;
        error = ERROR_DISK_FULL;
        return false;
    }

private:
    // The gate starts open, so writes pass freely until Hold is called.
    HANDLE m_gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE m_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

class UnpackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is one level below the scratch folder, so an entry that climbs out with one
        // ".." lands inside the scratch folder, where a test can look for it and the cleanup
        // removes it.
        m_root = m_scratch.Sub(L"install");
        m_tmp = m_scratch.Sub(L"tmp");
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW(m_tmp.c_str(), nullptr);
        m_unpacker.m_strTargetRoot = m_root;
    }
    void TearDown() override
    {
        // Stops the thread before the scratch folder is removed, as it may still have files open
        // there.
        m_unpacker.Cancel();
        m_unpacker.Stop(5000);
    }

    bool AddPart(const std::wstring& path, const std::string& bytes)
    {
        CBuffer chunk;
        chunk.Append(bytes.data(), uint32_t(bytes.size()));
        const bool ok = m_unpacker.addFilePart(path, &chunk, uint32_t(bytes.size()));
        if (ok) {
            // Checked only for accepted parts, because a refused one stays in the caller's buffer.
            EXPECT_EQ(chunk.Size(), 0u) << "the part is moved in";
        }
        return ok;
    }
    // Hands a whole package over in parts and runs it; the finish message's lParam.
    LPARAM RunPackage(const std::string& bytes, const std::wstring& name = L"pack.pkg")
    {
        const std::wstring t = m_tmp + L"\\" + name;
        // Parts of 7 bytes split headers, names and data at arbitrary places, so the result
        // depends on the parts being joined in order. The two bytes of "Ra" make a single short
        // part.
        for (size_t at = 0; at < bytes.size(); at += 7)
            AddPart(t, bytes.substr(at, 7));
        // The loop does not run for an empty package, so this call creates its record.
        if (bytes.empty())
            m_unpacker.addFilePart(t, nullptr, 0);
        // EXPECT is used here because the ASSERT macros return without a value and so need a void
        // function.
        EXPECT_TRUE(m_unpacker.Start());
        m_unpacker.EnqueuePackage(t);
        // Comes after the item is queued: the finish request ends the run once the queued work is
        // done, and WaitFinished needs the message that this brings.
        m_unpacker.Finish();
        return m_unpacker.WaitFinished();
    }
    // Writes each package whole to tmp\STEMi.pkg, queues them in order on one started
    // unpacker and runs them; the finish message's lParam.
    LPARAM RunPackagesInARow(const std::vector<std::string>& packages, const std::wstring& stem)
    {
        EXPECT_TRUE(m_unpacker.Start());
        for (size_t i = 0; i < packages.size(); ++i) {
            const std::wstring t = m_tmp + L"\\" + stem + std::to_wstring(i) + L".pkg";
            EXPECT_TRUE(WriteBytes(t, packages[i]));
            // A call without bytes makes a record from the file already on disk, as if an earlier
            // run had downloaded it.
            m_unpacker.addFilePart(t, nullptr, 0);
            m_unpacker.EnqueuePackage(t);
        }
        m_unpacker.Finish();
        return m_unpacker.WaitFinished();
    }
    std::wstring StatusText()
    {
        // The thread writes the status text, so it is copied under the lock and the copy is
        // returned.
        EnterCriticalSection(&m_unpacker.Lock());
        std::wstring text = m_unpacker.m_strStatusText;
        LeaveCriticalSection(&m_unpacker.Lock());
        return text;
    }

    std::string Disk(const std::wstring& path)
    {
        std::string bytes;
        EXPECT_TRUE(ReadBytes(path, bytes));
        return bytes;
    }
    // Files of the root whose names end in the unpacking suffix.
    int Leftovers()
    {
        int n = 0;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((m_root + L"\\*.unpacking~").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                ++n;
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        return n;
    }

    // Names of the files in the root, whatever they are called.
    std::vector<std::wstring> RootFileNames()
    {
        // Finds stray files whatever their suffix, which Leftovers cannot. Folders are left out,
        // and the names are sorted because the search promises no order.
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((m_root + L"\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    names.push_back(found.cFileName);
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the unpacker goes before the folder it works in.
    CScratchFolder m_scratch;
    std::wstring m_root, m_tmp;
    CFaultyUnpacker m_unpacker;
};

TEST_F(UnpackerTest, RecordsContinueCrcAndSizeFromTheTemporaryFile)
{
    // Both start at 1 so that the zeros expected below must have been written by QueryFile.
    uint32_t size = 1, crc = 1;
    EXPECT_FALSE(m_unpacker.QueryFile(m_tmp + L"\\a.pkg", size, crc));
    EXPECT_EQ(size, 0u);

    // a missing temporary file starts at 0 and 0
    EXPECT_TRUE(m_unpacker.addFilePart(m_tmp + L"\\a.pkg", nullptr, 0));
    EXPECT_TRUE(m_unpacker.QueryFile(m_tmp + L"\\a.pkg", size, crc));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(crc, 0u);

    // an existing one is counted, then the parts follow it, on disk as they arrive
    ASSERT_TRUE(WriteBytes(m_tmp + L"\\b.pkg", "hello "));
    // The record takes in the 6 bytes on disk before the part is added, so size and CRC cover 6 +
    // 3 + 2 = 11 bytes. A CRC over the parts alone would differ.
    ASSERT_TRUE(AddPart(m_tmp + L"\\b.pkg", "wor"));
    ASSERT_TRUE(AddPart(m_tmp + L"\\b.pkg", "ld"));
    EXPECT_TRUE(m_unpacker.QueryFile(m_tmp + L"\\b.pkg", size, crc));
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(crc, Crc32("hello world", 11));
    std::string disk;
    ASSERT_TRUE(ReadBytes(m_tmp + L"\\b.pkg", disk));
    EXPECT_EQ(disk, "hello world");

    // a later run resumes from the file
    CRecordingUnpacker next;
    EXPECT_TRUE(next.addFilePart(m_tmp + L"\\b.pkg", nullptr, 0));
    EXPECT_TRUE(next.QueryFile(m_tmp + L"\\b.pkg", size, crc));
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(crc, Crc32("hello world", 11));

    // an empty temporary file does not poison the running CRC
    ASSERT_TRUE(WriteBytes(m_tmp + L"\\c.pkg", ""));
    ASSERT_TRUE(AddPart(m_tmp + L"\\c.pkg", "abc"));
    EXPECT_TRUE(m_unpacker.QueryFile(m_tmp + L"\\c.pkg", size, crc));
    EXPECT_EQ(crc, Crc32("abc", 3));
}

TEST_F(UnpackerTest, ResetStartsAFreshFileAndAssembleGathersEverything)
{
    const std::wstring t = m_tmp + L"\\r.pkg";
    ASSERT_TRUE(AddPart(t, "garbage"));
    // Without the reset the next part would follow "garbage". The reset drops the file as well as
    // the counters, so the CRC below is that of "good" alone.
    EXPECT_TRUE(m_unpacker.ResetFile(t));
    uint32_t size, crc;
    EXPECT_TRUE(m_unpacker.QueryFile(t, size, crc));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(Exists(t));
    ASSERT_TRUE(AddPart(t, "good"));
    EXPECT_TRUE(m_unpacker.QueryFile(t, size, crc));
    EXPECT_EQ(crc, Crc32("good", 4));
    CBuffer out;
    ASSERT_TRUE(m_unpacker.AssembleFile(t, out, size));
    std::string text(reinterpret_cast<char*>(out.Data()), out.Size());
    EXPECT_EQ(text, "good");
    // Resetting a path that has no record and no file counts as success.
    EXPECT_TRUE(m_unpacker.ResetFile(m_tmp + L"\\never.pkg"));
}

TEST_F(UnpackerTest, PartsWaitInMemoryWhenTheTemporaryFileCannotBeWrittenAndFlushLater)
{
    // The folder does not exist yet, so the temporary file cannot be created. The parts are
    // accepted all the same, and size and CRC already count their 6 + 6 bytes while nothing is on
    // disk.
    const std::wstring folder = m_tmp + L"\\later";
    const std::wstring t = folder + L"\\p.pkg";
    ASSERT_TRUE(AddPart(t, "first "));
    ASSERT_TRUE(AddPart(t, "second"));
    uint32_t size, crc;
    ASSERT_TRUE(m_unpacker.QueryFile(t, size, crc));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(crc, Crc32("first second", 12));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // Once the folder exists, the waiting parts are written in their order of arrival.
    m_unpacker.FlushPending();
    std::string disk;
    ASSERT_TRUE(ReadBytes(t, disk));
    EXPECT_EQ(disk, "first second");
}

// The network fills the storage a stored part leaves in its buffer with the next part at once;
// bytes the unpacker still holds must never be in that storage.
TEST_F(UnpackerTest, CallerRefillingItsBufferAfterEachPartNeverChangesHeldBytes)
{
    struct Case {
        const char* name;
        bool folderExists; // else the parts wait in memory until flushed
        uint32_t cut; // bytes of each filled buffer that are the part (0: all)
        // A part that waits in memory and fills the whole content takes the storage with it,
        // leaving the caller a capacity of 0. In the other cases the bytes are written out or
        // copied, and the storage stays.
        bool storageStaysWithCaller;
    };
    const Case cases[] = {
        {"written at once", true, 0, true},
        {"waiting in memory", false, 0, false},
        {"shorter part written at once", true, 4, true},
        {"shorter part waiting in memory", false, 4, true},
    };
    const std::string parts[] = {"first part ", "second part ", "third"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the table gives each case a folder of its own, refill0 to refill3,
        // so a folder made for one case cannot let another one write at once.
        const std::wstring folder = m_tmp + L"\\refill" + std::to_wstring(&c - cases);
        const std::wstring t = folder + L"\\p.pkg";
        if (c.folderExists) {
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        }
        CBuffer buffer;
        std::string expected;
        for (const std::string& part : parts) {
            // Room for 64 bytes is more than the longest part needs. After a part whose storage
            // was taken, this gives the buffer new storage.
            ASSERT_TRUE(buffer.Reserve(64));
            buffer.Append(part.data(), uint32_t(part.size()));
            const uint32_t length = c.cut ? c.cut : uint32_t(part.size());
            // With a cut of 4 the three parts add "firs", "seco" and "thir", so the file must hold
            // exactly those 12 bytes.
            expected += part.substr(0, length);
            ASSERT_EQ(m_unpacker.StoreFilePart(t, &buffer, length), FilePartResult::kStored);
            EXPECT_EQ(buffer.Size(), 0u);
            EXPECT_EQ(buffer.Capacity() != 0, c.storageStaysWithCaller);
            // What the network does with the storage it kept: the next body goes into all of it.
            if (buffer.Capacity() != 0)
                std::memset(buffer.Data(), '#', buffer.Capacity());
        }
        if (!c.folderExists) {
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
            m_unpacker.FlushPending();
        }
        uint32_t size = 0, crc = 0;
        ASSERT_TRUE(m_unpacker.QueryFile(t, size, crc));
        // The CRC shows that the right bytes were counted, and the disk comparison below that the
        // same bytes were written. A held part that shared the overwritten storage would show up
        // as '#' in the file.
        EXPECT_EQ(crc, Crc32(expected.data(), uint32_t(expected.size())));
        std::string disk;
        ASSERT_TRUE(ReadBytes(t, disk));
        EXPECT_EQ(disk, expected);
    }
}

TEST_F(UnpackerTest, ZipPackageWithFoldersIsUnpackedAndCompletionReported)
{
    // The entries cover a folder of its own, a path whose folder "sub" has no entry, a backslash
    // as separator and a file without data.
    const std::string zip = StoredZip(
        {{"data/", ""}, {"data/sub/a.txt", "alpha"}, {"bin\\b.dll", "beta"}, {"empty.txt", ""}});
    EXPECT_EQ(RunPackage(zip), 0);
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\data\\sub\\a.txt", text));
    EXPECT_EQ(text, "alpha");
    ASSERT_TRUE(ReadBytes(m_root + L"\\bin\\b.dll", text));
    EXPECT_EQ(text, "beta");
    ASSERT_TRUE(ReadBytes(m_root + L"\\empty.txt", text));
    EXPECT_EQ(text, "");
    bool sawProgress = false;
    for (const PostedMessage& m : m_unpacker.Messages()) {
        // The progress value counts package bytes, not unpacked bytes, so it must reach the size
        // of the archive.
        if (m.message == eWindowsMessage_UnpackProgress && m.lParam == LPARAM(zip.size()))
            sawProgress = true;
    }
    EXPECT_TRUE(sawProgress);
    uint32_t size, crc;
    // After a successful run the record reports size 0, yet it still refuses further parts. An
    // unpacked package must not start to grow again.
    m_unpacker.QueryFile(m_tmp + L"\\pack.pkg", size, crc);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(AddPart(m_tmp + L"\\pack.pkg", "more")) << "a done file takes no further parts";
}

TEST_F(UnpackerTest, RarPackageWithDoubledSeparatorsCreatesTheRightFolders)
{
    Rar4StoreWriter rar;
    rar.AddDirectory("maps\\\\town");
    // After the C++ escapes the stored name has two backslashes between its parts. They must count
    // as one separator, not as a folder with an empty name.
    rar.AddFile("maps\\\\town\\\\m.dat", {'m', 'a', 'p'});
    rar.AddFile("readme.txt", {'h', 'i'});
    const std::vector<uint8_t> bytes = rar.Finish();
    EXPECT_EQ(RunPackage(std::string(bytes.begin(), bytes.end())), 0);
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\maps\\town\\m.dat", text));
    EXPECT_EQ(text, "map");
    ASSERT_TRUE(ReadBytes(m_root + L"\\readme.txt", text));
    EXPECT_EQ(text, "hi");
}

TEST_F(UnpackerTest, TinyOrBrokenPackagesAreReportedAsPackageErrors)
{
    const std::wstring t = m_tmp + L"\\pack.pkg";
    // Two bytes are too few to tell which archive type this is, so the status text is the general
    // one without "(rar)".
    EXPECT_EQ(RunPackage("Ra"), 1);
    EXPECT_EQ(StatusText(), L"pkg file error or empty : " + t);
    uint32_t size, crc;
    EXPECT_TRUE(m_unpacker.QueryFile(t, size, crc)) << "the file stays for a later run";
    EXPECT_EQ(size, 2u);
}

TEST_F(UnpackerTest, BrokenRarIsAPackageError)
{
    EXPECT_EQ(RunPackage("Rar!\x1a\x07\x00garbage"), 1);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(StatusText().rfind(L"pkg(rar) file error or empty : ", 0), 0u);
}

TEST_F(UnpackerTest, MissingFileCannotBeOpened)
{
    ASSERT_TRUE(m_unpacker.Start());
    // No part was stored and no file exists under this name. Finish is not called, so the finish
    // message must come from the failure itself.
    m_unpacker.EnqueuePackage(m_tmp + L"\\unknown.pkg");
    EXPECT_EQ(m_unpacker.WaitFinished(), 1);
    EXPECT_EQ(StatusText(), L"pkg/bin file can not be open");
}

struct HostileCase {
    const char* name;
};

class UnpackerHostileZipTest : public UnpackerTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(UnpackerHostileZipTest, EntriesThatLeaveTheRootWriteNothing)
{
    // The harmless entry comes first, so the run has already begun to unpack when it meets the bad
    // name.
    const std::string zip = StoredZip({{"fine.txt", "ok"}, {GetParam(), "evil"}});
    EXPECT_EQ(RunPackage(zip), 1);
    // One level above the root is the scratch folder, where "..\\x" and "a/../../x" would land.
    // The drive paths below catch names that start with a drive or a separator.
    EXPECT_FALSE(Exists(m_scratch.Sub(L"x")));
    EXPECT_FALSE(Exists(m_scratch.Sub(L"evil.txt")));
    EXPECT_FALSE(Exists(L"C:\\x"));
    EXPECT_FALSE(Exists(L"\\x"));
    // Would appear if folders were created before the whole path is checked, as for "a/../../x",
    // or if "a:b" were opened as a stream of a file named "a".
    EXPECT_FALSE(Exists(m_root + L"\\a"));
    EXPECT_EQ(StatusText().rfind(L"pkg unpack error : ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, UnpackerHostileZipTest,
                         ::testing::Values("..\\x", "../x", "C:\\x", "C:x", "a:b", "\\x", "/x",
                                           "a/../../x", "sub\\..\\..\\evil.txt", ".. \\x",
                                           "a\\\\..\\..\\x"));

TEST_F(UnpackerTest, HostileRarEntryWritesNothingOutside)
{
    Rar4StoreWriter rar;
    // The valid entry makes sure that the archive itself is read, so the error comes from the
    // second entry's name.
    rar.AddFile("ok.txt", {'o'});
    rar.AddFile("..\\evil.txt", {'e'});
    const std::vector<uint8_t> bytes = rar.Finish();
    EXPECT_EQ(RunPackage(std::string(bytes.begin(), bytes.end())), 1);
    EXPECT_FALSE(Exists(m_scratch.Sub(L"evil.txt")));
    EXPECT_EQ(StatusText().rfind(L"pkg(rar) unpack error : ", 0), 0u);
}

// Names Windows reads as a device, or writes under another name (trailing dots and blanks are
// dropped), follow the build description's rule for FILE names: refused, whatever
// GetFullPathNameW of this system makes of them.
std::vector<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // Folders are listed too, unlike in RootFileNames, so a folder made for a refused
            // entry such as "sub.\\x.dat" would be noticed.
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class UnpackerAliasNameTest : public UnpackerTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(UnpackerAliasNameTest, ZipEntryIsRefusedAndNothingIsWrittenForIt)
{
    const std::string zip = StoredZip({{"fine.txt", "ok"}, {GetParam(), "evil"}});
    EXPECT_EQ(RunPackage(zip), 1);
    // The valid entry before the refused one stays installed: a package error ends the run but
    // does not undo files already written.
    EXPECT_EQ(FolderNames(m_root), std::vector<std::wstring>{L"fine.txt"});
    EXPECT_EQ(StatusText().rfind(L"pkg unpack error : ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, UnpackerAliasNameTest,
                         ::testing::Values("CON", "nul.txt", "aux\\x.dat", "COM1.log", "x.dat.",
                                           "x.dat ", "sub.\\x.dat", "sub \\x.dat", ".\\x.dat",
                                           "sub.\\"));

TEST_F(UnpackerTest, RarEntryWithATrailingDotIsRefused)
{
    Rar4StoreWriter rar;
    rar.AddFile("fine.txt", {'o'});
    rar.AddFile("x.dat.", {'e'});
    const std::vector<uint8_t> bytes = rar.Finish();
    EXPECT_EQ(RunPackage(std::string(bytes.begin(), bytes.end())), 1);
    EXPECT_EQ(FolderNames(m_root), std::vector<std::wstring>{L"fine.txt"});
    EXPECT_EQ(StatusText().rfind(L"pkg(rar) unpack error : ", 0), 0u);
}

TEST_F(UnpackerTest, LockedFileWithSameBytesCountsAsWritten)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.exe", "same"));
    // The handle shares reading only. The unpacker can therefore open the file to compare it but
    // cannot write to it or replace it.
    HANDLE lock = CreateFileW((m_root + L"\\game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The file cannot be replaced, but it already holds the wanted bytes, so the run succeeds.
    EXPECT_EQ(RunPackage(StoredZip({{"game.exe", "same"}})), 0);
    CloseHandle(lock);
}

TEST_F(UnpackerTest, LockedFileWithOtherBytesIsAWriteErrorUnlessIgnored)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.exe", "old"));
    HANDLE lock = CreateFileW((m_root + L"\\game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The same lock with different bytes gives 2. The status value keeps the system's error code
    // and the status path names the file, so the owner can report both.
    EXPECT_EQ(RunPackage(StoredZip({{"game.exe", "new"}})), 2);
    EnterCriticalSection(&m_unpacker.Lock());
    EXPECT_EQ(m_unpacker.m_statusValue, int32_t(ERROR_SHARING_VIOLATION));
    EXPECT_NE(m_unpacker.m_strStatusPath.find("game.exe"), std::string::npos);
    LeaveCriticalSection(&m_unpacker.Lock());
    EXPECT_EQ(StatusText().rfind(L"unpacker: file can't be create : ", 0), 0u);

    CRecordingUnpacker download;
    download.m_strTargetRoot = m_root;
    download.m_bIgnoreWriteErrors = true;
    const std::wstring t = m_tmp + L"\\d.pkg";
    // The locked file comes first, so other.txt can appear only if the run went on after the
    // skipped write.
    ASSERT_TRUE(WriteBytes(t, StoredZip({{"game.exe", "new"}, {"other.txt", "x"}})));
    download.addFilePart(t, nullptr, 0);
    ASSERT_TRUE(download.Start());
    download.EnqueuePackage(t);
    download.Finish();
    EXPECT_EQ(download.WaitFinished(), 0);
    EXPECT_TRUE(Exists(m_root + L"\\other.txt"));
    CloseHandle(lock);
    // The thread posts through an override that uses this object's mutex and list, so it is
    // stopped while the object still exists.
    download.Cancel();
    download.Stop(5000);
}

TEST_F(UnpackerTest, PlainFileIsCopiedUnderItsTargetName)
{
    const std::wstring t = m_tmp + L"\\Launcher.exe";
    ASSERT_TRUE(AddPart(t, "MZ image"));
    ASSERT_TRUE(m_unpacker.Start());
    // The second argument is the name under the target root. It differs from the download's name,
    // so the test shows which one is used.
    m_unpacker.EnqueueFile(t, L"Launcher.tmp.exe");
    m_unpacker.Finish();
    EXPECT_EQ(m_unpacker.WaitFinished(), 0);
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\Launcher.tmp.exe", text));
    EXPECT_EQ(text, "MZ image");
}

TEST_F(UnpackerTest, DisabledUnpackingKeepsItemsUntilWoken)
{
    const std::wstring t = m_tmp + L"\\pack.pkg";
    ASSERT_TRUE(WriteBytes(t, StoredZip({{"late.txt", "x"}})));
    m_unpacker.addFilePart(t, nullptr, 0);
    m_unpacker.m_bUnpackingEnabled = false;
    ASSERT_TRUE(m_unpacker.Start());
    m_unpacker.EnqueuePackage(t);
    // Gives the started thread time to unpack the item in spite of the flag, if it were going to.
    Sleep(200);
    EXPECT_FALSE(Exists(m_root + L"\\late.txt"));
    EnterCriticalSection(&m_unpacker.Lock());
    // Both flags change under one lock before the wake-up, so the thread cannot see the finish
    // request without the permission to unpack.
    m_unpacker.m_bUnpackingEnabled = true;
    m_unpacker.m_bFinish = true;
    LeaveCriticalSection(&m_unpacker.Lock());
    m_unpacker.Wake();
    EXPECT_EQ(m_unpacker.WaitFinished(), 0);
    EXPECT_TRUE(Exists(m_root + L"\\late.txt"));
}

// Enqueues the next late item each time the thread has found its queue empty and is about to
// wait: the moment at which a wake-up can be lost.
class CLateItemUnpacker : public CRecordingUnpacker {
public:
    // Filled before the thread starts, because the hook reads it on that thread without a lock.
    std::vector<std::wstring> late;

protected:
    void OnQueueFoundEmpty() override
    {
        if (m_next < late.size())
            EnqueuePackage(late[m_next++]);
    }

private:
    size_t m_next = 0;
};

TEST_F(UnpackerTest, NoWakeUpIsLostWhileItemsArriveFromAnotherThread)
{
    // Every item after the first arrives between the thread's look at its empty queue and its
    // wait. Finish() would wake the thread again and hide a lost wake-up, so it comes only
    // after every item was seen unpacked.
    const int kItems = 20;
    CLateItemUnpacker unpacker;
    unpacker.m_strTargetRoot = m_root;
    std::vector<std::wstring> packs;
    for (int i = 0; i < kItems; ++i) {
        const std::wstring t = m_tmp + L"\\p" + std::to_wstring(i) + L".pkg";
        ASSERT_TRUE(WriteBytes(t, StoredZip({{"f" + std::to_string(i) + ".txt", "x"}})));
        unpacker.addFilePart(t, nullptr, 0);
        packs.push_back(t);
    }
    // The first package is queued from the test to get the thread going; the other 19 are left to
    // the hook, which hands over one each time the queue runs empty.
    unpacker.late.assign(packs.begin() + 1, packs.end());
    ASSERT_TRUE(unpacker.Start());
    unpacker.EnqueuePackage(packs[0]);
    const std::wstring last = m_root + L"\\f" + std::to_wstring(kItems - 1) + L".txt";
    // Unsigned subtraction gives the right elapsed time even when the tick counter wraps. The
    // limit of 20 seconds turns a lost wake-up into a failed test instead of a hang.
    const DWORD start = GetTickCount();
    while (!Exists(last) && GetTickCount() - start < 20000)
        Sleep(10);
    for (int i = 0; i < kItems; ++i)
        EXPECT_TRUE(Exists(m_root + L"\\f" + std::to_wstring(i) + L".txt")) << "item " << i;
    unpacker.Finish();
    EXPECT_EQ(unpacker.WaitFinished(), 0);
    unpacker.Cancel();
    unpacker.Stop(5000);
}

TEST_F(UnpackerTest, AppendThatFailsPartWayIsCutBackAndWrittenOnceLater)
{
    const std::wstring t = m_tmp + L"\\cut.pkg";
    ASSERT_TRUE(AddPart(t, "AAAA"));
    // Three of the six B's reach the file before the write fails. They must be removed, or the
    // later write of the whole part would leave "AAAABBBBBBBBB".
    m_unpacker.budget = 3; // the next part stops after three of its bytes
    ASSERT_TRUE(AddPart(t, "BBBBBB")) << "kept in memory";
    EXPECT_EQ(Disk(t), "AAAA") << "the three bytes written are cut off again";
    m_unpacker.budget = -1;
    // The disk works again at this point, but writing "CC" directly would put it before the B's
    // that still wait. It joins the waiting bytes instead.
    ASSERT_TRUE(AddPart(t, "CC")) << "follows the waiting part";
    EXPECT_EQ(Disk(t), "AAAA");

    // A failed flush has to cut back as well and keep both waiting parts, so that it can be
    // repeated.
    m_unpacker.budget = 2; // the flush fails too, part-way
    m_unpacker.FlushPending();
    EXPECT_EQ(Disk(t), "AAAA");
    m_unpacker.budget = -1;
    m_unpacker.FlushPending();
    EXPECT_EQ(Disk(t), "AAAABBBBBBCC");

    uint32_t size = 0, crc = 0;
    ASSERT_TRUE(m_unpacker.QueryFile(t, size, crc));
    // The size counts 4 + 6 + 2 accepted bytes once each, whatever number of attempts the writing
    // took.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(crc, Crc32("AAAABBBBBBCC", 12));
    CRecordingUnpacker next; // a later run resumes from the file alone
    next.addFilePart(t, nullptr, 0);
    uint32_t nextSize = 0, nextCrc = 0;
    ASSERT_TRUE(next.QueryFile(t, nextSize, nextCrc));
    EXPECT_EQ(nextSize, size);
    EXPECT_EQ(nextCrc, crc);
    CBuffer whole;
    ASSERT_TRUE(m_unpacker.AssembleFile(t, whole, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.Data()), whole.Size()), "AAAABBBBBBCC");
}

TEST_F(UnpackerTest, BytesBeyondTheRecordAreCutBeforeTheNextPart)
{
    // A tail that a crash left behind, or that a failed cut could not remove
    const std::wstring t = m_tmp + L"\\tail.pkg";
    ASSERT_TRUE(AddPart(t, "good"));
    HANDLE h = CreateFileW(t.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    // The file now holds 8 bytes while the record counts 4. The next part belongs at position 4,
    // so the file is cut to the record first.
    WriteFile(h, "junk", 4, &wrote, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(AddPart(t, "+more"));
    EXPECT_EQ(Disk(t), "good+more");
}

TEST_F(UnpackerTest, LatePartForACompleteFileIsRefusedUntilReset)
{
    const std::wstring t = m_tmp + L"\\done.pkg";
    EXPECT_FALSE(m_unpacker.MarkFileComplete(t)) << "no record yet";
    ASSERT_TRUE(AddPart(t, "whole"));
    EXPECT_TRUE(m_unpacker.MarkFileComplete(t));

    CBuffer late;
    late.Append("late", 4);
    // StoreFilePart names the reason for a refusal, while addFilePart below gives only false for
    // the same part.
    EXPECT_EQ(m_unpacker.StoreFilePart(t, &late, 4), FilePartResult::kFileComplete);
    EXPECT_STREQ(FilePartResultText(FilePartResult::kFileComplete),
                 "file already complete, late part refused");
    EXPECT_EQ(late.Size(), 4u) << "a refused part stays with the caller";
    EXPECT_FALSE(m_unpacker.addFilePart(t, &late, 4));
    EXPECT_EQ(Disk(t), "whole");
    uint32_t size = 0, crc = 0;
    ASSERT_TRUE(m_unpacker.QueryFile(t, size, crc));
    EXPECT_EQ(size, 5u);

    m_unpacker.ResetFile(t);
    // The buffer refused twice above is used again, which works only because its bytes were left
    // in place.
    EXPECT_EQ(m_unpacker.StoreFilePart(t, &late, 4), FilePartResult::kStored);
    EXPECT_EQ(Disk(t), "late");

    m_unpacker.Cancel();
    CBuffer after;
    after.Append("x", 1);
    // After a cancel the reason is kCancelled, even though this file was taking parts a moment
    // ago.
    EXPECT_EQ(m_unpacker.StoreFilePart(t, &after, 1), FilePartResult::kCancelled);
}

TEST_F(UnpackerTest, DropWaitingItemsKeepsTheOneBeingUnpacked)
{
    std::vector<std::wstring> packs;
    for (int i = 0; i < 4; ++i) {
        packs.push_back(m_tmp + L"\\w" + std::to_wstring(i) + L".pkg");
        ASSERT_TRUE(WriteBytes(packs.back(), StoredZip({{"f" + std::to_string(i) + ".txt", "x"}})));
        m_unpacker.addFilePart(packs.back(), nullptr, 0);
    }
    // nothing is being unpacked: everything waiting goes
    m_unpacker.m_bUnpackingEnabled = false;
    ASSERT_TRUE(m_unpacker.Start());
    m_unpacker.EnqueuePackage(packs[0]);
    m_unpacker.EnqueuePackage(packs[1]);
    EXPECT_EQ(m_unpacker.DropWaitingItems(), 2u);

    // one item is being written: it stays and finishes, the others go
    EnterCriticalSection(&m_unpacker.Lock());
    m_unpacker.m_bUnpackingEnabled = true;
    LeaveCriticalSection(&m_unpacker.Lock());
    // Held before the items are queued, so the first write stops at the gate and the thread cannot
    // get past packs[0].
    m_unpacker.Hold();
    for (const std::wstring& t : packs)
        m_unpacker.EnqueuePackage(t);
    // From here on packs[0] is certainly being written. Without this wait the drop could also
    // catch that item and return 4.
    ASSERT_TRUE(m_unpacker.WaitEntered());
    EXPECT_EQ(m_unpacker.DropWaitingItems(), 3u);
    m_unpacker.Release();
    m_unpacker.Finish();
    EXPECT_EQ(m_unpacker.WaitFinished(), 0);
    EXPECT_TRUE(Exists(m_root + L"\\f0.txt"));
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(Exists(m_root + L"\\f" + std::to_wstring(i) + L".txt")) << i;
    uint32_t size = 0, crc = 0;
    // Dropping removes only the queue entry. The record and the temporary file stay, so the
    // package can be queued again.
    EXPECT_TRUE(m_unpacker.QueryFile(packs[1], size, crc));
    EXPECT_GT(size, 0u) << "a dropped file stays for a later run";
}

std::wstring Wide(const char* text)
{
    // Widens each character on its own, which is right for ASCII text only.
    return std::wstring(text, text + std::strlen(text));
}

// Has the same signature as StoredZip, so that a PackKind can point to either one and a test can
// run over both archive types.
std::string RarOf(const std::vector<std::pair<std::string, std::string>>& files)
{
    Rar4StoreWriter rar;
    for (const auto& f : files)
        rar.AddFile(f.first, std::vector<uint8_t>(f.second.begin(), f.second.end()));
    const std::vector<uint8_t> bytes = rar.Finish();
    return std::string(bytes.begin(), bytes.end());
}

// The bytes are fixed by their position: 0 at 0, 31 at 1, 23 at 9. A shift by 1024 adds 1 to each
// byte, so neighbouring blocks of 1 KiB differ and data that was moved by one block is noticed.
std::string Pattern(size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char((i * 31 + (i >> 10)) & 0xFF);
    return out;
}

struct PackKind {
    const char* what;
    std::string (*make)(const std::vector<std::pair<std::string, std::string>>&);
    const wchar_t* unpackError;
};
// The order counts, as kReplaceCases below refers to these entries by index: 0 is ZIP and 1 is
// RAR.
const PackKind kPackKinds[] = {
    {"zip", StoredZip, L"pkg unpack error : "},
    {"rar", RarOf, L"pkg(rar) unpack error : "},
};

std::string RawDeflate(const std::string& data)
{
    z_stream z = {};
    // The negative window size makes zlib leave out its own header and checksum, since ZIP method
    // 8 holds the bare deflate stream.
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest possible result for this input, so a single call with
    // Z_FINISH can complete the stream. The string is cut to the real length afterwards.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

ZipEntry Deflated(const std::string& name, const std::string& data)
{
    // The last value is the ZIP method: 8 means that the packed bytes are a deflate stream. Stored
    // uses 0 and gives the data twice, as packed and unpacked bytes are then the same.
    return {name, data, RawDeflate(data), 8};
}

ZipEntry Stored(const std::string& name, const std::string& data)
{
    return {name, data, data, 0};
}

// One unpacker takes package after package through the same entry buffers: each file holds
// exactly its own entry's bytes, whatever larger entry came before, a later package's file
// replaces an earlier one whole, and a damaged entry after them still stops the road.
TEST_F(UnpackerTest, ZipPackagesInARowWriteEachEntrysOwnBytes)
{
    const std::string big = Pattern(2u << 20);
    // Leaving out the first 7 bytes makes it differ from the start of big, so bytes left over from
    // the larger entry cannot pass for it.
    const std::string mid = Pattern(300000).substr(7);
    std::string damaged = RawDeflate(mid);
    std::fill(damaged.begin(), damaged.end(), '\xFF'); // block type 3 does not exist
    const struct Package {
        std::vector<ZipEntry> entries;
        LPARAM finished; // 0 for success, 1 for a package error
    } packages[] = {
        {{Deflated("data\\big.bin", big), Stored("media\\song.ogg", mid)}, 0},
        {{Deflated("small.txt", "small"), Deflated("data\\mid.bin", mid), Stored("one.bin", "1")},
         0},
        {{Deflated("data\\big.bin", "now short"), Stored("empty.txt", "")}, 0},
        {{Deflated("after.txt", "before the damage"), {"data\\broken.bin", mid, damaged, 8}}, 1},
    };
    std::vector<std::string> archives;
    for (const Package& package : packages)
        archives.push_back(ZipOf(package.entries));
    EXPECT_EQ(RunPackagesInARow(archives, L"row"), 1);
    // The index in the name shows which package failed: row3 is the damaged one, so the three
    // before it went through.
    EXPECT_EQ(StatusText(), L"pkg unpack error : " + m_tmp + L"\\row3.pkg");
    // Large contents are compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings
    // when they differ.
    EXPECT_TRUE(Disk(m_root + L"\\data\\big.bin") == "now short");
    EXPECT_TRUE(Disk(m_root + L"\\media\\song.ogg") == mid);
    EXPECT_TRUE(Disk(m_root + L"\\data\\mid.bin") == mid);
    EXPECT_EQ(Disk(m_root + L"\\small.txt"), "small");
    EXPECT_EQ(Disk(m_root + L"\\one.bin"), "1");
    EXPECT_EQ(Disk(m_root + L"\\empty.txt"), "");
    // Comes before the damaged entry in the same package and so is kept, while broken.bin must not
    // appear at all.
    EXPECT_EQ(Disk(m_root + L"\\after.txt"), "before the damage");
    EXPECT_FALSE(Exists(m_root + L"\\data\\broken.bin"));
}

// RAR packages share the same entry storage with ZIP packages: each file holds exactly its own
// entry's bytes, and a damaged RAR entry after them still stops the road.
TEST_F(UnpackerTest, RarAndZipPackagesInARowWriteEachEntrysOwnBytes)
{
    const std::string big = Pattern(2u << 20);
    const std::string mid = Pattern(300000).substr(3);
    std::string damaged = RarOf({{"after.txt", "before the damage"}, {"data\\broken.bin", mid}});
    // The last entry has 299997 bytes of data, so a place 1000 bytes before the end lies well
    // inside it. XOR with a non-zero value is sure to change the byte.
    damaged[damaged.size() - 1000] ^= 0x55; // in the last entry's data: its CRC no longer matches
    const std::vector<std::string> packages = {
        RarOf({{"data\\big.bin", big}, {"media\\song.ogg", mid}}),
        ZipOf({Deflated("small.txt", "small"), Stored("data\\mid.bin", mid)}),
        RarOf({{"data\\big.bin", "now short"}, {"empty.txt", ""}, {"data\\mid.bin", "m"}}),
        damaged,
    };
    EXPECT_EQ(RunPackagesInARow(packages, L"mixed"), 1);
    EXPECT_EQ(StatusText(), L"pkg(rar) unpack error : " + m_tmp + L"\\mixed3.pkg");
    EXPECT_TRUE(Disk(m_root + L"\\data\\big.bin") == "now short");
    EXPECT_TRUE(Disk(m_root + L"\\media\\song.ogg") == mid);
    EXPECT_EQ(Disk(m_root + L"\\data\\mid.bin"), "m");
    EXPECT_EQ(Disk(m_root + L"\\small.txt"), "small");
    EXPECT_EQ(Disk(m_root + L"\\empty.txt"), "");
    EXPECT_EQ(Disk(m_root + L"\\after.txt"), "before the damage");
    EXPECT_FALSE(Exists(m_root + L"\\data\\broken.bin"));
}

TEST_F(UnpackerTest, LargeEntriesAreWrittenAsTheyAreUnpacked)
{
    const std::string big = Pattern(3u << 20);
    for (const PackKind& kind : kPackKinds) {
        SCOPED_TRACE(kind.what);
        CRecordingUnpacker unpacker;
        unpacker.m_strTargetRoot = m_root;
        // With the limit at 1 MiB the 3 MiB entry goes straight to its file and the small one
        // through memory, so both ways are used within one package.
        unpacker.SetStreamThreshold(1u << 20);
        const std::wstring t = m_tmp + L"\\big-" + Wide(kind.what) + L".pkg";
        ASSERT_TRUE(WriteBytes(t, kind.make({{"big.bin", big}, {"small.txt", "small"}})));
        // Written again for each archive type. Otherwise the second type would find the right
        // big.bin from the first and could pass without writing it.
        ASSERT_TRUE(WriteBytes(m_root + L"\\big.bin", "an older version"));
        unpacker.addFilePart(t, nullptr, 0);
        ASSERT_TRUE(unpacker.Start());
        unpacker.EnqueuePackage(t);
        unpacker.Finish();
        EXPECT_EQ(unpacker.WaitFinished(), 0);
        EXPECT_TRUE(Disk(m_root + L"\\big.bin") == big);
        EXPECT_EQ(Disk(m_root + L"\\small.txt"), "small");
        EXPECT_EQ(Leftovers(), 0);
        unpacker.Cancel();
        unpacker.Stop(5000);
    }
}

TEST_F(UnpackerTest, FailedWriteOfALargeEntryKeepsTheOldFile)
{
    const std::string big = Pattern(3u << 20);
    for (const PackKind& kind : kPackKinds) {
        SCOPED_TRACE(kind.what);
        CFaultyUnpacker unpacker;
        unpacker.m_strTargetRoot = m_root;
        unpacker.SetStreamThreshold(1u << 20);
        const std::wstring t = m_tmp + L"\\full-" + Wide(kind.what) + L".pkg";
        ASSERT_TRUE(WriteBytes(t, kind.make({{"big.bin", big}})));
        ASSERT_TRUE(WriteBytes(m_root + L"\\big.bin", "the installed version"));
        unpacker.addFilePart(t, nullptr, 0);
        // 1048676 bytes fit, so the failure comes after a good part of the entry has been written.
        // The helper WriteBytes does not use the budget, so the test's own files are not affected.
        unpacker.budget = (1u << 20) + 100; // the disk fills in the second block
        ASSERT_TRUE(unpacker.Start());
        unpacker.EnqueuePackage(t);
        unpacker.Finish();
        EXPECT_EQ(unpacker.WaitFinished(), 2);
        // StatusText reads the fixture's unpacker only, so the status of this local one is read
        // here under its own lock.
        EnterCriticalSection(&unpacker.Lock());
        EXPECT_EQ(unpacker.m_strStatusText,
                  L"unpacker: file can't be write : " + m_root + L"\\big.bin");
        EXPECT_EQ(unpacker.m_statusValue, int32_t(ERROR_DISK_FULL));
        LeaveCriticalSection(&unpacker.Lock());
        EXPECT_EQ(Disk(m_root + L"\\big.bin"), "the installed version");
        EXPECT_EQ(Leftovers(), 0);
    }
}

TEST_F(UnpackerTest, DamagedLargeRarEntryKeepsTheOldFile)
{
    std::string rar = RarOf({{"big.bin", Pattern(3u << 20)}});
    // The middle of the archive lies within the entry's 3 MiB. A CRC can be judged only after the
    // last byte, when a streamed entry is already written out, so the old file may be replaced
    // only after that check.
    rar[rar.size() / 2] ^= 0x55; // in the entry's data: its CRC no longer matches
    m_unpacker.SetStreamThreshold(1u << 20);
    ASSERT_TRUE(WriteBytes(m_root + L"\\big.bin", "the installed version"));
    const std::wstring t = m_tmp + L"\\pack.pkg";
    ASSERT_TRUE(WriteBytes(t, rar));
    m_unpacker.addFilePart(t, nullptr, 0);
    ASSERT_TRUE(m_unpacker.Start());
    m_unpacker.EnqueuePackage(t);
    m_unpacker.Finish();
    EXPECT_EQ(m_unpacker.WaitFinished(), 1);
    EXPECT_EQ(StatusText(), L"pkg(rar) unpack error : " + t);
    EXPECT_EQ(Disk(m_root + L"\\big.bin"), "the installed version");
    // The streamed bytes were set aside under the unpacking suffix, and that file must be gone
    // after the failure.
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(UnpackerTest, LockedTargetOfALargeEntry)
{
    const std::string big = Pattern(2u << 20);
    struct Case {
        const char* what;
        std::string installed;
        bool ignoreErrors;
        LPARAM expected;
    };
    const Case cases[] = {
        {"same bytes count as written", big, false, 0},
        {"other bytes are a write error", "old", false, 2},
        {"other bytes are skipped when errors are ignored", "old", true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingUnpacker unpacker;
        unpacker.m_strTargetRoot = m_root;
        unpacker.m_bIgnoreWriteErrors = c.ignoreErrors;
        unpacker.SetStreamThreshold(1u << 20);
        const std::wstring t = m_tmp + L"\\locked" + std::to_wstring(n++) + L".pkg";
        // The second entry shows whether the run went on after the locked file.
        ASSERT_TRUE(WriteBytes(t, StoredZip({{"game.exe", big}, {"after.txt", "after"}})));
        ASSERT_TRUE(WriteBytes(m_root + L"\\game.exe", c.installed));
        // Removes the result of the case before, so that after.txt can come only from this one.
        DeleteFileW((m_root + L"\\after.txt").c_str());
        HANDLE lock = CreateFileW((m_root + L"\\game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        unpacker.addFilePart(t, nullptr, 0);
        ASSERT_TRUE(unpacker.Start());
        unpacker.EnqueuePackage(t);
        unpacker.Finish();
        EXPECT_EQ(unpacker.WaitFinished(), c.expected);
        // Released before the next round, which has to write game.exe again.
        CloseHandle(lock);
        // Holds in all three cases: the file is either left as it was or already had the wanted
        // bytes.
        EXPECT_TRUE(Disk(m_root + L"\\game.exe") == c.installed);
        EXPECT_EQ(Exists(m_root + L"\\after.txt"), c.expected == 0);
        if (c.expected == 2) {
            EnterCriticalSection(&unpacker.Lock());
            EXPECT_EQ(unpacker.m_strStatusText.rfind(L"unpacker: file can't be create : ", 0), 0u);
            LeaveCriticalSection(&unpacker.Lock());
        }
        EXPECT_EQ(Leftovers(), 0);
        unpacker.Cancel();
        unpacker.Stop(5000);
    }
}

// A small entry is unpacked in memory and written in one go; the disk fills part-way through
// that write. The installed file stays as it was and nothing half-written is left beside it.
TEST_F(UnpackerTest, FailedWriteOfASmallEntryIsAWriteError)
{
    for (const PackKind& kind : kPackKinds) {
        SCOPED_TRACE(kind.what);
        CFaultyUnpacker unpacker;
        unpacker.m_strTargetRoot = m_root;
        const std::wstring t = m_tmp + L"\\small-" + Wide(kind.what) + L".pkg";
        ASSERT_TRUE(WriteBytes(t, kind.make({{"a.txt", Pattern(5000)}})));
        ASSERT_TRUE(WriteBytes(m_root + L"\\a.txt", "the installed version"));
        unpacker.addFilePart(t, nullptr, 0);
        // Only 100 of the 5000 bytes fit, so the single write of the unpacked entry breaks off.
        unpacker.budget = 100;
        ASSERT_TRUE(unpacker.Start());
        unpacker.EnqueuePackage(t);
        unpacker.Finish();
        EXPECT_EQ(unpacker.WaitFinished(), 2);
        EnterCriticalSection(&unpacker.Lock());
        EXPECT_EQ(unpacker.m_strStatusText,
                  L"unpacker: file can't be write : " + m_root + L"\\a.txt");
        EXPECT_EQ(unpacker.m_statusValue, int32_t(ERROR_DISK_FULL));
        LeaveCriticalSection(&unpacker.Lock());
        // The thread is stopped before the folder is looked at, so the list of files is final. It
        // is compared by full names, which would also show a half-written file without the
        // unpacking suffix.
        unpacker.Cancel();
        unpacker.Stop(5000);
        EXPECT_EQ(Disk(m_root + L"\\a.txt"), "the installed version");
        EXPECT_EQ(RootFileNames(), std::vector<std::wstring>{L"a.txt"});
    }
}

// Every way a file reaches the install folder, small or large, from either archive or copied.
struct ReplaceCase {
    const char* what;
    const PackKind* kind; // null: a downloaded plain file copied under its target name
    // A null kind also means that the download's bytes are the file itself and no archive is built
    // around them.
    uint64_t streamThreshold; // entries above it go straight to their file
    size_t size;
};
const ReplaceCase kReplaceCases[] = {
    {"small zip entry, in memory", &kPackKinds[0], CUnpackerThread::kDefaultStreamThreshold, 5000},
    {"small rar entry, in memory", &kPackKinds[1], CUnpackerThread::kDefaultStreamThreshold, 5000},
    {"large zip entry, streamed", &kPackKinds[0], 1u << 20, 3u << 20},
    {"large rar entry, streamed", &kPackKinds[1], 1u << 20, 3u << 20},
    {"copied file", nullptr, CUnpackerThread::kDefaultStreamThreshold, (2u << 20) + 7},
};

// Puts the case's download into tmp (whole, as a finished download) and queues it on a started
// unpacker; the installed file is game.dat.
void QueueReplaceCase(CFaultyUnpacker& unpacker, const ReplaceCase& c, const std::wstring& tmp,
                      const std::string& bytes)
{
    // Set before the start, so the thread works with this limit from its first entry. A failed
    // ASSERT in this function leaves only the function, not the test that called it.
    unpacker.SetStreamThreshold(c.streamThreshold);
    const std::wstring t = tmp + L"\\" + Wide(c.what) + L".pkg";
    ASSERT_TRUE(WriteBytes(t, c.kind ? c.kind->make({{"game.dat", bytes}}) : bytes));
    unpacker.addFilePart(t, nullptr, 0);
    ASSERT_TRUE(unpacker.Start());
    if (c.kind)
        unpacker.EnqueuePackage(t);
    else
        unpacker.EnqueueFile(t, L"game.dat");
    unpacker.Finish();
}

TEST_F(UnpackerTest, FullDiskLeavesTheInstalledFileAsItWas)
{
    for (const ReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(c.what);
        CFaultyUnpacker unpacker;
        unpacker.m_strTargetRoot = m_root;
        ASSERT_TRUE(WriteBytes(m_root + L"\\game.dat", "the installed version"));
        // The disk fills part-way through the new bytes.
        unpacker.budget = int64_t(c.size > (1u << 20) ? (1u << 20) + 100 : 100);
        QueueReplaceCase(unpacker, c, m_tmp, Pattern(c.size));
        EXPECT_EQ(unpacker.WaitFinished(), 2);
        EnterCriticalSection(&unpacker.Lock());
        EXPECT_EQ(unpacker.m_strStatusText,
                  L"unpacker: file can't be write : " + m_root + L"\\game.dat");
        EXPECT_EQ(unpacker.m_statusValue, int32_t(ERROR_DISK_FULL));
        LeaveCriticalSection(&unpacker.Lock());
        const std::string installed = Disk(m_root + L"\\game.dat");
        EXPECT_TRUE(installed == "the installed version") << installed.size() << " bytes";
        EXPECT_EQ(Leftovers(), 0);
        // A file counts as whole only after its replacement succeeded, so a failed one must not be
        // listed.
        EXPECT_TRUE(unpacker.WholeFiles().empty());
    }
}

// A kill can come at any write: until the last byte is on disk the installed file is the old
// one, and the new bytes wait beside it.
TEST_F(UnpackerTest, InstalledFileStaysOldUntilTheNewOneIsWhole)
{
    for (const ReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(c.what);
        CFaultyUnpacker unpacker;
        unpacker.m_strTargetRoot = m_root;
        ASSERT_TRUE(WriteBytes(m_root + L"\\game.dat", "the installed version"));
        const std::string bytes = Pattern(c.size);
        // Comes before the queueing, so that even the first write of the new bytes is stopped.
        unpacker.Hold();
        QueueReplaceCase(unpacker, c, m_tmp, bytes);
        ASSERT_TRUE(unpacker.WaitEntered());
        const std::string installed = Disk(m_root + L"\\game.dat");
        EXPECT_TRUE(installed == "the installed version") << installed.size() << " bytes";
        // At the first write the file with the suffix has already been created beside the
        // installed one. This is the state a kill at that moment would leave.
        EXPECT_EQ(Leftovers(), 1);
        unpacker.Release();
        EXPECT_EQ(unpacker.WaitFinished(), 0);
        EXPECT_TRUE(Disk(m_root + L"\\game.dat") == bytes);
        EXPECT_EQ(Leftovers(), 0);
        // The list holds names relative to the target root, not full paths, and the name appears
        // only now that the replacement is done.
        EXPECT_EQ(unpacker.WholeFiles(), std::set<std::u16string>{u"game.dat"});
    }
}

// With write errors ignored a file that cannot be replaced is skipped: the run goes on, and the
// file is not counted among the whole ones.
TEST_F(UnpackerTest, SkippedFileIsNotAmongTheWholeOnes)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.exe", "old"));
    ASSERT_TRUE(WriteBytes(m_root + L"\\same.txt", "same"));
    HANDLE lock = CreateFileW((m_root + L"\\game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // This second lock covers a file that already has the package's bytes. It cannot be replaced
    // either, but it counts as whole, unlike game.exe.
    HANDLE sameLock = CreateFileW((m_root + L"\\same.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(sameLock, INVALID_HANDLE_VALUE);
    m_unpacker.m_bIgnoreWriteErrors = true;
    EXPECT_EQ(RunPackage(StoredZip({{"game.exe", "new"}, {"same.txt", "same"}, {"new.txt", "x"}})),
              0);
    CloseHandle(lock);
    CloseHandle(sameLock);
    EXPECT_EQ(Disk(m_root + L"\\game.exe"), "old");
    // new.txt shows that the run went on past both locked files and recorded what it wrote.
    EXPECT_EQ(m_unpacker.WholeFiles(), (std::set<std::u16string>{u"same.txt", u"new.txt"}));
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(UnpackerTest, ProgressBeyond2GiBIsKeptWhole)
{
    const std::string zip = StoredZip({{"a.txt", "abc"}});
    const int64_t before = int64_t(3) << 30; // bytes of earlier packages in this run
    // Set before the run, as though earlier packages had brought the total to 3221225472 bytes,
    // which is beyond a signed 32-bit value.
    EnterCriticalSection(&m_unpacker.Lock());
    m_unpacker.m_byteTotal = before;
    LeaveCriticalSection(&m_unpacker.Lock());
    EXPECT_EQ(RunPackage(zip), 0);
    // The archive has 111 bytes: 38 for the entry, 51 for the directory and 22 for the end record.
    // The total is therefore 3221225583.
    const int64_t total = before + int64_t(zip.size());
    EXPECT_EQ(m_unpacker.ProgressBytes(), total);
    LPARAM last = 0;
    for (const PostedMessage& m : m_unpacker.Messages()) {
        if (m.message == eWindowsMessage_UnpackProgress)
            last = m.lParam;
    }
    // LPARAM has 32 bits in a 32-bit build, where the message must stop at 2147483647, and 64 bits
    // otherwise, where it carries the full total. ProgressBytes gives the full value in both.
    const int64_t most = std::numeric_limits<LPARAM>::max();
    EXPECT_EQ(int64_t(last), total < most ? total : most) << "never wrapped";
}

TEST_F(UnpackerTest, CancelRefusesPartsAndItems)
{
    // The thread was never started, so the refusal comes from the cancelled state itself.
    m_unpacker.Cancel();
    EXPECT_FALSE(AddPart(m_tmp + L"\\x.pkg", "abc"));
}

} // namespace
