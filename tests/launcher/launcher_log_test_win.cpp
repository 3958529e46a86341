/*
 * Opens and archives launcher logs in a real folder under the temporary directory. The fixture
 * makes an empty folder before each test and deletes it afterwards, and its fixed clock makes the
 * file names predictable. The tests place files by hand, call the log functions and then look at
 * which names exist.
 */
#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "launcher/launcher_log_win.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// CREATE_ALWAYS empties a file that is already there. The handle allows no sharing, so it is
// closed before the return; an open one would keep ArchiveOldLogs from moving the file.
bool Touch(const std::wstring& path, const char* text = "old")
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    ::WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    ::CloseHandle(file);
    return true;
}

// True for folders as well as files.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class CommandLineLogFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = GetTempDirectory() + L"launcher_log_" + std::to_wstring(::GetCurrentProcessId()) +
                 L"\\";
        // An interrupted run may have left a folder with the same process id, and CreateDirectoryW
        // fails when the name exists.
        RemoveDirectoryTree(folder);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        program = folder + L"Launcher.exe";
    }
    void TearDown() override { RemoveDirectoryTree(folder); }

    std::wstring folder, program;
    // Written as 20240105_174502 in the log names.
    const LogClock clock = {2024, 1, 5, 17, 45, 2};
};

TEST_F(CommandLineLogFolder, FirstLogAndSecondInSameSecond)
{
    CLogImplW first;
    ASSERT_TRUE(OpenLauncherLog(first, program, clock));
    EXPECT_TRUE(first.Write(L"first", true));
    EXPECT_TRUE(Exists(folder + L"20240105_174502.Launcher.exe.log"));

    // The first log is still open and holds the plain name, so the second gets _1 after the time.
    CLogImplW second;
    ASSERT_TRUE(OpenLauncherLog(second, program, clock));
    EXPECT_TRUE(Exists(folder + L"20240105_174502_1.Launcher.exe.log"));
    first.Close();
    second.Close();
}

TEST_F(CommandLineLogFolder, ArchiveMovesLogsIntoNewestDatedFolder)
{
    ASSERT_TRUE(Touch(folder + L"20240101_100000.Launcher.exe.log"));
    ASSERT_TRUE(Touch(folder + L"other.log"));
    ASSERT_TRUE(Touch(folder + L"keep.txt"));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"logs").c_str(), nullptr));
    // The part after the date, v1 or v2, becomes the prefix of the moved files: other.log turns
    // into v2.other.log.
    std::wstring older = folder + L"logs\\20231231_235959.v1";
    std::wstring newer = folder + L"logs\\20240102_080000.v2";
    ASSERT_TRUE(::CreateDirectoryW(older.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(newer.c_str(), nullptr));
    // By plain text order this name comes after the dated ones, so taking the last name without
    // checking its form would pick the wrong folder.
    ASSERT_TRUE(::CreateDirectoryW((folder + L"logs\\notadate").c_str(), nullptr));
    // A name taken already in the target: the "(1)" form is used.
    ASSERT_TRUE(Touch(newer + L"\\v2.other.log"));

    EXPECT_TRUE(ArchiveOldLogs(folder));
    EXPECT_FALSE(Exists(folder + L"20240101_100000.Launcher.exe.log"));
    EXPECT_FALSE(Exists(folder + L"other.log"));
    EXPECT_TRUE(Exists(folder + L"keep.txt"));
    EXPECT_TRUE(Exists(newer + L"\\v2.20240101_100000.Launcher.exe.log"));
    EXPECT_TRUE(Exists(newer + L"\\v2.other(1).log"));
    EXPECT_TRUE(IsFolderEmpty(older));

    // Naming after archiving: the old logs are gone, so the plain name is free again.
    CLogImplW log;
    ASSERT_TRUE(OpenLauncherLog(log, program, clock));
    EXPECT_TRUE(Exists(folder + L"20240105_174502.Launcher.exe.log"));
    log.Close();
}

TEST_F(CommandLineLogFolder, NoDatedFolderMovesNothing)
{
    ASSERT_TRUE(Touch(folder + L"old.log"));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"logs").c_str(), nullptr));
    // Having no dated folder counts as success, and the log stays where it is.
    EXPECT_TRUE(ArchiveOldLogs(folder));
    EXPECT_TRUE(Exists(folder + L"old.log"));
}

} // namespace
