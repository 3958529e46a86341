/*
 * Creates real shortcuts in the all-users folders and checks where they land, what they store and
 * who may replace or delete them. The fixture makes a temporary installation with two empty
 * programs, and puts the process id into its names so that runs side by side do not meet. A
 * typical test asks GetShortcutPath for the expected file, lets CreateShortcut write it, reads it
 * back with LoadShortcut and removes it with DeleteShortcut. The installation folder passed along
 * decides whether a shortcut counts as one's own. The last test works without the fixture and
 * leaves its shortcut in place.
 */
#include "foundation/path_rules.h"
#include "foundation/file_system_win.h"
#include "foundation/shortcuts_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Tests use the all-users folders: under Wine the user's desktop may be the host's home.
class Shortcut : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitialize(nullptr);
        std::wstring pid = std::to_wstring(::GetCurrentProcessId());
        // The name is appended directly, so the temporary directory has to end in a separator.
        base = GetTempDirectory() + L"shortcut_" + pid;
        installFolder = base + L"\\Game";
        ASSERT_TRUE(CreateDirectoryPath(installFolder));
        target = installFolder + L"\\Game.exe";
        other = installFolder + L"\\Other.exe";
        // Empty files are enough, because the shortcuts only point at them and nothing starts
        // them.
        for (const std::wstring& path : {target, other}) {
            HANDLE file =
                ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            ::CloseHandle(file);
        }
        subFolder = L"ShortcutTest " + pid;
        name = L"ShortcutTest Game " + pid;
    }
    void TearDown() override
    {
        // Results are ignored: a test may have deleted its shortcuts already, and deleting a
        // missing one is no error.
        DeleteShortcut(target, name, CSIDL_COMMON_PROGRAMS, subFolder, installFolder);
        DeleteShortcut(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", installFolder);
        DeleteShortcut(other, name + L" other", CSIDL_COMMON_DESKTOPDIRECTORY, L"", installFolder);
        std::wstring programs;
        if (GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS, programs))
            RemoveDirectoryTree(programs + L"\\" + subFolder);
        RemoveDirectoryTree(base);
        ::CoUninitialize();
    }
    // Target, arguments and working folder stored in a shortcut file.
    bool LoadShortcut(const std::wstring& path, std::wstring& storedTarget, std::wstring& arguments,
                      std::wstring& workingFolder)
    {
        // Loads the file into a new link object, so the tests see what reached the disk. A true
        // result means only that the file loaded; a getter that fails leaves its output as it was,
        // so a reused string keeps its earlier value.
        IShellLinkW* link = CreateShellLink();
        if (!link)
            return false;
        IPersistFile* file = nullptr;
        bool ok =
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(path.c_str(), STGM_READ));
        // One buffer serves all three getters, so each text is copied out before the next call
        // overwrites it.
        wchar_t text[MAX_PATH] = {};
        if (ok && SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0)))
            storedTarget = text;
        if (ok && SUCCEEDED(link->GetArguments(text, MAX_PATH)))
            arguments = text;
        if (ok && SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
            workingFolder = text;
        // Tested by pointer and not by ok: if Load fails, the interface has still been obtained
        // and holds its own reference.
        if (file)
            file->Release();
        link->Release();
        return ok;
    }

    // installFolder lies one level below base, which leaves room beside it for a folder that plays
    // another program's.
    std::wstring base, installFolder, target, other, subFolder, name;
};

TEST_F(Shortcut, CreateInNewSubFolderWithFolderIconThenDelete)
{
    std::wstring path = GetShortcutPath(target, name, CSIDL_COMMON_PROGRAMS, subFolder);
    ASSERT_FALSE(path.empty());
    // The subfolder must not exist yet, or the test would not show that CreateShortcut makes it.
    std::wstring folder = GetDirectoryPart(path);
    EXPECT_FALSE(IsDirectory(folder));

    ASSERT_TRUE(CreateShortcut(target, L"-server 1", name, CSIDL_COMMON_PROGRAMS, subFolder, 0,
                               true, installFolder));
    EXPECT_TRUE(FileExists(path));
    std::wstring storedTarget, arguments, workingFolder;
    ASSERT_TRUE(LoadShortcut(path, storedTarget, arguments, workingFolder));
    // Paths are compared without regard to case, as Windows file names are.
    EXPECT_EQ(::lstrcmpiW(storedTarget.c_str(), target.c_str()), 0)
        << std::string(storedTarget.begin(), storedTarget.end());
    EXPECT_EQ(arguments, L"-server 1");
    EXPECT_EQ(::lstrcmpiW(workingFolder.c_str(), GetDirectoryPart(target).c_str()), 0);

    std::wstring ini = folder + L"\\Desktop.ini";
    // Remembered now, because the deletion below takes the file away with its folder and the final
    // skip still needs the answer.
    bool folderIconWritten = FileExists(ini);
    if (folderIconWritten) {
        wchar_t iconFile[MAX_PATH] = {};
        ::GetPrivateProfileStringW(L".ShellClassInfo", L"IconFile", L"", iconFile, MAX_PATH,
                                   ini.c_str());
        std::wstring ini_text;
        wchar_t section[2048] = {};
        ::GetPrivateProfileSectionW(L".ShellClassInfo", section, 2048, ini.c_str());
        // The section arrives as zero-terminated strings closed by an empty one, so "IconFile=a"
        // and "IconIndex=0" become "IconFile=a|IconIndex=0|". The result is used only in the
        // failure message.
        for (wchar_t* p = section; *p; p += wcslen(p) + 1)
            ini_text += std::wstring(p) + L"|";
        // Older shells write IconFile, newer ones IconResource ("<file>,<index>").
        if (!iconFile[0])
            ::GetPrivateProfileStringW(L".ShellClassInfo", L"IconResource", L"", iconFile, MAX_PATH,
                                       ini.c_str());
        std::wstring icon = iconFile;
        // Cuts off an icon index: "C:\Game\Game.exe,0" becomes "C:\Game\Game.exe". Without a
        // comma, find returns npos and the whole text stays.
        icon = icon.substr(0, icon.find(L','));
        EXPECT_EQ(::lstrcmpiW(icon.c_str(), target.c_str()), 0)
            << std::string(ini_text.begin(), ini_text.end());
    }

    // Saving again replaces the file.
    EXPECT_TRUE(CreateShortcut(target, L"-server 2", name, CSIDL_COMMON_PROGRAMS, subFolder, 0,
                               false, installFolder));
    ASSERT_TRUE(LoadShortcut(path, storedTarget, arguments, workingFolder));
    EXPECT_EQ(arguments, L"-server 2");

    EXPECT_TRUE(DeleteShortcut(target, name, CSIDL_COMMON_PROGRAMS, subFolder, installFolder));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(IsDirectory(folder)); // only Desktop.ini (or nothing) was left
    // Comes last so that everything else has been checked; the skip only reports that the icon
    // part was not.
    if (!folderIconWritten)
        GTEST_SKIP() << "this shell wrote no Desktop.ini for the folder icon";
}

TEST_F(Shortcut, DeleteWithoutSubFolderTouchesNoFolder)
{
    ASSERT_TRUE(CreateShortcut(target, L"", name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", 0, false,
                               installFolder));
    std::wstring path = GetShortcutPath(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"");
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(DeleteShortcut(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", installFolder));
    EXPECT_FALSE(FileExists(path));
    // Without a subfolder the shortcut's parent is the shared desktop itself, so the folder
    // removal seen in the test above must not happen here.
    EXPECT_TRUE(IsDirectory(GetDirectoryPart(path)));
    // Deleting a missing shortcut is no error.
    EXPECT_TRUE(DeleteShortcut(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", installFolder));
}

// A shortcut of the same name that points elsewhere is another program's: it is neither
// replaced nor deleted. The installation's own shortcut is.
TEST_F(Shortcut, AnotherProgramsShortcutIsNeitherReplacedNorDeleted)
{
    std::wstring elsewhere = base + L"\\Elsewhere";
    ASSERT_TRUE(CreateDirectoryPath(elsewhere));
    // Uses the same shortcut name but passes its own folder as the installation, so both programs
    // compete for one file. Tool.exe itself is not created.
    ASSERT_TRUE(CreateShortcut(elsewhere + L"\\Tool.exe", L"-theirs", name,
                               CSIDL_COMMON_DESKTOPDIRECTORY, L"", 0, false, elsewhere));
    // Asked with this installation's target, yet it finds the other program's file: the name and
    // the folder choose the file, not the target.
    std::wstring path = GetShortcutPath(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"");
    EXPECT_EQ(FindShortcutOwner(path, installFolder), ShortcutOwner::Other);
    EXPECT_FALSE(CreateShortcut(target, L"-ours", name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", 0,
                                false, installFolder));
    EXPECT_FALSE(DeleteShortcut(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", installFolder));
    std::wstring storedTarget, arguments, workingFolder;
    // Both refused calls must have left the file alone, which the stored arguments show.
    ASSERT_TRUE(LoadShortcut(path, storedTarget, arguments, workingFolder));
    EXPECT_EQ(arguments, L"-theirs");
    // Folders are compared where they resolve to.
    EXPECT_EQ(FindShortcutOwner(path, installFolder + L"\\..\\Elsewhere"),
              ShortcutOwner::Installation);
    // Same target and name as in the refused call; only the installation folder differs, and that
    // alone makes the deletion allowed.
    EXPECT_TRUE(DeleteShortcut(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", elsewhere));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(Shortcut, NamesMustBeSinglePathComponents)
{
    std::wstring programs;
    ASSERT_TRUE(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS, programs));
    // Each of these would lead to another folder or name no file: the first climbs out of
    // Programs, "a/b" uses the other separator, "C:x" is relative to a drive, and the empty one
    // leaves no file name.
    for (const wchar_t* bad : {L"..\\Startup\\Evil", L"a/b", L"..", L"C:x", L""}) {
        EXPECT_FALSE(
            CreateShortcut(target, L"", bad, CSIDL_COMMON_PROGRAMS, L"", 0, false, installFolder));
        // No path is given for a refused name, so an empty result has to be handled before it is
        // used as a file.
        EXPECT_TRUE(GetShortcutPath(target, bad, CSIDL_COMMON_PROGRAMS, L"").empty());
        EXPECT_FALSE(DeleteShortcut(target, bad, CSIDL_COMMON_PROGRAMS, L"", installFolder));
    }
    // The subfolder may not climb out either.
    EXPECT_FALSE(CreateShortcut(target, L"", name, CSIDL_COMMON_PROGRAMS, L"..\\..", 0, false,
                                installFolder));
    EXPECT_FALSE(
        CreateShortcut(L"", L"", name, CSIDL_COMMON_PROGRAMS, L"", 0, false, installFolder));
    // This is where the first bad name would have ended up, had it simply been appended to the
    // Programs folder.
    EXPECT_FALSE(FileExists(programs + L"\\..\\Startup\\Evil.lnk"));
    EXPECT_TRUE(GetShortcutPath(target, L"", CSIDL_COMMON_PROGRAMS, L"").empty());
}

TEST_F(Shortcut, SpecialFolderWithoutFileSystemPath)
{
    std::wstring path;
    // The folder of drives exists only in the shell and has no directory on disk, so the call must
    // fail.
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_DRIVES, path));
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY, path));
    EXPECT_FALSE(path.empty());
}

TEST_F(Shortcut, DeleteShortcutsToTargetMatchesNormalisedTargetOnly)
{
    std::wstring upper = target;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(::towupper(c));
    // Stored in capitals, yet it has to be found by the mixed-case target below.
    ASSERT_TRUE(CreateShortcut(upper, L"", name, CSIDL_COMMON_DESKTOPDIRECTORY, L"", 0, false,
                               installFolder));
    // Points to another program in the same folder and must survive, which shows that the whole
    // path is matched and not just its folder.
    ASSERT_TRUE(CreateShortcut(other, L"", name + L" other", CSIDL_COMMON_DESKTOPDIRECTORY, L"", 0,
                               false, installFolder));
    // Asks for a folder icon as well, so the subfolder may hold a Desktop.ini and must still go
    // once its shortcut is deleted.
    ASSERT_TRUE(CreateShortcut(target, L"", name, CSIDL_COMMON_PROGRAMS, subFolder, 0, true,
                               installFolder));
    std::wstring programsLink = GetShortcutPath(target, name, CSIDL_COMMON_PROGRAMS, subFolder);

    // Builds the target in a rough form, in quotes and with forward slashes, such as
    // "C:/Game/Game.exe". NormalizeFolderPath has to bring it back to a plain path before the
    // search.
    std::wstring given = L"\"" + target + L"\"";
    for (wchar_t& c : given)
        if (c == L'\\')
            c = L'/';
    NormalizeFolderPath(given);
    // One call covers both places: the shared desktop and the named subfolder of Programs.
    EXPECT_TRUE(DeleteShortcutsToTarget(given, subFolder));
    EXPECT_FALSE(FileExists(GetShortcutPath(target, name, CSIDL_COMMON_DESKTOPDIRECTORY, L"")));
    EXPECT_TRUE(
        FileExists(GetShortcutPath(other, name + L" other", CSIDL_COMMON_DESKTOPDIRECTORY, L"")));
    EXPECT_FALSE(FileExists(programsLink));
    EXPECT_FALSE(IsDirectory(GetDirectoryPart(programsLink)));
}

// Leaves one shortcut for shortcut_lnkinfo_test.sh to read with lnkinfo.
TEST(ShortcutForLnkinfo, CreateWhenAsked)
{
    const char* name = std::getenv("SHORTCUT_LNKINFO_NAME");
    if (!name)
        GTEST_SKIP() << "only runs from shortcut_lnkinfo_test.sh";
    // Widens byte by byte, which is right only for a name in plain ASCII.
    std::wstring wideName(name, name + strlen(name));
    std::wstring target = L"C:\\LnkinfoGame\\bin\\Game.exe";
    // The target is just a path here; the test creates neither the program nor its folder.
    ASSERT_TRUE(CreateShortcut(target, L"-server http://127.0.0.1/", wideName,
                               CSIDL_COMMON_DESKTOPDIRECTORY, L"", 3, false, L"C:\\LnkinfoGame"));
}

} // namespace
