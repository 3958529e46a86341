/*
 * Checks two files of fixed-size records: addpkg.dat with 128 bytes for each added package name,
 * and applist.dat with 652 bytes for each application. The tests write through the classes and
 * then compare raw bytes or read back with a new object, so that the disk content counts and not
 * what an object remembers. AppChecker runs a check on a description put together by Describe, Ext
 * and Int, which the application list calls then work from. Two tests also stop the write at
 * different points and expect either the old or the new content.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/update/update_data_test_util.h"
#include "tests/update/write_cut_test_util.h"
#include "update/checker/checker_core.h"
#include "update/data/addpkg_file.h"
#include "update/data/app_list.h"

namespace {

// Splits each unit by arithmetic, low byte first, so the expected bytes do not depend on the byte
// order of the machine.
std::string Utf16Le(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(AddPkgRecord, GoldenBytes)
{
    uint8_t record[kAddPkgRecordSize];
    ASSERT_TRUE(MakeAddPkgRecord(u"Add\u00E9.pkg", record));
    std::string expected = Utf16Le(u"Add\u00E9.pkg");
    // A record is 64 units of two bytes, and the part that the name leaves free has to be zero.
    expected.resize(128, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 128), expected);
    // With 63 characters the closing zero sits at byte 126, the last unit. A name of 64 would
    // leave no room for it and is refused instead of being cut.
    EXPECT_TRUE(MakeAddPkgRecord(std::u16string(63, u'x'), record));
    EXPECT_EQ(record[126], 0);
    EXPECT_FALSE(MakeAddPkgRecord(std::u16string(64, u'x'), record));
}

TEST(AddPkgFile, LoadSaveAndAdd)
{
    TempFolder folder;
    CAddPkg pkg;
    EXPECT_FALSE(pkg.Load()); // no path
    EXPECT_FALSE(pkg.Save(u"a"));
    pkg.SetAddPkgPath(folder / u"addpkg.dat");
    EXPECT_TRUE(pkg.Load()); // missing file: empty set
    EXPECT_FALSE(pkg.Add(u"b.pkg", true)); // test only: nothing written
    EXPECT_FALSE(LocalFileExists(folder / u"addpkg.dat"));
    // The result tells whether the name was already there. The test-only call did not keep b.pkg,
    // so this one returns false again, but now writes.
    EXPECT_FALSE(pkg.Add(u"b.pkg", false));
    EXPECT_FALSE(pkg.Add(u"A.pkg", false));
    EXPECT_TRUE(pkg.Add(u"b.pkg", false)); // already there: nothing written
    std::string file = GetFile(folder / u"addpkg.dat");
    ASSERT_EQ(file.size(), 256u);
    EXPECT_EQ(file.substr(0, 10), Utf16Le(u"b.pkg")); // appended in call order
    EXPECT_EQ(file.substr(128, 10), Utf16Le(u"A.pkg"));

    CAddPkg reader;
    reader.SetAddPkgPath(folder / u"addpkg.dat");
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.AddPkgNames(), (std::set<std::u16string>{u"A.pkg", u"b.pkg"}));
    // The set sorts by code unit, so A (0x41) comes before b (0x62) and the order in which the
    // names were added is lost.
    ASSERT_TRUE(reader.Save(u"")); // rewrite in set order
    file = GetFile(folder / u"addpkg.dat");
    EXPECT_EQ(file.substr(0, 10), Utf16Le(u"A.pkg"));
}

TEST(AddPkgFile, RecordCutShortLosesOnlyItselfAndAddsGoOn)
{
    TempFolder folder;
    uint8_t a[kAddPkgRecordSize], b[kAddPkgRecordSize], c[kAddPkgRecordSize];
    ASSERT_TRUE(MakeAddPkgRecord(u"A.pkg", a));
    ASSERT_TRUE(MakeAddPkgRecord(u"b.pkg", b));
    ASSERT_TRUE(MakeAddPkgRecord(u"c.pkg", c));
    const std::string whole = std::string(reinterpret_cast<char*>(a), sizeof a) +
                              std::string(reinterpret_cast<char*>(b), sizeof b);
    // Two whole records and 44 bytes of a third that a crash cut short.
    PutFile(folder / u"addpkg.dat", whole + std::string(reinterpret_cast<char*>(c), 44));
    CAddPkg pkg;
    pkg.SetAddPkgPath(folder / u"addpkg.dat");
    ASSERT_TRUE(pkg.Load());
    EXPECT_EQ(pkg.AddPkgNames(), (std::set<std::u16string>{u"A.pkg", u"b.pkg"}));
    // The new record has to start at byte 256, over the 44 leftover bytes. Appended at byte 300 it
    // would be out of step with the 128-byte records, and a reader would see a mixture of two
    // names.
    EXPECT_FALSE(pkg.Add(u"c.pkg", false));
    EXPECT_EQ(GetFile(folder / u"addpkg.dat"),
              whole + std::string(reinterpret_cast<char*>(c), sizeof c));
    CAddPkg reader;
    reader.SetAddPkgPath(folder / u"addpkg.dat");
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.AddPkgNames(), (std::set<std::u16string>{u"A.pkg", u"b.pkg", u"c.pkg"}));
}

TEST(AddPkgFile, OldOrNewWhereverTheWriteStops)
{
    TempFolder folder;
    const std::u16string path = folder / u"addpkg.dat";
    CAddPkg first;
    first.SetAddPkgPath(path);
    first.Add(u"A.pkg", false);
    first.Add(u"b.pkg", false);
    const std::string oldBytes = GetFile(path);
    CAddPkg pkg;
    const std::set<std::u16string> before = {u"A.pkg", u"b.pkg"};
    const std::set<std::u16string> after = {u"A.pkg", u"b.pkg", u"c.pkg"};
    const auto results = BytesAfterEachWriteCut(
        path, oldBytes,
        [&] {
            // A new object forgets c.pkg from an earlier run. With the name still in its set, Add
            // would find it there and write nothing, and the cut would test nothing.
            pkg = CAddPkg();
            pkg.SetAddPkgPath(path);
            pkg.Load();
        },
        [&] { pkg.Add(u"c.pkg", false); },
        [&] {
            CAddPkg reader;
            reader.SetAddPkgPath(path);
            ASSERT_TRUE(reader.Load());
            // The check goes through the reader as well as the bytes: a half-written third name
            // must not show up in the set.
            EXPECT_TRUE(reader.AddPkgNames() == before || reader.AddPkgNames() == after);
        });
    ExpectOldOrNew(results, oldBytes);
    // The last run is expected to finish, which gives three records or 384 bytes.
    EXPECT_EQ(results.back().size(), 3 * kAddPkgRecordSize);
}

TEST(AppListRecordFormat, GoldenBytesAndLoading)
{
    AppListRecord record;
    ASSERT_TRUE(MakeAppListRecord(u"Editor", u"tools\\ed.exe", record));
    const std::string bytes = SerializeAppList({record});
    // The name field has 65 units and the program field 261: 130 + 522 = 652 bytes, with the
    // program starting at byte 130.
    ASSERT_EQ(bytes.size(), 652u);
    std::string expected(652, '\0');
    expected.replace(0, 12, Utf16Le(u"Editor"));
    expected.replace(130, 24, Utf16Le(u"tools\\ed.exe"));
    EXPECT_EQ(bytes, expected);
    // The accepted lengths are smaller than the fields: 63 characters of the 65 units for the
    // name, 259 of the 261 for the program.
    EXPECT_FALSE(MakeAppListRecord(std::u16string(64, u'n'), u"x.exe", record));
    EXPECT_TRUE(MakeAppListRecord(std::u16string(63, u'n'), std::u16string(259, u'e'), record));
    EXPECT_FALSE(MakeAppListRecord(u"n", std::u16string(260, u'e'), record));

    TempFolder folder;
    // The three records are there to be cleared: a missing file gives an empty list, whereas the
    // broken file further down leaves the list as it was.
    std::vector<AppListRecord> records(3);
    EXPECT_TRUE(LoadAppListFile(folder.path(), records)); // missing: empty
    EXPECT_TRUE(records.empty());
    // One byte more than a record, so the size is no multiple of 652 and the file counts as
    // broken.
    PutFile(folder / u"applist.dat", std::string(653, 'x'));
    records.resize(2);
    EXPECT_FALSE(LoadAppListFile(folder.path(), records));
    EXPECT_EQ(records.size(), 2u);
    EXPECT_FALSE(LocalFileExists(folder / u"applist.dat")); // a broken file is deleted
}

TEST(AppListNames, SafeNamesAndPaths)
{
    // The same rules as for every other name from outside (foundation/path_rules.h).
    EXPECT_TRUE(IsSinglePathComponent(u"My Tool"));
    EXPECT_FALSE(IsSinglePathComponent(u"..\\Startup\\x"));
    EXPECT_FALSE(IsSinglePathComponent(u".."));
    EXPECT_FALSE(IsSinglePathComponent(u".. "));
    EXPECT_FALSE(IsSinglePathComponent(u""));
    EXPECT_TRUE(IsConfinedRelativePath(u"tools\\ed.exe", false));
    EXPECT_FALSE(IsConfinedRelativePath(u"..\\..\\windows\\x.exe", false));
    EXPECT_FALSE(IsConfinedRelativePath(u"\\x.exe", false));
    EXPECT_FALSE(IsConfinedRelativePath(u"C:\\x.exe", false));
    EXPECT_FALSE(IsConfinedRelativePath(u"a\\\\b", false));
    // Windows trims trailing dots and blanks: these would name the parent folder.
    EXPECT_FALSE(IsConfinedRelativePath(u"tool\\.. \\x.exe", false));
    EXPECT_FALSE(IsConfinedRelativePath(u"tool\\...\\x.exe", false));
}

// Runs the checker core without a launcher around it. Check calls Init and then RunCheck directly
// on the test's own thread, so the results can be queried as soon as it returns.
class AppChecker : public CCheckerCore {
public:
    void Check(const std::u16string& folder, const std::string& xml)
    {
        Init(folder, u"Launcher.exe", "en", xml, "", nullptr, false, false);
        RunCheckSync();
    }

protected:
    void PostResult(int result) override
    {
        // Release has to be called from in here: the test's thread is still inside RunCheck at
        // this point, and no test calls it.
        if (result == crDescriptionReady)
            Release();
    }
    std::string RunningLauncherVersion() override { return std::string(); }
    int64_t RunningLauncherSize() override { return -1; }
    // Returns 1 and leaves crc untouched; like the two overrides above, it gives a fixed answer,
    // so the running test program has no influence.
    uint32_t RunningLauncherCrc(uint32_t& crc) override { return 1; }

private:
    void RunCheckSync() { RunCheck(); }
};

std::string Describe(const std::string& packs)
{
    return "<UPDATE>" + packs + "</UPDATE>";
}
// The name serves as pack file and as application name. Arguments go into the XML unescaped, so
// they must not contain markup characters. The language en matches the one Check passes to Init.
std::string Ext(const char* name, const char* exec)
{
    return std::string("<PACK type=\"ext\" file=\"") + name + ".pkg\"><INFO lang=\"en\"><NAME>" +
           name + "</NAME><EXEC>" + exec + "</EXEC><HELP>h</HELP></INFO></PACK>";
}
// Same shape as Ext but of type int and without a HELP element.
std::string Int(const char* name, const char* exec)
{
    return std::string("<PACK type=\"int\" file=\"") + name + ".pkg\"><INFO lang=\"en\"><NAME>" +
           name + "</NAME><EXEC>" + exec + "</EXEC></INFO></PACK>";
}

TEST(AppListChecker, SaveNewExtAndRemovedApps)
{
    TempFolder folder;
    AppChecker checker;
    checker.Check(folder.path(), Describe(Ext("Tool", "tool.exe") + Int("Editor", "ed.exe") +
                                          Ext("Evil", "..\\..\\evil.exe") +
                                          Ext("Trimmed", "tool\\.. \\evil.exe")));
    std::vector<ExtAppChoice> ext;
    ASSERT_TRUE(checker.GetNewExtApps(ext));
    ASSERT_EQ(ext.size(), 1u); // the paths outside the install folder are not offered
    EXPECT_EQ(ext[0].exec, u"tool.exe");
    EXPECT_TRUE(ext[0].chosen);
    std::vector<IconRecord> icons;
    // Despite its name the call also reports new applications: Action 1 marks one that the saved
    // list lacks, Action 0 one that the description has dropped.
    ASSERT_TRUE(checker.GetRemovedApps(icons));
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].Action, 1);
    EXPECT_EQ(RecordText(icons[0].Name, 65), u"Editor");

    ASSERT_TRUE(checker.SaveAppList(false));
    const std::string file = GetFile(folder / u"applist.dat");
    ASSERT_EQ(file.size(), 2u * 652u);
    EXPECT_EQ(file[0], '\0'); // the extra application (empty name) comes first
    // Byte 130 is the program field of the first record, and byte 652 is where the second record
    // begins.
    EXPECT_EQ(file.substr(130, 16), Utf16Le(u"tool.exe"));
    EXPECT_EQ(file.substr(652, 12), Utf16Le(u"Editor"));

    // An unchanged description lists nothing; the listed extra application is not offered again.
    ASSERT_TRUE(checker.GetRemovedApps(icons));
    EXPECT_TRUE(icons.empty());
    ASSERT_TRUE(checker.GetNewExtApps(ext));
    EXPECT_TRUE(ext.empty());

    // A description that drops Editor and adds Viewer.
    AppChecker next;
    // Tool is in both descriptions and so causes no icon change; only Editor and Viewer do.
    next.Check(folder.path(), Describe(Ext("Tool", "tool.exe") + Int("Viewer", "view.exe")));
    ASSERT_TRUE(next.GetRemovedApps(icons));
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(RecordText(icons[0].Name, 65), u"Editor");
    EXPECT_EQ(icons[0].Action, 0);
    EXPECT_EQ(RecordText(icons[1].Name, 65), u"Viewer");
    EXPECT_EQ(icons[1].Action, 1);
    ASSERT_TRUE(next.SaveAppList(false));
    EXPECT_EQ(GetFile(folder / u"applist.dat").size(), 2u * 652u); // tool listed once

    // No applications at all: the file is deleted.
    AppChecker none;
    none.Check(folder.path(), Describe(""));
    // Emptying the records by hand makes sure that there is nothing to save, whatever the check
    // has loaded from the existing file.
    none.AppRecords().clear();
    ASSERT_TRUE(none.SaveAppList(false));
    EXPECT_FALSE(LocalFileExists(folder / u"applist.dat"));
}

TEST(AppListChecker, OldOrNewWhereverTheWriteStops)
{
    TempFolder folder;
    const std::u16string path = folder / u"applist.dat";
    AppChecker first;
    first.Check(folder.path(), Describe(Ext("Tool", "tool.exe") + Int("Editor", "ed.exe")));
    ASSERT_TRUE(first.SaveAppList(false));
    const std::string oldBytes = GetFile(path);
    std::unique_ptr<AppChecker> checker;
    const auto results = BytesAfterEachWriteCut(
        path, oldBytes,
        [&] {
            // Each preparation starts with a new checker, so its records come from the file as it
            // is then and not from an earlier save.
            checker.reset(new AppChecker);
            checker->Check(folder.path(),
                           Describe(Ext("Tool", "tool.exe") + Int("Viewer", "view.exe") +
                                    Int("Editor", "ed.exe")));
        },
        [&] { checker->SaveAppList(false); },
        [&] {
            // The next reader keeps the file: a torn one it would delete, and with it the
            // shortcuts of the applications it lists would never be removed.
            std::vector<AppListRecord> records;
            EXPECT_TRUE(LoadAppListFile(folder.path(), records));
            EXPECT_TRUE(LocalFileExists(path));
        });
    ExpectOldOrNew(results, oldBytes);
    // Tool, Viewer and Editor make three records, one more than the old file had.
    EXPECT_EQ(results.back().size(), 3u * 652u);
}

// Outside reference: python's struct reads the records we wrote.
TEST(AppListChecker, PythonStructReadsOurRecords)
{
    if (!CanRunHostTools())
        GTEST_SKIP() << "python3 cannot be run from this build (Windows program)";
    TempFolder folder;
    AppChecker checker;
    // The accented letter shows that a name beyond ASCII gets from the XML text into the record as
    // one UTF-16 unit.
    checker.Check(folder.path(), Describe(Ext("Tool", "tool.exe") + Int("Ed\u00E9", "e\\ed.exe")));
    ASSERT_TRUE(checker.SaveAppList(false));
    CAddPkg pkg;
    pkg.SetAddPkgPath(folder / u"addpkg.dat");
    pkg.Add(u"Music.pkg", false);
    // The format <65H261H reads little-endian 16-bit units without padding, 652 bytes in all, and
    // t keeps the text before the first zero. The four backslashes in the program name reach the
    // shell as two and Python as one, which stays a backslash because \e is no Python escape.
    const std::string script =
        "python3 -c \"import struct,sys;d=open(sys.argv[1]+'/applist.dat','rb').read();"
        "r=[struct.unpack('<65H261H',d[i:i+652]) for i in range(0,len(d),652)];"
        "t=lambda f:''.join(map(chr,f)).split(chr(0))[0];"
        "assert [(t(x[:65]),t(x[65:])) for x in "
        "r]==[('','tool.exe'),('Ed\\u00e9','e\\\\ed.exe')],r;"
        "a=open(sys.argv[1]+'/addpkg.dat','rb').read();"
        "assert len(a)==128 and a.decode('utf-16-le').rstrip(chr(0))=='Music.pkg'\" " +
        folder.native();
    // A failed assert makes python3 exit with a nonzero status, and that is what fails the test.
    EXPECT_EQ(std::system(script.c_str()), 0);
}

} // namespace
