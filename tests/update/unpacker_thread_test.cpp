#include <gtest/gtest.h>

#include <thread>

#include "foundation/crc32.h"
#include "tools/rar4_writer.h"
#include "unpacker_test_support_win.h"

namespace {

class UnpackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_scratch.Sub(L"install");
        m_tmp = m_scratch.Sub(L"tmp");
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW(m_tmp.c_str(), nullptr);
        m_unpacker.m_strTargetRoot = m_root;
    }
    void TearDown() override
    {
        m_unpacker.Cancel();
        m_unpacker.Stop(5000);
    }

    bool AddPart(const std::wstring& path, const std::string& bytes)
    {
        CBuffer chunk;
        chunk.Append(bytes.data(), uint32_t(bytes.size()));
        const bool ok = m_unpacker.addFilePart(path, &chunk, uint32_t(bytes.size()));
        if (ok) {
            EXPECT_EQ(chunk.Size(), 0u) << "the part is moved in";
        }
        return ok;
    }
    // Hands a whole package over in parts and runs it; the finish message's lParam.
    LPARAM RunPackage(const std::string& bytes, const std::wstring& name = L"pack.pkg")
    {
        const std::wstring t = m_tmp + L"\\" + name;
        for (size_t at = 0; at < bytes.size(); at += 7)
            AddPart(t, bytes.substr(at, 7));
        if (bytes.empty())
            m_unpacker.addFilePart(t, nullptr, 0);
        EXPECT_TRUE(m_unpacker.Start());
        m_unpacker.EnqueuePackage(t);
        m_unpacker.Finish();
        return m_unpacker.WaitFinished();
    }
    std::wstring StatusText()
    {
        EnterCriticalSection(&m_unpacker.Lock());
        std::wstring text = m_unpacker.m_strStatusText;
        LeaveCriticalSection(&m_unpacker.Lock());
        return text;
    }

    CScratchFolder m_scratch;
    std::wstring m_root, m_tmp;
    CRecordingUnpacker m_unpacker;
};

TEST_F(UnpackerTest, RecordsContinueCrcAndSizeFromTheTemporaryFile)
{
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
    EXPECT_TRUE(m_unpacker.ResetFile(m_tmp + L"\\never.pkg"));
}

TEST_F(UnpackerTest, PartsWaitInMemoryWhenTheTemporaryFileCannotBeWrittenAndFlushLater)
{
    const std::wstring folder = m_tmp + L"\\later";
    const std::wstring t = folder + L"\\p.pkg";
    ASSERT_TRUE(AddPart(t, "first "));
    ASSERT_TRUE(AddPart(t, "second"));
    uint32_t size, crc;
    ASSERT_TRUE(m_unpacker.QueryFile(t, size, crc));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(crc, Crc32("first second", 12));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    m_unpacker.FlushPending();
    std::string disk;
    ASSERT_TRUE(ReadBytes(t, disk));
    EXPECT_EQ(disk, "first second");
}

TEST_F(UnpackerTest, ZipPackageWithFoldersIsUnpackedAndCompletionReported)
{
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
        if (m.message == eWindowsMessage_UnpackProgress && m.lParam == LPARAM(zip.size()))
            sawProgress = true;
    }
    EXPECT_TRUE(sawProgress);
    uint32_t size, crc;
    m_unpacker.QueryFile(m_tmp + L"\\pack.pkg", size, crc);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(AddPart(m_tmp + L"\\pack.pkg", "more")) << "a done file takes no further parts";
}

TEST_F(UnpackerTest, RarPackageWithDoubledSeparatorsCreatesTheRightFolders)
{
    Rar4StoreWriter rar;
    rar.AddDirectory("maps\\\\town");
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
    EXPECT_EQ(RunPackage("Ra"), 1);
    EXPECT_EQ(StatusText(), L"pkg file error or empty : " + t);
    uint32_t size, crc;
    EXPECT_TRUE(m_unpacker.QueryFile(t, size, crc)) << "the file stays for a later run";
    EXPECT_EQ(size, 2u);
}

TEST_F(UnpackerTest, BrokenRarIsAPackageError)
{
    EXPECT_EQ(RunPackage("Rar!\x1a\x07\x00garbage"), 1);
    EXPECT_EQ(StatusText().rfind(L"pkg(rar) file error or empty : ", 0), 0u);
}

TEST_F(UnpackerTest, MissingFileCannotBeOpened)
{
    ASSERT_TRUE(m_unpacker.Start());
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
    const std::string zip = StoredZip({{"fine.txt", "ok"}, {GetParam(), "evil"}});
    EXPECT_EQ(RunPackage(zip), 1);
    EXPECT_FALSE(Exists(m_scratch.Sub(L"x")));
    EXPECT_FALSE(Exists(m_scratch.Sub(L"evil.txt")));
    EXPECT_FALSE(Exists(L"C:\\x"));
    EXPECT_FALSE(Exists(L"\\x"));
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
    rar.AddFile("ok.txt", {'o'});
    rar.AddFile("..\\evil.txt", {'e'});
    const std::vector<uint8_t> bytes = rar.Finish();
    EXPECT_EQ(RunPackage(std::string(bytes.begin(), bytes.end())), 1);
    EXPECT_FALSE(Exists(m_scratch.Sub(L"evil.txt")));
    EXPECT_EQ(StatusText().rfind(L"pkg(rar) unpack error : ", 0), 0u);
}

TEST_F(UnpackerTest, LockedFileWithSameBytesCountsAsWritten)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.exe", "same"));
    HANDLE lock = CreateFileW((m_root + L"\\game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunPackage(StoredZip({{"game.exe", "same"}})), 0);
    CloseHandle(lock);
}

TEST_F(UnpackerTest, LockedFileWithOtherBytesIsAWriteErrorUnlessIgnored)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.exe", "old"));
    HANDLE lock = CreateFileW((m_root + L"\\game.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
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
    ASSERT_TRUE(WriteBytes(t, StoredZip({{"game.exe", "new"}, {"other.txt", "x"}})));
    download.addFilePart(t, nullptr, 0);
    ASSERT_TRUE(download.Start());
    download.EnqueuePackage(t);
    download.Finish();
    EXPECT_EQ(download.WaitFinished(), 0);
    EXPECT_TRUE(Exists(m_root + L"\\other.txt"));
    CloseHandle(lock);
    download.Cancel();
    download.Stop(5000);
}

TEST_F(UnpackerTest, PlainFileIsCopiedUnderItsTargetName)
{
    const std::wstring t = m_tmp + L"\\Launcher.exe";
    ASSERT_TRUE(AddPart(t, "MZ image"));
    ASSERT_TRUE(m_unpacker.Start());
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
    Sleep(200);
    EXPECT_FALSE(Exists(m_root + L"\\late.txt"));
    EnterCriticalSection(&m_unpacker.Lock());
    m_unpacker.m_bUnpackingEnabled = true;
    m_unpacker.m_bFinish = true;
    LeaveCriticalSection(&m_unpacker.Lock());
    m_unpacker.Wake();
    EXPECT_EQ(m_unpacker.WaitFinished(), 0);
    EXPECT_TRUE(Exists(m_root + L"\\late.txt"));
}

TEST_F(UnpackerTest, NoWakeUpIsLostWhileItemsArriveFromAnotherThread)
{
    ASSERT_TRUE(m_unpacker.Start());
    const int kItems = 60;
    for (int i = 0; i < kItems; ++i) {
        const std::wstring t = m_tmp + L"\\p" + std::to_wstring(i) + L".pkg";
        ASSERT_TRUE(WriteBytes(t, StoredZip({{"f" + std::to_string(i) + ".txt", "x"}})));
        m_unpacker.addFilePart(t, nullptr, 0);
    }
    for (int i = 0; i < kItems; ++i) {
        m_unpacker.EnqueuePackage(m_tmp + L"\\p" + std::to_wstring(i) + L".pkg");
        if (i % 3 == 0)
            Sleep(0);
    }
    m_unpacker.Finish();
    EXPECT_EQ(m_unpacker.WaitFinished(), 0);
    for (int i = 0; i < kItems; ++i)
        EXPECT_TRUE(Exists(m_root + L"\\f" + std::to_wstring(i) + L".txt")) << i;
}

TEST_F(UnpackerTest, CancelRefusesPartsAndItems)
{
    m_unpacker.Cancel();
    EXPECT_FALSE(AddPart(m_tmp + L"\\x.pkg", "abc"));
}

} // namespace
