/*
 * Exercises the update actions against real files in a scratch install folder: RENAME, SETSTR and
 * SETLONGNAME elements go in as XML, and the tests check both the resulting files and the ids
 * saved in changes.dat. The fixture's applier replaces just the process start, so sed edits happen
 * for real while a folder rename stops at a recorded command line. That line is split again by
 * Windows' own parser to prove that quoting keeps each argument whole. The list in changes.dat
 * ties the actions together: four version numbers come first, then the ids of handled actions,
 * which later passes skip. The last tests call the command line builder, the resource extraction
 * and StartSetLongName directly, without the fixture.
 */
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "update/actions/actions_applier_win.h"
#include "update/actions/changes_data.h"
#include "update/actions/command_line.h"
#include "update/actions/confined_path_win.h"
#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"

#include "tests/update/write_cut_test_util.h"
#include "unpacker_test_support_win.h"

namespace {

// Turns the launch made by ApplySetLongName into recorded strings. Returning true lets the applier
// continue as if the process had started. The SETSTR tests use this class too and still expect
// edited files, so sed must not be routed through this override.
class CRecordingApplier : public CActionsApplier {
public:
    std::wstring startedProgram, startedLine, startedFolder;
    int starts = 0;

protected:
    bool StartProcess(const std::wstring& program, const std::wstring& line,
                      const std::wstring& folder) override
    {
        startedProgram = program;
        startedLine = line;
        startedFolder = folder;
        ++starts;
        return true;
    }
};

// Splits by the rules a Windows program would apply to the same line. An empty line does not give
// an empty result: CommandLineToArgvW then returns the path of the running executable, so callers
// check for the full count of nine before they index.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line)
{
    // Stays 0 if the call fails, so the loop does not touch a null array.
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i)
        out.push_back(argv[i]);
    // The pointers and the texts share one block, so it is freed once, after the strings have been
    // copied out.
    LocalFree(argv);
    return out;
}

class ActionsApplierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old name sits in the middle of the folder name, so a rename has to replace a part of
        // it: "My Old Game Beta" becomes "My New Game Beta".
        m_root = m_scratch.Sub(L"My Old Game Beta");
        CreateDirectoryW(m_root.c_str(), nullptr);
        m_applier.SetInstallFolder(m_root);
        m_applier.SetClientProgram(L"client.exe");
    }
    // Also runs after tests that have already deleted their sed, so DeleteExtractedSed has to
    // accept a second call.
    void TearDown() override { m_applier.DeleteExtractedSed(); }
    // Returns the UPDATE element, not ACTIONS. The pointer belongs to m_doc and the next Parse
    // call invalidates it, so a root that is applied twice must be used up before anything else is
    // parsed.
    const tinyxml2::XMLElement* Parse(const std::string& actions)
    {
        m_doc.Parse(("<UPDATE><ACTIONS>" + actions + "</ACTIONS></UPDATE>").c_str());
        return m_doc.RootElement();
    }
    // Decodes the file rather than asking the applier, so a change that was kept in memory but not
    // saved makes the test fail.
    std::vector<uint32_t> ChangesOnDisk()
    {
        std::string bytes;
        ReadBytes(m_root + L"\\changes.dat", bytes);
        return DecodeChanges(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    // Declared first and therefore destroyed last, after the applier and the document that work
    // with files or data from the test.
    CScratchFolder m_scratch;
    std::wstring m_root;
    CRecordingApplier m_applier;
    tinyxml2::XMLDocument m_doc;
};

TEST_F(ActionsApplierTest, FreshInstallationAppliesEverythingAndRecordsVersionAndIds)
{
    // No changes.dat exists yet: loading must yield four zeros as the version and create the file
    // at once.
    m_applier.LoadChanges();
    EXPECT_EQ(m_applier.Changes(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_TRUE(Exists(m_root + L"\\changes.dat"));
    ASSERT_TRUE(WriteBytes(m_root + L"\\old.dll", "x"));
    // The test executable itself serves as client.exe because RecordClientVersion needs a file
    // with version information. The expected bytes below require that its version is 1.2.3.4.
    ASSERT_TRUE(CopyFileW(GetModuleFilePath().c_str(), (m_root + L"\\client.exe").c_str(), FALSE));
    const auto* root = Parse("<RENAME id='7' name='old.dll' verStart='9.0'/>");
    EXPECT_TRUE(m_applier.ApplyRename(root));
    m_applier.RecordClientVersion();
    EXPECT_FALSE(Exists(m_root + L"\\old.dll"));
    std::string bytes;
    ASSERT_TRUE(ReadBytes(m_root + L"\\changes.dat", bytes));
    // Five little-endian 32-bit numbers: version 1, 2, 3, 4 and then id 7. The length 20 must be
    // given, since the text would otherwise end at the first zero byte.
    const std::string golden("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0\x07\0\0\0", 20);
    EXPECT_EQ(bytes, golden);
    // a second pass skips the recorded id, and the version range now counts
    ASSERT_TRUE(WriteBytes(m_root + L"\\old.dll", "x"));
    EXPECT_TRUE(m_applier.ApplyRename(root));
    EXPECT_TRUE(Exists(m_root + L"\\old.dll"));
    EXPECT_TRUE(m_applier.ApplyRename(Parse("<RENAME id='8' name='old.dll' verStart='9.0'/>")));
    EXPECT_TRUE(Exists(m_root + L"\\old.dll"));
    EXPECT_TRUE(m_applier.ApplyRename(
        Parse("<RENAME id='8' name='old.dll' verStart='1.2' verEnd='1.2.3.4'/>")));
    EXPECT_FALSE(Exists(m_root + L"\\old.dll"));
}

// Every save writes the whole list again: no step leaves the file shorter than it found it or
// drops a recorded id, also when the file holds more than the four version numbers.
TEST_F(ActionsApplierTest, ChangesFileNeverShrinks)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> start;
        uint32_t recorded; // an id the file already holds
    } cases[] = {
        {"two numbers, read as two and two zeros", {5, 6}, 0},
        {"a version and seven ids", {1, 2, 3, 4, 21, 7, 300, 9, 12, 65536, 13}, 9},
    };
    ASSERT_TRUE(CopyFileW(GetModuleFilePath().c_str(), (m_root + L"\\client.exe").c_str(), FALSE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> start = EncodeChanges(c.start);
        ASSERT_TRUE(WriteBytes(m_root + L"\\changes.dat", std::string(start.begin(), start.end())));
        // Both cases share one applier, so loading has to replace the list in memory, not append
        // to it.
        m_applier.LoadChanges();
        std::vector<uint32_t> expected = c.start;
        // Pads {5, 6} to {5, 6, 0, 0}. Taking the larger size keeps the second case at its eleven
        // numbers; a plain resize to 4 would cut off its ids.
        expected.resize(std::max<size_t>(expected.size(), 4));
        EXPECT_EQ(m_applier.Changes(), expected);
        // The order matters: first two calls that add nothing new (id 0 and an id already
        // present), then the version rewrite, then a new id. In the first case both early calls
        // pass 0, as that file holds no ids.
        const std::vector<std::function<void()>> steps = {
            [&] { m_applier.AddChange(0); },
            [&] { m_applier.AddChange(c.recorded); },
            [&] { m_applier.RecordClientVersion(); },
            [&] { m_applier.AddChange(11); },
        };
        // Starts from the bytes written before LoadChanges, so a loss during loading would show up
        // in the first step as well.
        std::string before(start.begin(), start.end());
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            steps[i]();
            std::string after;
            ASSERT_TRUE(ReadBytes(m_root + L"\\changes.dat", after));
            EXPECT_GE(after.size(), before.size());
            // The recorded ids (from the fifth number on) are kept, in their order.
            if (before.size() > 16 && after.size() >= before.size()) {
                // Four version numbers of four bytes each make the offset 16. They are left out
                // because RecordClientVersion may change them. In the second case the file starts
                // with 44 bytes, so 28 bytes of ids are compared.
                EXPECT_EQ(after.compare(16, before.size() - 16, before, 16), 0);
            }
            before = after;
        }
        expected.push_back(11);
        const std::vector<uint32_t> last = ChangesOnDisk();
        // Only the ids are compared, because the version numbers on disk are now those of
        // client.exe and no longer those in the start list.
        EXPECT_EQ(std::vector<uint32_t>(last.begin() + 4, last.end()),
                  std::vector<uint32_t>(expected.begin() + 4, expected.end()));
    }
}

// A crash or a full disk at any byte of the save leaves the recorded ids as they were or with
// the new one: a torn list would make applied actions run again.
TEST_F(ActionsApplierTest, ChangesFileHoldsTheOldOrTheNewListWhereverTheSaveStops)
{
    const std::u16string path = Utf16(m_root + L"\\changes.dat");
    const std::string oldBytes("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0\x07\0\0\0", 20);
    const auto results = BytesAfterEachWriteCut(
        path, oldBytes, [&] { m_applier.LoadChanges(); }, [&] { m_applier.AddChange(9); }, [] {});
    ExpectOldOrNew(results, oldBytes);
    // The last result must be the complete new list. Without this check a save that fails at each
    // cut would pass too, since the old bytes are also accepted.
    EXPECT_EQ(results.back(), oldBytes + std::string("\x09\0\0\0", 4));
}

TEST_F(ActionsApplierTest, RenameMovesDeletesAndRemovesFoldersInsideTheInstallFolder)
{
    std::wstring sub = m_root + L"\\bin\\sub";
    ASSERT_TRUE(CreateDirectoryPath(sub));
    ASSERT_TRUE(WriteBytes(m_root + L"\\bin\\old.dll", "1"));
    ASSERT_TRUE(WriteBytes(m_root + L"\\bin\\gone.dll", "2"));
    ASSERT_TRUE(WriteBytes(m_root + L"\\bin\\sub\\f.txt", "3"));
    ASSERT_TRUE(WriteBytes(m_root + L"\\Case.txt", "4"));
    std::wstring data = m_root + L"\\data";
    ASSERT_TRUE(CreateDirectoryPath(data));
    ASSERT_TRUE(WriteBytes(m_root + L"\\target.txt", "keep"));
    // Lies beside the install folder, exactly where the name ..\outside.txt of action 5 leads.
    ASSERT_TRUE(WriteBytes(m_scratch.Sub(L"outside.txt"), "outside"));
    // Action 1 needs a target folder that does not exist yet, and action 3 changes nothing but the
    // case of a name. A trailing backslash marks a folder: with toname it stays in place (4),
    // without it the folder is removed along with its contents (9). Actions 5 and 6 lead out of
    // the install folder, one by its source and one by its target.
    const auto* root = Parse("<RENAME id='1' name='bin\\old.dll' toname='lib\\new\\new.dll'/>"
                             "<RENAME id='2' name='bin\\gone.dll'/>"
                             "<RENAME id='3' name='Case.txt' toname='case.TXT'/>"
                             "<RENAME id='4' name='data\\' toname='data2\\'/>"
                             "<RENAME id='5' name='..\\outside.txt'/>"
                             "<RENAME id='6' name='target.txt' toname='..\\stolen.txt'/>"
                             "<RENAME id='9' name='bin\\sub\\'/>");
    EXPECT_TRUE(m_applier.ApplyRename(root));
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\lib\\new\\new.dll", text));
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(Exists(m_root + L"\\bin\\old.dll"));
    EXPECT_FALSE(Exists(m_root + L"\\bin\\gone.dll"));
    // Windows file names ignore case by default, so this shows that the file survived and not
    // which spelling it now has. Deleting an existing target before the move would have lost it.
    EXPECT_TRUE(Exists(m_root + L"\\Case.txt"));
    EXPECT_TRUE(Exists(m_root + L"\\data")); // a folder is not moved
    EXPECT_FALSE(Exists(m_root + L"\\bin\\sub"));
    EXPECT_TRUE(Exists(m_scratch.Sub(L"outside.txt")));
    EXPECT_TRUE(Exists(m_root + L"\\target.txt"));
    EXPECT_FALSE(Exists(m_scratch.Sub(L"stolen.txt")));
    // Refused actions 5 and 6 are recorded like the others, so they are not tried again on the
    // next update. The four zeros are the version, which this test does not record.
    EXPECT_EQ(ChangesOnDisk(), (std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 9}));
    EXPECT_FALSE(m_applier.ApplyRename(nullptr));
}

TEST_F(ActionsApplierTest, SetStrRunsThePackedSedInTheInstallFolder)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.ini", "[net]\r\nserver=old.example\r\nport=1\r\n"));
    // The first command mixes a quoted and an unquoted expression, so the arguments must be split
    // with quotes respected. The second has id 0, which means that it runs but leaves no entry in
    // the list.
    const auto* root = Parse(
        "<SETSTR id='4' cmd='-i -e \"s/old\\.example/new.example/\" -e s/port=1/port=2/ game.ini'/>"
        "<SETSTR id='0' cmd='-i s/net/NET/ game.ini'/>");
    ASSERT_TRUE(m_applier.ApplySetStr(root));
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\game.ini", text));
    // The CRLF line ends must survive the edit.
    EXPECT_EQ(text, "[NET]\r\nserver=new.example\r\nport=2\r\n");
    EXPECT_EQ(ChangesOnDisk(), (std::vector<uint32_t>{0, 0, 0, 0, 4}));
    // Taken before the deletion, because SedPath is empty afterwards and there would be no path
    // left to check.
    const std::wstring sed = m_applier.SedPath();
    EXPECT_TRUE(Exists(sed));
    m_applier.DeleteExtractedSed();
    EXPECT_FALSE(Exists(sed));
    EXPECT_FALSE(Exists(GetDirectoryPart(sed))); // its private folder goes with it
    EXPECT_TRUE(m_applier.SedPath().empty());
}

TEST_F(ActionsApplierTest, SedRunsFromAFolderMadeForTheRunNotFromAPlantedOne)
{
    // Something planted at the shared temporary name must neither run nor be overwritten.
    const std::wstring planted = GetTempDirectory() + L"sed.exe";
    // A file that was already there belongs to someone else: it is neither overwritten with the
    // test text nor deleted at the end.
    const bool plantedBefore = Exists(planted);
    if (!plantedBefore) {
        ASSERT_TRUE(WriteBytes(planted, "planted"));
    }
    ASSERT_TRUE(WriteBytes(m_root + L"\\a.txt", "a\n"));
    // A second applier on the same install folder, alive at the same time, shows that the two do
    // not share an extracted sed.
    CActionsApplier other;
    other.SetInstallFolder(m_root);
    ASSERT_TRUE(m_applier.RunSed("-i s/a/b/ a.txt"));
    // Works on the output of the first run: a becomes b, then b becomes c. The final c therefore
    // proves that both copies of sed ran.
    ASSERT_TRUE(other.RunSed("-i s/b/c/ a.txt"));
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\a.txt", text));
    EXPECT_EQ(text, "c\n");
    const std::wstring folder = GetDirectoryPart(m_applier.SedPath());
    // GetTempDirectory ends with a backslash and GetDirectoryPart does not, hence the one added
    // here. The equality places the private folder directly below the temporary directory.
    EXPECT_EQ(GetDirectoryPart(folder) + L"\\", GetTempDirectory());
    EXPECT_NE(folder, GetDirectoryPart(other.SedPath())); // one folder per applier
    EXPECT_NE(m_applier.SedPath(), planted);
    if (!plantedBefore) {
        ASSERT_TRUE(ReadBytes(planted, text));
        EXPECT_EQ(text, "planted");
        DeleteFileW(planted.c_str());
    }
    // Kept before the deletion clears the path. TearDown looks after m_applier alone, so this
    // applier has to be cleaned up here.
    const std::wstring otherFolder = GetDirectoryPart(other.SedPath());
    other.DeleteExtractedSed();
    EXPECT_FALSE(Exists(otherFolder));
}

TEST_F(ActionsApplierTest, FailingSedIsRecordedAndTheNextSetStrStillRuns)
{
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.ini", "a\n"));
    std::vector<std::wstring> lines;
    m_applier.SetLog([&lines](const std::wstring& line) { lines.push_back(line); });
    // The first edit is refused by sed.exe (it would write another file), the second names a
    // file that is not there; the third still runs.
    const auto* root = Parse("<SETSTR id='1' cmd='-i s/a/b/w stolen.txt game.ini'/>"
                             "<SETSTR id='2' cmd='-i s/a/b/ missing.ini'/>"
                             "<SETSTR id='3' cmd='-i s/a/c/ game.ini'/>");
    // Failed edits do not make the call fail: two of the three actions go wrong and the result is
    // still true.
    EXPECT_TRUE(m_applier.ApplySetStr(root));
    std::string text;
    ASSERT_TRUE(ReadBytes(m_root + L"\\game.ini", text));
    EXPECT_EQ(text, "c\n");
    EXPECT_FALSE(Exists(m_root + L"\\stolen.txt"));
    // Failed ids are saved as well, so a broken action is tried once and does not come back with
    // each update.
    EXPECT_EQ(ChangesOnDisk(), (std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 3}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0], L"SETSTR 1: sed.exe exit code 0");
    // rfind with position 0 tests for a prefix. The exact code is left open; it just has to differ
    // from 0.
    EXPECT_EQ(lines[0].rfind(L"SETSTR 1: sed.exe exit code ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(L"SETSTR 2: sed.exe exit code ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1], L"SETSTR 2: sed.exe exit code 0");
    EXPECT_EQ(lines[2], L"SETSTR 3: sed.exe exit code 0");
    // Recorded actions do not run again on the next pass.
    ASSERT_TRUE(WriteBytes(m_root + L"\\game.ini", "a\n"));
    EXPECT_TRUE(m_applier.ApplySetStr(root));
    ASSERT_TRUE(ReadBytes(m_root + L"\\game.ini", text));
    EXPECT_EQ(text, "a\n");
    EXPECT_FALSE(m_applier.RunSed("-i s/a/b/ ..\\outside.txt"));
}

TEST_F(ActionsApplierTest, SetLongNameStartsTheCopyWithArgumentsInOrder)
{
    const auto* root = Parse("<SETLONGNAME id='12' oldlongname='old game' newlongname='New Game' "
                             "oldshortname='oldgame' newshortname='newgame' oldiconname='old.ico' "
                             "oldregpath='SOFTWARE\\Old Game'/>");
    bool needExit = false;
    // The last argument says whether this is a guest installation. With false it is enough that
    // the folder name contains the old long name, in any case: "old game" matches "My Old Game
    // Beta".
    EXPECT_TRUE(m_applier.ApplySetLongName(root, needExit, false));
    // Tells the caller to end this process, as the started copy carries on with the rename.
    EXPECT_TRUE(needExit);
    const std::vector<std::wstring> argv = SplitCommandLine(m_applier.startedLine);
    ASSERT_EQ(argv.size(), 9u);
    EXPECT_EQ(argv[0], m_applier.startedProgram);
    EXPECT_EQ(argv[1], L"/setlongname");
    EXPECT_EQ(argv[2], m_root);
    // The new folder keeps the parent directory and the text around the replaced part, so "My "
    // and " Beta" remain.
    EXPECT_EQ(argv[3], m_scratch.Sub(L"My New Game Beta"));
    EXPECT_EQ(argv[4], L"oldgame");
    EXPECT_EQ(argv[5], L"old game");
    EXPECT_EQ(argv[6], L"SOFTWARE\\Old Game");
    EXPECT_EQ(argv[7], L"old.ico");
    EXPECT_EQ(argv[8], L"12");
    // Windows does not rename a folder that is the current directory of a running process, so the
    // copy must not start inside the install folder.
    EXPECT_EQ(m_applier.startedFolder, GetTempDirectory());
    EXPECT_TRUE(FileExists(m_applier.startedProgram));
    // The copy is really written to disk even though its start is just recorded, so the test has
    // to delete it.
    DeleteFileW(m_applier.startedProgram.c_str());
}

TEST_F(ActionsApplierTest, SetLongNameRefusesUnsafeOrInapplicableRenames)
{
    // Besides paths in the long or short name, the list covers quotes that would break up the
    // command line, a registry path with a leading backslash, an old name that the folder does not
    // contain, and a short name that stays the same.
    const char* cases[] = {
        // a new name that is a path would move the installation elsewhere
        "<SETLONGNAME oldlongname='Old Game' newlongname='..\\..\\Windows' oldshortname='a' "
        "newshortname='b'/>",
        "<SETLONGNAME oldlongname='Old Game' newlongname='x\" /evil \"' oldshortname='a' "
        "newshortname='b'/>",
        "<SETLONGNAME oldlongname='Old Game' newlongname='N' oldshortname='..\\a' "
        "newshortname='b'/>",
        "<SETLONGNAME oldlongname='Old Game' newlongname='N' oldshortname='a' newshortname='a' "
        "oldregpath='\\x'/>",
        "<SETLONGNAME oldlongname='Other' newlongname='N' oldshortname='a' newshortname='b'/>",
        "<SETLONGNAME oldlongname='Old Game' newlongname='N' oldshortname='a' newshortname='a'/>",
    };
    for (const char* c : cases) {
        bool needExit = false;
        m_applier.ApplySetLongName(Parse(c), needExit, false);
        EXPECT_FALSE(needExit) << c;
    }
    // needExit alone would not reveal a process that was started without reporting it.
    EXPECT_EQ(m_applier.starts, 0);
    // a guest installation is renamed only when its folder name is the old name itself
    bool needExit = false;
    // "My Old Game Beta" merely contains the old name. That suffices for a normal installation,
    // but not with the guest flag set.
    m_applier.ApplySetLongName(Parse("<SETLONGNAME oldlongname='old game' newlongname='New' "
                                     "oldshortname='a' newshortname='b'/>"),
                               needExit, true);
    EXPECT_FALSE(needExit);
    // an applied id is not run again
    m_applier.LoadChanges();
    m_applier.AddChange(30);
    // The names would be accepted for this folder, so the recorded id 30 is what stops the action.
    m_applier.ApplySetLongName(Parse("<SETLONGNAME id='30' oldlongname='old game' "
                                     "newlongname='New' oldshortname='a' newshortname='b'/>"),
                               needExit, false);
    EXPECT_FALSE(needExit);
    CActionsApplier shortFolder;
    // A drive root has no folder name and no parent to rename within. The old name C must not be
    // taken to match the drive letter.
    shortFolder.SetInstallFolder(L"C:\\");
    shortFolder.ApplySetLongName(
        Parse("<SETLONGNAME oldlongname='C' newlongname='D' oldshortname='a' newshortname='b'/>"),
        needExit, false);
    EXPECT_FALSE(needExit);
}

// Checks the quoting with values that break a simple "put quotes around it" approach. A backslash
// before the closing quote has to be doubled, otherwise it turns the quote into a literal
// character and the next argument is swallowed.
TEST(RenameCommandLineTest, CommandLineToArgvWGivesBackEveryValue)
{
    SetLongNameArguments a;
    a.folder = u"C:\\Program Files\\Old Game\\";
    // Ends in two backslashes, so four are needed before the closing quote for two to come back.
    a.newFolder = u"C:\\Program Files\\New Game\\\\";
    a.oldShortName = u"old game";
    // This backslash does not precede a quote and must come through without being doubled.
    a.oldLongName = u"Old \\Game";
    // An empty value still needs its own pair of quotes. If it were dropped, the later arguments
    // would move up and the count would be 8.
    a.oldRegPath = u"";
    a.oldIconName = u"a b\\";
    // The largest 32-bit value; formatted as a signed number it would arrive as -1.
    a.id = 4294967295u;
    std::u16string line;
    ASSERT_TRUE(BuildSetLongNameCommandLine(u"C:\\Temp Folder\\RNM12.exe", a, line));
    const std::vector<std::wstring> argv = SplitCommandLine(Wide(line));
    ASSERT_EQ(argv.size(), 9u);
    EXPECT_EQ(argv[0], L"C:\\Temp Folder\\RNM12.exe");
    EXPECT_EQ(argv[2], Wide(a.folder));
    EXPECT_EQ(argv[3], Wide(a.newFolder));
    EXPECT_EQ(argv[4], Wide(a.oldShortName));
    EXPECT_EQ(argv[5], Wide(a.oldLongName));
    EXPECT_EQ(argv[6], L"");
    EXPECT_EQ(argv[7], Wide(a.oldIconName));
    EXPECT_EQ(argv[8], L"4294967295");
}

TEST(ExtractResourceFileTest, FindsTheEntryOrLeavesAnEmptyTarget)
{
    CScratchFolder scratch;
    const std::wstring target = scratch.Sub(L"out.exe");
    ASSERT_TRUE(ExtractResourceFile("sed.exe", target, L"SED", 131));
    std::string bytes;
    ASSERT_TRUE(ReadBytes(target, bytes));
    // MZ is the signature at the start of each Windows executable, so the entry was unpacked and
    // not copied in its packed form.
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    // The same resource is searched for a name it does not contain. The target still holds the
    // executable from the first call, and the failure must empty it so that no old program remains
    // to be run by mistake.
    EXPECT_FALSE(ExtractResourceFile("other.exe", target, L"SED", 131));
    ASSERT_TRUE(ReadBytes(target, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ExtractResourceFile("sed.exe", target, L"NOPE", 999));
}

TEST(StartSetLongNameTest, RegisteredInstallationStartsTheCopyThroughTheProcessSeam)
{
    // The values come out again as arguments 4 to 7: short name, long name, registry path and icon
    // name.
    std::vector<MigrationEntry> migrations = {{"old", "Old Game", "SOFTWARE\\Old", "old.ico"}};
    std::wstring program, line, folder;
    int starts = 0;
    // The first callback answers whether the old entry is registered for this installation, here
    // with yes. The second takes the place of the process start and reports success.
    const bool started = StartSetLongName(
        "new", "New Game", migrations, [](const std::string&, const std::wstring&) { return true; },
        [&](const std::wstring& p, const std::wstring& l, const std::wstring& f) {
            program = p;
            line = l;
            folder = f;
            ++starts;
            return true;
        });
    EXPECT_TRUE(started);
    ASSERT_EQ(starts, 1);
    const std::vector<std::wstring> argv = SplitCommandLine(line);
    ASSERT_EQ(argv.size(), 9u);
    EXPECT_EQ(argv[0], program);
    EXPECT_EQ(argv[1], L"/setlongname");
    const std::wstring own = GetDirectoryPart(GetModuleFilePath());
    EXPECT_EQ(argv[2], own);
    // The whole folder name is replaced here, whatever the test executable's folder is called, and
    // the parent stays the same.
    EXPECT_EQ(argv[3], GetDirectoryPart(own) + L"\\New Game");
    EXPECT_EQ(argv[4], L"old");
    EXPECT_EQ(argv[5], L"Old Game");
    EXPECT_EQ(argv[6], L"SOFTWARE\\Old");
    EXPECT_EQ(argv[7], L"old.ico");
    // No update action is behind this rename, so the id is 0, the value that is not recorded.
    EXPECT_EQ(argv[8], L"0");
    EXPECT_EQ(folder, GetTempDirectory());
    EXPECT_TRUE(FileExists(program)); // the renaming copy
    DeleteFileW(program.c_str());
}

TEST(StartSetLongNameTest, GuestOrUnregisteredInstallationsStartNothing)
{
    std::vector<MigrationEntry> migrations = {{"old", "Old Game", "SOFTWARE\\Old", ""}};
    int asked = 0;
    // No process start is passed here, so the default would be used if the code got that far. The
    // answer false has to end the call before that, after a single question for the single entry.
    EXPECT_FALSE(StartSetLongName("new", "New Game", migrations,
                                  [&](const std::string& regPath, const std::wstring&) {
                                      ++asked;
                                      EXPECT_EQ(regPath, "SOFTWARE\\Old");
                                      return false;
                                  }));
    EXPECT_EQ(asked, 1);
}

} // namespace
