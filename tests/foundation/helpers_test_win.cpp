/*
 * Runs the Windows helpers against real files, processes, locales, the registry and the system
 * random generator. File tests share a fixture that gives each one its own folder under the temp
 * directory and removes it afterwards. Small functions built on plain Win32 calls prepare files
 * and read them back, so results are not judged by the helpers being tested, though the fixture
 * itself relies on RemoveDirectoryTree. Two tests depend on the environment: the junction test can
 * take a prepared tree, and the kill test starts copies of this program that find their role
 * through an inherited variable.
 */
#include "foundation/date_time_win.h"
#include "foundation/file_system_win.h"
#include "foundation/process_kill_win.h"
#include "foundation/text_convert_win.h"
#include "update/data/app_list.h"
#include "foundation/log_writer.h"
#include "foundation/path_rules.h"
#include "foundation/system_random_win.h"

#include <gtest/gtest.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Replaces an existing file, and counts a short write as failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips the write and leaves the count at 0, which equals the size, so creating
    // an empty file succeeds.
    bool ok = bytes.empty() ||
              ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == bytes.size();
}

// A file that cannot be opened gives the text "<missing>", which keeps it apart from an empty
// file, whose result is "".
std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file; a failed read ends the loop as
    // well.
    while (::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got)
        bytes.append(chunk, got);
    ::CloseHandle(file);
    return bytes;
}

// True for files and folders alike. For a link it reports on the link itself, not on the target,
// which the junction test needs.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes `link` a junction (mount point) to the folder `target`.
bool MakeJunction(const std::wstring& link, const std::wstring& target)
{
    // A mount point is set on an existing empty folder, so the folder is made first.
    if (!::CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // Backup semantics are required to open a folder at all, and the reparse flag opens the folder
    // itself instead of following a link.
    HANDLE dir = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    std::wstring substitute = L"\\??\\" + target;
    USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    USHORT printBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
    // Layout: 8 bytes of header, 8 bytes for four offsets and lengths, then both names, each with
    // a 2-byte terminator. For the target "C:\t" the names take 16 and 8 bytes, so the buffer has
    // 16 + 18 + 10 = 44. The zero fill supplies both terminators and the reserved header field.
    std::vector<BYTE> buffer(8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
    auto put16 = [&buffer](size_t at, USHORT value) { std::memcpy(&buffer[at], &value, 2); };
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, 4);
    // The length field leaves out the 8-byte header: 36 for a buffer of 44 bytes.
    put16(4, static_cast<USHORT>(buffer.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    // Name offsets count from byte 16, where the names begin, and name lengths exclude the
    // terminators. The print name thus starts just past the substitute name and its 2-byte
    // terminator, at 18 in the example.
    put16(12, static_cast<USHORT>(substituteBytes + 2));
    put16(14, printBytes);
    std::memcpy(&buffer[16], substitute.c_str(), substituteBytes);
    std::memcpy(&buffer[16 + substituteBytes + 2], target.c_str(), printBytes);
    DWORD returned = 0;
    BOOL ok = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(dir);
    return ok != FALSE;
}

// Gives each file test a fresh folder. Tests must stay inside it, since teardown deletes the whole
// tree, also after a failed test.
class HelpersFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        // The process id and the test name keep parallel runs and different tests apart. No
        // separator is added because GetTempDirectory ends with a backslash.
        root = GetTempDirectory() + L"helpers_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
               std::wstring(name.begin(), name.end());
        // Clears what an earlier run with the same process id may have left. The result is
        // ignored, as a missing folder also returns false.
        RemoveDirectoryTree(root);
        ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
    }
    void TearDown() override { RemoveDirectoryTree(root); }
    // Only builds the path; rest must not start with a separator.
    std::wstring P(const wchar_t* rest) const { return root + L"\\" + rest; }

    std::wstring root;
};

// IsFolderEmpty also says true for a plain file and for a missing path, so a caller that needs a
// real empty folder must ask IsDirectory as well.
TEST_F(HelpersFiles, DirectoryAndFileTests)
{
    ASSERT_TRUE(WriteBytes(P(L"f.txt"), "x"));
    EXPECT_TRUE(IsDirectory(root));
    EXPECT_FALSE(IsDirectory(P(L"f.txt")));
    EXPECT_FALSE(IsDirectory(P(L"missing")));
    EXPECT_TRUE(FileExists(P(L"f.txt")));
    EXPECT_FALSE(FileExists(P(L"missing")));
    EXPECT_FALSE(IsFolderEmpty(root));
    EXPECT_TRUE(IsFolderEmpty(P(L"f.txt"))); // not a folder
    EXPECT_TRUE(IsFolderEmpty(P(L"missing")));
    ASSERT_TRUE(::CreateDirectoryW(P(L"empty").c_str(), nullptr));
    EXPECT_TRUE(IsFolderEmpty(P(L"empty")));
}

// The argument is changed: its trailing backslash is removed, so the caller's string differs after
// the call. Success means that the folder exists at the end, whether or not anything had to be
// created.
TEST_F(HelpersFiles, CreateDirectoryPathCreatesMissingLevels)
{
    std::wstring path = P(L"a\\b\\c\\");
    EXPECT_TRUE(CreateDirectoryPath(path));
    EXPECT_EQ(path, P(L"a\\b\\c"));
    EXPECT_TRUE(IsDirectory(P(L"a\\b\\c")));
    // Existing path: still true.
    std::wstring again = P(L"a\\b\\c");
    EXPECT_TRUE(CreateDirectoryPath(again));
    // A file in the way.
    ASSERT_TRUE(WriteBytes(P(L"file"), "x"));
    std::wstring blocked = P(L"file\\sub");
    EXPECT_FALSE(CreateDirectoryPath(blocked));
    // Two backslashes name no folder, so there is nothing to create and the call fails.
    std::wstring empty = L"\\\\";
    EXPECT_FALSE(CreateDirectoryPath(empty));
}

TEST_F(HelpersFiles, RemoveDirectoryTreeRemovesEverything)
{
    std::wstring deep = P(L"t\\x\\y");
    ASSERT_TRUE(CreateDirectoryPath(deep));
    ASSERT_TRUE(WriteBytes(P(L"t\\a.txt"), "a"));
    ASSERT_TRUE(WriteBytes(P(L"t\\x\\y\\b.txt"), "b"));
    unsigned long count = 0;
    CountFolderEntries(P(L"t"), count);
    // The four are a.txt, x, x\y and b.txt; the starting folder is not counted.
    EXPECT_EQ(count, 4u);
    // A stop that comes during the walk ends it there; one asked before counts nothing.
    int asked = 0;
    unsigned long stoppedCount = 0;
    // The callback says no twice and yes on the third call. Finding exactly three calls afterwards
    // shows that the stop also ends the outer levels of the walk, which do not ask again.
    CountFolderEntries(P(L"t"), stoppedCount, [&asked] { return ++asked > 2; });
    EXPECT_EQ(asked, 3);
    EXPECT_LT(stoppedCount, 4u);
    stoppedCount = 0;
    CountFolderEntries(P(L"t"), stoppedCount, [] { return true; });
    EXPECT_EQ(stoppedCount, 0u);
    // A trailing backslash on the path is accepted.
    EXPECT_TRUE(RemoveDirectoryTree(P(L"t\\")));
    EXPECT_FALSE(Exists(P(L"t")));
    EXPECT_FALSE(RemoveDirectoryTree(P(L"t"))); // nothing to list
}

// Wine's ntdll exports wine_get_version and the Windows one does not. The library is loaded in
// every process, so looking up its handle is enough.
bool RunningUnderWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// A folder tree with a link "tree\link" to the folder "precious" beside it. On Windows the
// test makes a junction; Wine cannot, so junction_link_test.sh prepares the same tree with
// a symbolic link (which Wine reports as a directory reparse point) and names it in
// HELPERS_LINK_ROOT.
TEST_F(HelpersFiles, JunctionIsRemovedAsLinkAndTargetIsUntouched)
{
    std::wstring base = root;
    wchar_t prepared[MAX_PATH] = {};
    // Returns 0 when the variable is not set, and the tree is then built in the fixture's folder.
    if (::GetEnvironmentVariableW(L"HELPERS_LINK_ROOT", prepared, MAX_PATH)) {
        base = prepared;
    } else {
        ASSERT_TRUE(::CreateDirectoryW((base + L"\\precious").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(base + L"\\precious\\keep.txt", "keep"));
        ASSERT_TRUE(::CreateDirectoryW((base + L"\\tree").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(base + L"\\tree\\own.txt", "own"));
        if (!MakeJunction(base + L"\\tree\\link", base + L"\\precious")) {
            // Only the known Wine limit skips the test. Any other error fails it, so a mistake in
            // the junction code cannot pass as a skip.
            if (::GetLastError() == ERROR_NOT_SUPPORTED && RunningUnderWine())
                GTEST_SKIP() << "Wine cannot create junctions; junction_link_test.sh runs this "
                                "test on a prepared symbolic link";
            FAIL() << "junction creation, error " << ::GetLastError();
        }
    }
    std::wstring tree = base + L"\\tree";
    std::wstring keep = base + L"\\precious\\keep.txt";
    // Confirms that the tree holds a real link. With an ordinary folder there, the checks below
    // would say nothing about links.
    DWORD attributes = ::GetFileAttributesW((tree + L"\\link").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // Through the link the target's file is visible: a walk that followed it would delete it.
    ASSERT_EQ(ReadBytes(tree + L"\\link\\keep.txt"), "keep");

    unsigned long count = 0;
    CountFolderEntries(tree, count);
    EXPECT_EQ(count, 2u); // own.txt and the link itself, nothing behind the link

    // The result is kept instead of tested at once, because Wine may refuse to remove the link.
    // The target's file is checked first, so that check counts even when the test is then skipped.
    bool removed = RemoveDirectoryTree(tree);
    EXPECT_EQ(ReadBytes(keep), "keep");
    EXPECT_FALSE(Exists(tree + L"\\own.txt"));
    if (!removed && RunningUnderWine() && Exists(tree + L"\\link"))
        GTEST_SKIP() << "the target stayed untouched, but Wine refuses to remove a directory "
                        "link whose target is not empty (ERROR_DIR_NOT_EMPTY)";
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadBytes(keep), "keep");
}

TEST_F(HelpersFiles, CopyFileReplace)
{
    std::wstring source = P(L"src.bin"), target = P(L"dst.bin");
    // A missing source fails and creates nothing.
    EXPECT_FALSE(CopyFileReplace(source, target));
    EXPECT_FALSE(Exists(source));
    EXPECT_FALSE(Exists(target));

    ASSERT_TRUE(WriteBytes(source, "short"));
    ASSERT_TRUE(WriteBytes(target, "a much longer old content"));
    // A read-only target that is longer than the source covers two risks in one copy: a refused
    // overwrite, and old bytes left after the new end.
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(CopyFileReplace(source, target));
    EXPECT_EQ(ReadBytes(target), "short"); // no old tail bytes

    // The pattern runs through all 256 byte values, as 7 is odd, so lost or shifted data shows up
    // in the comparison unless the shift is a multiple of 256.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(WriteBytes(source, big));
    EXPECT_TRUE(CopyFileReplace(source, target));
    EXPECT_EQ(ReadBytes(target), big);

    // An empty source must still empty the target, not leave the previous 300000 bytes in place.
    ASSERT_TRUE(WriteBytes(source, ""));
    EXPECT_TRUE(CopyFileReplace(source, target));
    EXPECT_EQ(ReadBytes(target), "");
    EXPECT_TRUE(IsFolderEmpty(root) == false);
    unsigned long count = 0;
    CountFolderEntries(root, count);
    EXPECT_EQ(count, 2u); // no temporary file left

    // A target folder that does not exist: false, the source is untouched.
    EXPECT_FALSE(CopyFileReplace(source, P(L"no\\such\\dst.bin")));
}

TEST_F(HelpersFiles, DeleteFileForceClearsReadOnly)
{
    std::wstring path = P(L"ro.txt");
    ASSERT_TRUE(WriteBytes(path, "x"));
    ASSERT_TRUE(
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Shows that a plain delete is refused for a read-only file, so the success that follows comes
    // from clearing the attribute.
    EXPECT_FALSE(::DeleteFileW(path.c_str()));
    EXPECT_TRUE(DeleteFileForce(path));
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(DeleteFileForce(path));
}

TEST_F(HelpersFiles, DeleteFileOnRebootRegistersAndLogs)
{
    std::wstring path = P(L"locked.dll");
    ASSERT_TRUE(WriteBytes(path, "x"));
    CLogImplW log;
    std::wstring logPath = P(L"reboot.log");
    ASSERT_TRUE(log.Open(logPath.c_str()));
    log.SetUtf8(true);
    // The global points to a local object, so it must be reset before that object goes away. No
    // assertion that could leave the test stands between the two assignments.
    g_pLog = &log;
    bool registered = DeleteFileOnReboot(path);
    g_pLog = nullptr;
    // The log must be closed before it is read back: ReadBytes shares the file for reading only
    // and could not open it beside a handle that still writes.
    log.Close();
    std::string line = ReadBytes(logPath);
    std::string narrowPath(path.begin(), path.end());
    if (registered) {
        EXPECT_EQ(line, "Register '" + narrowPath + "' for deletion successful.\r\n");
        // The system keeps the request in the session manager's pending renames.
        HKEY key = nullptr;
        ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                  L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                                  KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        std::vector<wchar_t> pending(65536);
        DWORD size = static_cast<DWORD>(pending.size() * sizeof(wchar_t));
        LONG status = ::RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(pending.data()), &size);
        ::RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
        // The value is a list of strings separated by zeros. The explicit length, converted from
        // bytes to characters, lets the search go past the first zero.
        std::wstring all(pending.data(), size / sizeof(wchar_t));
        EXPECT_NE(all.find(GetFileNamePart(path)), std::wstring::npos);
    } else {
        EXPECT_EQ(line, "Register '" + narrowPath + "' for deletion fail.\r\n");
    }
    // Without administrator rights the failure message above is still checked, but the test as a
    // whole fails here.
    EXPECT_TRUE(registered) << "a process with administrator rights may register deletions";
}

// A missing list and a broken one are different results: missing gives true with no records,
// broken gives false and keeps the records the caller had.
TEST_F(HelpersFiles, ReadAppList)
{
    // Starts with three records to show that a missing file clears the vector.
    std::vector<AppListRecord> records(3);
    EXPECT_TRUE(ReadAppList(root, records)); // missing file
    EXPECT_TRUE(records.empty());

    AppListRecord written[2] = {};
    // Copies 4 characters of 2 bytes each without the terminator, which the zeroed record
    // supplies. The file is then the plain bytes of both records.
    std::memcpy(written[0].Name, u"Game", 8);
    std::memcpy(written[0].Exec, u"bin\\game.exe", 24);
    std::memcpy(written[1].Exec, u"tools\\x.exe", 22);
    ASSERT_TRUE(WriteBytes(P(L"applist.dat"),
                           std::string(reinterpret_cast<const char*>(written), sizeof(written))));
    EXPECT_TRUE(ReadAppList(root, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::u16string(records[0].Name), u"Game");
    EXPECT_EQ(std::u16string(records[1].Exec), u"tools\\x.exe");

    ASSERT_TRUE(WriteBytes(P(L"applist.dat"), std::string(653, 'x')));
    EXPECT_FALSE(ReadAppList(root, records));
    EXPECT_EQ(records.size(), 2u); // unchanged
    EXPECT_FALSE(Exists(P(L"applist.dat"))); // the broken file is deleted
}

// The path is normalized first, so quotes and doubled slashes are accepted, and then shortened one
// level at a time. From a\b\c\d the folder a\b\c is tried and missing, and a\b is found.
TEST_F(HelpersFiles, FindExistingParent)
{
    std::wstring deep = P(L"a\\b");
    ASSERT_TRUE(CreateDirectoryPath(deep));
    std::wstring path = L"\"" + P(L"a//b/c/d") + L"\"";
    EXPECT_TRUE(FindExistingParent(path));
    EXPECT_EQ(path, P(L"a\\b"));
    // The full path itself is never tested.
    std::wstring self = P(L"a\\b");
    EXPECT_TRUE(FindExistingParent(self));
    EXPECT_EQ(self, P(L"a"));
    // Text without a separator has no parent to try, so the call fails.
    std::wstring none = L"nothing";
    EXPECT_FALSE(FindExistingParent(none));
}

TEST(HelpersModule, ModulePathAndDirectory)
{
    std::wstring path = GetModuleFilePath();
    ASSERT_FALSE(path.empty());
    // The program's file name or folder must contain "Helpers"; renaming the test program breaks
    // this check.
    EXPECT_NE(path.find(L"Helpers"), std::wstring::npos);
    // The module directory has no trailing backslash, while the temp directory checked below ends
    // with one. Code that joins names to them must treat the two differently.
    EXPECT_EQ(GetModuleDirectory() + L"\\" + path.substr(path.rfind(L'\\') + 1), path);
    std::wstring temp = GetTempDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'\\');
}

TEST(HelpersStrings, CodePageConversions)
{
    EXPECT_EQ(Utf8ToWide("\xD0\x9F\xD1\x80\xD0\xB8"), L"\x041F\x0440\x0438");
    EXPECT_EQ(WideToUtf8(L"\x041F\x0440\x0438"), "\xD0\x9F\xD1\x80\xD0\xB8");
    // A surrogate pair must become one 4-byte UTF-8 sequence, not two separate 3-byte ones.
    EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    // Invalid bytes become U+FFFD.
    std::wstring replaced = Utf8ToWide(std::string("a\xFF"
                                                   "b"));
    // The literals are split before "b" because a hex escape takes in every hex digit that follows
    // and would swallow the letter.
    EXPECT_EQ(replaced, std::wstring(L"a\xFFFD"
                                     L"b"));
    // The whole length, embedded NULs included.
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(Utf8ToWide(""), L"");
    // Only ASCII text is used here, since the ANSI code page differs between systems.
    EXPECT_EQ(AnsiToWide("Game 1"), L"Game 1");
    EXPECT_EQ(WideToAnsi(L"Game 1"), "Game 1");
    EXPECT_EQ(WideToAnsi(L""), "");
}

// Mode 1 gives upper case and 2 lower case, accented letters included; mode 3 leaves this
// lower-case text as it is.
TEST(HelpersStrings, ChangeCase)
{
    std::wstring text = L"C:\\Games\\Client \x00E9";
    ChangeCase(text, 1);
    EXPECT_EQ(text, L"C:\\GAMES\\CLIENT \x00C9");
    ChangeCase(text, 2);
    EXPECT_EQ(text, L"c:\\games\\client \x00E9");
    ChangeCase(text, 3);
    EXPECT_EQ(text, L"c:\\games\\client \x00E9");
    std::wstring empty;
    ChangeCase(empty, 1);
    EXPECT_TRUE(empty.empty());
}

TEST(HelpersDates, UnixTimeMatchesCrt)
{
    int64_t ms = GetUnixTimeMs();
    int64_t seconds = static_cast<int64_t>(time(nullptr));
    // The clocks are read one after the other, so a second boundary may fall between them; two
    // seconds of difference are allowed.
    EXPECT_LE(std::llabs(ms / 1000 - seconds), 2);
}

TEST(HelpersDates, LocalePicturesOfWineLocales)
{
    const LCID englishUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    wchar_t picture[256];
    wchar_t whole[256];
    // With the full date mask the locale's own picture must come back unchanged. The returned
    // length includes the terminator, hence the added 1.
    ASSERT_GT(GetLocaleInfoW(englishUs, LOCALE_SLONGDATE, whole, 256), 0);
    EXPECT_EQ(GetLocaleDateTimePicture(picture, englishUs, true, true, 0x7FF),
              static_cast<int>(wcslen(whole)) + 1);
    EXPECT_STREQ(picture, whole);

    ASSERT_GT(GetLocaleInfoW(englishUs, LOCALE_SSHORTTIME, whole, 256), 0);
    ASSERT_GT(GetLocaleDateTimePicture(picture, englishUs, false, false, 0x27E000), 0);
    EXPECT_STREQ(picture, L"h:mm tt") << "short time picture " << std::wstring(whole).size();
    ASSERT_GT(GetLocaleDateTimePicture(picture, german, false, true, 0x27E000), 0);
    EXPECT_STREQ(picture, L"HH:mm");
}

TEST(HelpersDates, FormatLocalDateTime)
{
    const LCID englishUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    // 2024-01-05 17:45:02 in local time.
    SYSTEMTIME local = {2024, 1, 5, 5, 17, 45, 2, 0};
    // FormatLocalDateTime takes UTC and shows local time, so the expected local moment is first
    // converted to UTC through the system's own time zone.
    FILETIME localFile, utcFile;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localFile));
    ASSERT_TRUE(LocalFileTimeToFileTime(&localFile, &utcFile));
    ULARGE_INTEGER value;
    value.LowPart = utcFile.dwLowDateTime;
    value.HighPart = utcFile.dwHighDateTime;
    // File times count units of 100 nanoseconds since 1601. Dividing by 10000 gives milliseconds,
    // and the constant is the number of milliseconds from 1601 to 1970.
    int64_t ms = static_cast<int64_t>(value.QuadPart / 10000) - 11644473600000LL;
    wchar_t text[128];
    EXPECT_GT(FormatLocalDateTime(text, ms, englishUs, L"yyyy-MM-dd", L"HH:mm:ss"), 0);
    EXPECT_STREQ(text, L"2024-01-05 17:45:02");
    // The space between date and time is written even when the time picture is empty.
    EXPECT_GT(FormatLocalDateTime(text, ms, englishUs, L"d MMM", L""), 0);
    EXPECT_STREQ(text, L"5 Jan ");
    // The quoted text yields 126 characters, which would fit alone. With the space, two hour
    // digits and the terminator it needs 130, more than the 128 available, and the call returns 0.
    std::wstring tooLong = L"'" + std::wstring(126, L'x') + L"'";
    EXPECT_EQ(FormatLocalDateTime(text, ms, englishUs, tooLong.c_str(), L"HH"), 0);
}

// A copy of this test program that only sleeps, killed by its path.
TEST(HelpersProcess, SleepWhenAskedByKillTest)
{
    // The variable is set only for the children of the kill test, so a normal run skips this
    // instead of sleeping for a minute.
    if (!std::getenv("HELPERS_TEST_SLEEP"))
        GTEST_SKIP() << "only runs as the child of KillsProcessesOfThatImageOnly";
    ::Sleep(60000);
}

TEST_F(HelpersFiles, KillsProcessesOfThatImageOnly)
{
    // The copy has a path of its own, so killing by that path cannot hit the running test program.
    std::wstring victim = P(L"victim.exe");
    ASSERT_TRUE(::CopyFileW(GetModuleFilePath().c_str(), victim.c_str(), FALSE));
    ::SetEnvironmentVariableW(L"HELPERS_TEST_SLEEP", L"1");
    // Kept in a writable string because CreateProcessW may modify the command line. The filter
    // limits the child to the sleeping test.
    std::wstring commandLine =
        L"\"" + victim + L"\" --gtest_filter=HelpersProcess.SleepWhenAskedByKillTest";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi[2] = {};
    for (PROCESS_INFORMATION& p : pi)
        ASSERT_TRUE(::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE,
                                     CREATE_NO_WINDOW, nullptr, nullptr, &si, &p));
    ::SetEnvironmentVariableW(L"HELPERS_TEST_SLEEP", nullptr);
    ::Sleep(500);
    // The child must still be running here. If it had ended by itself, the kill check below would
    // prove nothing.
    EXPECT_EQ(::WaitForSingleObject(pi[0].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Process paths must match without regard to case.
    std::wstring mixedCase = victim;
    ChangeCase(mixedCase, 1);
    EXPECT_TRUE(KillProcessesByPath(mixedCase));
    for (PROCESS_INFORMATION& p : pi) {
        // Five seconds is far less than the child's 60-second sleep, so a process that ends in
        // time was killed and did not just finish.
        EXPECT_EQ(::WaitForSingleObject(p.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
        ::CloseHandle(p.hThread);
        ::CloseHandle(p.hProcess);
    }
    // Nothing matches: true, and we are still alive.
    EXPECT_TRUE(KillProcessesByPath(P(L"nothing.exe")));
    ::Sleep(200);
    // Comes last because Windows does not delete a program file while a process runs from it.
    DeleteFileForce(victim);
}

} // namespace

TEST(HelpersRandom, SystemGeneratorFillsEveryByte)
{
    // 32 draws of 16 bytes: all different, and every byte position takes more than one value
    // (a generator that left a byte untouched or repeated itself would show).
    std::vector<std::vector<uint8_t>> draws;
    for (int i = 0; i < 32; ++i) {
        std::vector<uint8_t> bytes(16, 0);
        ASSERT_TRUE(SystemRandomBytes(bytes.data(), bytes.size()));
        for (const auto& earlier : draws)
            EXPECT_NE(bytes, earlier);
        draws.push_back(bytes);
    }
    for (size_t position = 0; position < 16; ++position) {
        bool varies = false;
        // Each position is compared with the first draw. A random byte repeats through all 32
        // draws with odds of 1 in 256 to the power 31, so chance does not fail this check.
        for (const auto& draw : draws)
            varies |= draw[position] != draws[0][position];
        EXPECT_TRUE(varies) << position;
    }
    // A null buffer with a nonzero size is refused by the return value.
    EXPECT_FALSE(SystemRandomBytes(nullptr, 16));
}
