/*
 * Runs a checker built on CCheckerCore against real files in a temporary folder and looks at what
 * it posts, queues, reports and deletes. Describe turns a list of packs into description XML whose
 * file CRCs and sizes come from the given contents, so one map can be both installed and listed.
 * Run starts RunCheck on its own thread, waits for the first post, hands over the chosen
 * applications and releases the check if the description is ready. Queue, getters and folder are
 * looked at once that thread has been joined.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/state_files.h"
#include "tests/update/update_data_test_util.h"
#include "update/checker/checker_core.h"

namespace {

// Starts from CRC 0, as zlib expects for new data, so empty contents give 0. The length is
// narrowed to uInt, which the contents used here fit.
uint32_t ZlibCrc(const std::string& data)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

class TestChecker : public CCheckerCore {
public:
    std::string version = "1.0.0.0";
    int64_t size = 1000;
    uint32_t crc = 0;

    // Waits until `count` results were posted; false on time-out.
    bool WaitForPosts(size_t count)
    {
        std::unique_lock<std::mutex> hold(m_postLock);
        // The predicate is tested under the lock before waiting and after each wake-up, so a
        // result posted before this call is not missed and a spurious wake-up does not end the
        // wait.
        return m_posted.wait_for(hold, std::chrono::seconds(20),
                                 [&] { return posts.size() >= count; });
    }
    std::vector<int> Posts()
    {
        // Returns a copy made under the lock, because the checker's thread may still be appending.
        std::lock_guard<std::mutex> hold(m_postLock);
        return posts;
    }

protected:
    void PostResult(int result) override
    {
        // Runs on the thread that called RunCheck while the test thread may be waiting or copying,
        // so the append and the wake-up both happen under the lock.
        std::lock_guard<std::mutex> hold(m_postLock);
        posts.push_back(result);
        m_posted.notify_all();
    }
    std::string RunningLauncherVersion() override { return version; }
    int64_t RunningLauncherSize() override { return size; }
    uint32_t RunningLauncherCrc(uint32_t& out) override
    {
        out = crc;
        return 0;
    }

private:
    std::mutex m_postLock;
    std::condition_variable m_posted;
    std::vector<int> posts;
};

// One PACK element for Describe. The tests use the types full, increment, ext and add; size is the
// pack's own size and need not relate to the contents in files.
struct PackSpec {
    const char* type;
    const char* file;
    int64_t size;
    std::map<std::string, std::string> files; // name -> content
    std::string info; // INFO element text, when any
};

// Each pack gets the fixed CRC 77, while each FILE gets the real CRC and length of its content:
// "program bytes" is listed with size 13. Nothing is escaped, so names must not hold XML special
// characters; info and extra are inserted as markup. A test that needs another modification or
// client version passes its own root attributes.
std::string Describe(const std::vector<PackSpec>& packs, const std::string& extra = "",
                     const std::string& root = "modification=\"m1\" clientVersion=\"1.2.7.0\"")
{
    std::string xml = "<UPDATE " + root + " launcherVersion=\"1.0.0.0\" launcherSize=\"1000\">";
    for (const PackSpec& p : packs) {
        xml += std::string("<PACK type=\"") + p.type + "\" file=\"" + p.file + "\" size=\"" +
               std::to_string(p.size) + "\" crc=\"77\">" + p.info;
        for (const auto& f : p.files) {
            xml += "<FILE file=\"" + f.first + "\" crc=\"" + std::to_string(ZlibCrc(f.second)) +
                   "\" size=\"" + std::to_string(f.second.size()) + "\"/>";
        }
        xml += "</PACK>";
    }
    return xml + extra + "</UPDATE>";
}

class CheckerTest : public ::testing::Test {
protected:
    void Install(const std::map<std::string, std::string>& files)
    {
        for (const auto& f : files)
            PutFile(folder / Utf8ToUtf16(f.first), f.second);
    }
    bool Exists(const std::string& name) { return LocalFileExists(folder / Utf8ToUtf16(name)); }

    // Runs one check to its end; returns the posted results.
    std::vector<int> Run(TestChecker& checker, const std::set<std::u16string>& chosen = {})
    {
        // Remembers how many results the checker already holds, so that one checker can be run
        // several times and each call returns just its own posts.
        const size_t before = checker.Posts().size();
        // RunCheck blocks after posting crDescriptionReady until it is released or stopped, so it
        // cannot run on the test's own thread.
        std::thread thread([&] { checker.RunCheck(); });
        // A run may end with its first post, as an unreadable description does with crFailed; then
        // there is nothing to release.
        if (checker.WaitForPosts(before + 1) && checker.Posts()[before] == crDescriptionReady) {
            // The choice must be in place before Release, since the check goes on as soon as it is
            // released.
            checker.SetChosenApps(chosen);
            checker.Release();
        }
        // The queue and the checker's getters are read by the tests without a lock, so the run has
        // to be over before this method returns.
        thread.join();
        const std::vector<int> posts = checker.Posts();
        return std::vector<int>(posts.begin() + before, posts.end());
    }
    // Keeps the queue's order, so comparisons with an expected list also check the order of the
    // packs.
    std::vector<std::string> QueueNames()
    {
        std::vector<std::string> names;
        for (const DownloadQueueEntry& e : queue)
            names.push_back(e.name);
        return names;
    }

    TempFolder folder;
    // The checker is given a pointer to this queue, and several checkers in one test may share it;
    // a test clears it where entries of an earlier run could disturb the comparison.
    DownloadQueue queue;
};

// Two small files, one of them in a subfolder. The 5000 equal bytes of level.dat let a test change
// one byte without changing the length.
const std::map<std::string, std::string> kClient = {{"game.exe", "program bytes"},
                                                    {"data\\level.dat", std::string(5000, 'x')}};

TEST_F(CheckerTest, UnchangedFolderNeedsNoDownloadAndIsRunnable)
{
    Install(kClient);
    const std::string xml = Describe({{"full", "Client.pkg", 500, kClient, ""}});
    TestChecker checker;
    queue.push_back(DownloadQueueEntry()); // stale entry from an earlier step
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
    EXPECT_EQ(Run(checker), (std::vector<int>{crDescriptionReady, crFinished}));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(checker.IsRunnable());
    // The total is a global that outlives a checker, so the check has to set it back to zero even
    // when it queues nothing.
    EXPECT_EQ(g_downloadTotalBytes, 0u);
}

TEST_F(CheckerTest, OneChangedByteQueuesItsPack)
{
    Install(kClient);
    const std::string xml = Describe({{"full", "Client.pkg", 500, kClient, ""},
                                      {"full", "Other.pkg", 9, {{"other.bin", "o"}}, ""}});
    // Other.pkg's file is on disk as listed, so this pack must stay out of the queue; only
    // Client.pkg has a reason to be fetched.
    PutFile(folder / u"other.bin", "o");
    std::string changed = kClient.at("data\\level.dat");
    // The length stays 5000, so a comparison of sizes alone would pass; only reading the file and
    // computing its CRC shows the change.
    changed[4321] = 'y';
    PutFile(folder / u"data\\level.dat", changed);
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
    EXPECT_EQ(Run(checker).back(), crFinished);
    // An assertion that ends the test here, because the next lines index the first entry.
    ASSERT_EQ(QueueNames(), (std::vector<std::string>{"Client.pkg"}));
    EXPECT_EQ(queue[0].crc, 77u);
    EXPECT_EQ(queue[0].size, 500);
    // Nothing of the pack has been fetched yet, so the remaining bytes start at the full size.
    EXPECT_EQ(queue[0].remaining, 500);
    EXPECT_EQ(g_downloadTotalBytes, 500u);
    EXPECT_FALSE(checker.IsRunnable());
    // Only the beginning of the text is compared, since the name of the file follows it.
    EXPECT_NE(Utf16ToUtf8(checker.RunBlockerText()).find("run blocker: [crc mismatch], file = "),
              std::string::npos);
}

TEST_F(CheckerTest, DownloadTotalOfLargePacksDoesNotWrapAt4GiB)
{
    // The folder is empty, so all three packs are needed. Two of the sizes are above 2147483647
    // and would not fit a signed 32-bit field.
    const std::string xml = Describe({{"full", "A.pkg", 2000000000, {{"a.bin", "a"}}, ""},
                                      {"full", "B.pkg", 3000000000, {{"b.bin", "b"}}, ""},
                                      {"full", "C.pkg", 4000000000, {{"c.bin", "c"}}, ""}});
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
    EXPECT_EQ(Run(checker).back(), crFinished);
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[1].size, 3000000000);
    EXPECT_EQ(queue[2].remaining, 4000000000);
    // 2000000000 + 3000000000 + 4000000000 = 9000000000. A 32-bit total would wrap twice and leave
    // 410065408.
    EXPECT_EQ(g_downloadTotalBytes, 9000000000ull);
}

// Nothing is installed, so each file listed by a case is needed. An increment takes the place of
// the needed packs when it carries all needed files, is not larger than those packs together and
// stays below the size limit; the smallest such increment wins, and the earlier one on a tie.
TEST_F(CheckerTest, IncrementChoiceTable)
{
    struct Case {
        const char* what;
        std::vector<PackSpec> packs;
        std::vector<std::string> expected;
    };
    const std::map<std::string, std::string> big = {{"a.dat", "A"}, {"b.dat", "B"}};
    // The pairs of cases pin the edges: 40 against 40 takes the increment, 39 against 40 keeps the
    // full pack; an increment of 900000000 bytes is accepted, one of 1000000000 is not. In the
    // last case the two packs add up to 4200000000, which a signed 32-bit sum would turn into
    // -94967296, making them look smaller than the increment.
    const Case cases[] = {
        {"increment carrying the needed file replaces the big pack",
         {{"full", "big.pkg", 500000000, big, ""}, {"increment", "inc.pkg", 40000000, big, ""}},
         {"inc.pkg"}},
        {"equal sizes: the first in document order",
         {{"full", "big.pkg", 500, big, ""},
          {"increment", "inc1.pkg", 40, big, ""},
          {"increment", "inc2.pkg", 40, big, ""}},
         {"inc1.pkg"}},
        {"smallest usable wins",
         {{"full", "big.pkg", 500, big, ""},
          {"increment", "inc1.pkg", 60, big, ""},
          {"increment", "inc2.pkg", 50, big, ""}},
         {"inc2.pkg"}},
        {"an increment of 1000000000 bytes is never chosen",
         {{"full", "big.pkg", 2000000000, big, ""}, {"increment", "inc.pkg", 1000000000, big, ""}},
         {"big.pkg"}},
        {"needed packs exactly as large as the increment",
         {{"full", "big.pkg", 40, big, ""}, {"increment", "inc.pkg", 40, big, ""}},
         {"inc.pkg"}},
        {"needed packs smaller than the increment",
         {{"full", "big.pkg", 39, big, ""}, {"increment", "inc.pkg", 40, big, ""}},
         {"big.pkg"}},
        {"a needed file no increment carries",
         {{"full", "big.pkg", 500, big, ""}, {"increment", "inc.pkg", 40, {{"a.dat", "A"}}, ""}},
         {"big.pkg"}},
        {"packs summing past 4 GiB still choose the increment",
         {{"full", "p1.pkg", 2100000000, {{"a.dat", "A"}}, ""},
          {"full", "p2.pkg", 2100000000, {{"b.dat", "B"}}, ""},
          {"increment", "inc.pkg", 900000000, big, ""}},
         {"inc.pkg"}},
    };
    for (const Case& c : cases) {
        TestChecker checker;
        // The queue belongs to the fixture and lives through all cases, so each case starts it
        // empty.
        queue.clear();
        checker.Init(folder.path(), u"Launcher.exe", "en", Describe(c.packs), "", &queue, false,
                     true);
        Run(checker);
        EXPECT_EQ(QueueNames(), c.expected) << c.what;
    }
}

// Sets up one folder with files that must survive for different reasons and files that must go,
// then runs a single check and looks at each name.
TEST_F(CheckerTest, CleanupKeepsLogsIgnoredFilesAndExtraApplications)
{
    Install(kClient);
    const std::map<std::string, std::string> tool = {{"tool\\tool.exe", "tool"}};
    Install(tool);
    const std::string ignore = "<IGNORE><FILE file=\"*\\settings.ini\"/><FILE file=\"*\\*.cfg\"/>"
                               "<FILE file=\"screenshots\\\"/><FILE file=\"user.dat\"/></IGNORE>";
    const std::string info =
        "<INFO lang=\"en\"><NAME>Tool</NAME><EXEC>tool\\tool.exe</EXEC></INFO>";
    const std::string xml = Describe(
        {{"full", "Client.pkg", 5, kClient, ""}, {"ext", "Tool.pkg", 5, tool, info}}, ignore);
    // game.LOG and data\sub\x.log are kept by their ending, in either letter case and at any depth
    // shown here; Launcher.exe is the launcher name given to Init. The others match an ignore
    // entry.
    const char* kept[] = {"game.LOG",    "data\\sub\\x.log",    "data\\settings.ini",
                          "a.cfg",       "screenshots\\s1.png", "user.dat",
                          "Launcher.exe"};
    const char* removed[] = {"obsolete.bin", "data\\old\\gone.dat", "data\\user.dat"};
    for (const char* name : kept)
        PutFile(folder / Utf8ToUtf16(name), "k");
    for (const char* name : removed)
        PutFile(folder / Utf8ToUtf16(name), "r");

    TestChecker checker; // runnable: the keep map is the previous one, which has no ext packs
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
    // An extra application is chosen by the path in its EXEC element, not by its NAME or the name
    // of its pack.
    Run(checker, {u"tool\\tool.exe"});
    EXPECT_TRUE(checker.IsRunnable());
    for (const char* name : kept)
        EXPECT_TRUE(Exists(name)) << name;
    for (const char* name : removed)
        EXPECT_FALSE(Exists(name)) << name;
    // Once its only file has been deleted, the empty folder is removed as well.
    EXPECT_FALSE(IsLocalFolder(folder / u"data\\old"));
    EXPECT_TRUE(Exists("tool\\tool.exe"));
    EXPECT_TRUE(Exists("game.exe"));
}

TEST_F(CheckerTest, CleanupKeepsWhatTheNewBuildAddsAndIsAlreadyThere)
{
    // The installed build is whole, so the keep map is its description; the new build adds a
    // file that is already on disk and whole (not fetched again) and one that is not yet there
    // in its new form (fetched).
    Install(kClient);
    const std::map<std::string, std::string> added = {{"maps\\new.map", "new map"},
                                                      {"maps\\other.map", "other map"}};
    PutFile(folder / u"maps\\new.map", "new map");
    PutFile(folder / u"maps\\other.map", "older other map");
    const std::string previous = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    const std::string next =
        Describe({{"full", "Client.pkg", 5, kClient, ""}, {"full", "Maps.pkg", 7, added, ""}});
    TestChecker checker;
    // The new description comes first and the previous one after it; here they differ, unlike in
    // most of the other tests.
    checker.Init(folder.path(), u"Launcher.exe", "en", next, previous, &queue, true, true);
    EXPECT_EQ(Run(checker).back(), crFinished);
    EXPECT_TRUE(checker.IsRunnable());
    // One file that differs is enough to queue the whole pack, even though new.map in the same
    // pack is already right.
    EXPECT_EQ(QueueNames(), (std::vector<std::string>{"Maps.pkg"}));
    EXPECT_EQ(GetFile(folder / u"maps\\new.map"), "new map");
    EXPECT_TRUE(Exists("maps\\other.map")); // overwritten when its pack arrives
    EXPECT_TRUE(Exists("game.exe"));

    // The next check finds it whole and asks for nothing.
    PutFile(folder / u"maps\\other.map", "other map");
    TestChecker again;
    // Emptied by hand so that the Maps.pkg entry of the first check cannot be mistaken for one of
    // the second.
    queue.clear();
    again.Init(folder.path(), u"Launcher.exe", "en", next, previous, &queue, true, true);
    EXPECT_EQ(Run(again).back(), crFinished);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(GetFile(folder / u"maps\\new.map"), "new map");
}

TEST_F(CheckerTest, StopIsSeenWithinALargeFileOnASlowDisk)
{
    // A slow disk stand-in: every chunk read is counted, and the stop is asked for while the
    // second chunk of the large file is read.
    std::string large(8 * 1024 * 1024 + 5, 'L');
    const std::map<std::string, std::string> files = {{"large.bin", large}};
    Install(files);
    const std::string xml = Describe({{"full", "Client.pkg", 5, files, ""}});
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    int reads = 0;
    // Minus one means that no stop has been asked for yet, so reads before the stop are not
    // counted here.
    int readsAfterStop = -1;
    SetLocalReadHookForTest([&] {
        ++reads;
        // Counting comes before the stop is requested below, so the second read itself does not
        // count. It sets the counter to 0; a third read would make it 1 and fail the test.
        if (readsAfterStop >= 0)
            ++readsAfterStop;
        if (reads == 2) {
            checker.RequestStop();
            readsAfterStop = 0;
        }
    });
    std::thread thread([&] { checker.RunCheck(); });
    // The files are read only after the release, so without it the hook would never reach its
    // second chunk.
    if (checker.WaitForPosts(1))
        checker.Release();
    thread.join();
    // The hook refers to this test's local variables and must be taken out before they go away,
    // and only after the join, when the run can no longer call it.
    SetLocalReadHookForTest(nullptr);
    // The stopped run ends without a finish message; the one post is the one from before the
    // release.
    EXPECT_EQ(checker.Posts(), (std::vector<int>{crDescriptionReady}));
    EXPECT_EQ(readsAfterStop, 0) << "chunks read after the stop: " << readsAfterStop;
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(GetFile(folder / u"large.bin").size(), large.size()); // nothing deleted
}

TEST_F(CheckerTest, FreshInstallFolderKeepsUserFiles)
{
    PutFile(folder / u"my documents\\thesis.doc", "precious");
    // Listed by name but with other contents, so the cleanup would treat it as outdated if it were
    // allowed to run.
    PutFile(folder / u"game.exe", "old contents");
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    {
        TestChecker checker; // no saved build description, not registered
        checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
        Run(checker);
        EXPECT_EQ(QueueNames(), (std::vector<std::string>{"Client.pkg"}));
        EXPECT_TRUE(Exists("my documents\\thesis.doc"));
        EXPECT_TRUE(Exists("game.exe"));
    }
    {
        TestChecker checker; // a registered installation is cleaned with the new file map
        // The only difference from the block above. Without a previous description, the
        // registration is what permits deleting files the new description does not account for.
        checker.SetInstallationRegistered(true);
        checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
        Run(checker);
        EXPECT_FALSE(Exists("my documents\\thesis.doc"));
        EXPECT_FALSE(Exists("game.exe")); // differs from the description
    }
}

TEST_F(CheckerTest, CleanupKeepsTheLaunchersOwnStateAndDownloads)
{
    // Expected contents as well as names: the loop at the end compares the bytes, so a file that
    // was deleted and made again, or emptied, would be noticed. The last two entries stand for
    // unfinished downloads in the tmp folder and below it.
    const std::map<std::string, std::string> state = {
        {"CUD.dat", "cipher"},       {"CIF.dat", "crc!"},
        {"changes.dat", "ids"},      {"addpkg.dat", std::string(128, '\0')},
        {"applist.dat", ""},         {"guest.dat", ""},
        {"update.xml", "<UPDATE/>"}, {"silent.dat", ""},
        {"crc.txt", "1234"},         {"tmp\\Client.pkg.77.5", "half a download"},
        {"tmp\\sub\\part", "p"},
    };
    Install(state);
    PutFile(folder / u"stray.bin", "r");
    PutFile(folder / u"data\\cud.dat", "not the launcher's: only the top folder holds its state");
    // The description even lists one of the state files, with other contents.
    std::map<std::string, std::string> listed = kClient;
    // Differs from the installed CUD.dat in letter case and contents. An ordinary listed file that
    // does not match is deleted in such a check, so this shows that being a state file counts
    // first.
    listed["cud.dat"] = "what the server has";
    const std::string xml = Describe({{"full", "Client.pkg", 5, listed, ""}});
    TestChecker checker; // not runnable: the new file map is the keep map
    checker.SetInstallationRegistered(true);
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    EXPECT_EQ(Run(checker).back(), crFinished);
    for (const auto& f : state) {
        EXPECT_TRUE(Exists(f.first)) << f.first;
        EXPECT_EQ(GetFile(folder / Utf8ToUtf16(f.first)), f.second) << f.first;
    }
    EXPECT_FALSE(Exists("stray.bin"));
    EXPECT_FALSE(Exists("data\\cud.dat"));
}

// Whatever state file the table gains is kept by the cleanup, under any letter case.
TEST_F(CheckerTest, CleanupKeepsEveryStateFileOfTheTable)
{
    std::map<std::string, std::string> state;
    // Walks the enum up to kCount instead of naming files, so a newly added state file is tested
    // without a change to this loop.
    for (int i = 0; i < int(StateFile::kCount); ++i) {
        const std::string name = Utf16ToUtf8(StateFileName(StateFile(i)));
        ASSERT_FALSE(name.empty());
        // (applist.dat of records only: the check removes one it cannot read.)
        const std::string bytes = StateFile(i) == StateFile::kAppList ? "" : "state " + name;
        // emplace refuses a name that is already there, so two table entries with the same file
        // name fail here instead of silently sharing one file.
        ASSERT_TRUE(state.emplace(name, bytes).second) << name << " twice";
        EXPECT_TRUE(IsStateFileName(LowerAsciiLetters(StateFileName(StateFile(i))))) << name;
    }
    // Pins the number of state files, so adding or removing one in the table makes this line fail
    // and has to be a deliberate change.
    EXPECT_EQ(state.size(), 9u);
    Install(state);
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    TestChecker checker;
    checker.SetInstallationRegistered(true);
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    EXPECT_EQ(Run(checker).back(), crFinished);
    for (const auto& f : state)
        EXPECT_EQ(GetFile(folder / Utf8ToUtf16(f.first)), f.second) << f.first;
    // The test for a state file takes the whole relative name: the same name in a subfolder, or
    // with something appended, does not count.
    EXPECT_FALSE(IsStateFileName(u"data\\cud.dat"));
    EXPECT_FALSE(IsStateFileName(u"cud.dat.unpacking~"));
}

// An empty file may be listed with CRC 0 or 0xFFFFFFFF, and both mean the same content. The table
// checks the comparison by itself, then the loop checks that download, run test and cleanup all
// follow it.
TEST_F(CheckerTest, EmptyFileListedWithEitherEmptyCrcIsUpToDate)
{
    struct Case {
        uint32_t crcA;
        int64_t sizeA;
        uint32_t crcB;
        int64_t sizeB;
        bool same;
    } cases[] = {
        {0, 0, 0, 0, true},  {0, 0, 0xFFFFFFFFu, 0, true},  {0xFFFFFFFFu, 0, 0, 0, true},
        {0, 0, 1, 0, false}, {0xFFFFFFFFu, 1, 0, 1, false}, // only an empty file has two spellings
        {0, 1, 0, 1, true},  {5, 3, 5, 4, false},           {5, 3, 6, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFileContent(c.crcA, c.sizeA, c.crcB, c.sizeB), c.same)
            << c.crcA << "/" << c.sizeA << " vs " << c.crcB << "/" << c.sizeB;
    }
    PutFile(folder / u"empty.txt", "");
    // 4294967295 is 0xFFFFFFFF in decimal. The XML is written out here because Describe computes
    // the CRC from the content and could only ever give 0 for an empty file.
    for (const char* listedCrc : {"0", "4294967295"}) {
        const std::string xml = std::string("<UPDATE modification=\"m1\" clientVersion=\"1.2.7.0\" "
                                            "launcherVersion=\"1.0.0.0\" launcherSize=\"1000\">"
                                            "<PACK type=\"full\" file=\"Client.pkg\" size=\"5\" "
                                            "crc=\"77\"><FILE file=\"empty.txt\" crc=\"") +
                                listedCrc + "\" size=\"0\"/></PACK></UPDATE>";
        TestChecker checker;
        checker.SetInstallationRegistered(true);
        checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
        Run(checker);
        EXPECT_TRUE(queue.empty()) << listedCrc;
        EXPECT_TRUE(checker.IsRunnable()) << listedCrc;
        EXPECT_TRUE(Exists("empty.txt")) << listedCrc; // the cleanup keeps it too
    }
}

TEST_F(CheckerTest, CleanupNeverFollowsLinks)
{
#ifdef _WIN32
    GTEST_SKIP() << "junctions are made by the foundation tests; here only the host build links";
#else
    TempFolder outside;
    // Neither the link nor this file is listed in the description, so a cleanup that walked
    // through the link would delete the file outside the installation.
    PutFile(outside / u"keep.txt", "not ours");
    // symlink is called directly and needs the host's own path, hence the native form and the
    // forward slash.
    const std::string link = folder.native() + "/linked";
    ASSERT_EQ(symlink(outside.native().c_str(), link.c_str()), 0);
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    TestChecker checker;
    checker.SetInstallationRegistered(true);
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    Run(checker);
    EXPECT_TRUE(LocalFileExists(outside / u"keep.txt"));
    // The link itself also stays, and still leads to a folder.
    EXPECT_TRUE(IsLocalFolder(folder / u"linked"));
#endif
}

TEST_F(CheckerTest, StopWhileWaitingPostsNothingMore)
{
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    std::thread thread([&] { checker.RunCheck(); });
    ASSERT_TRUE(checker.WaitForPosts(1));
    // No release is given in this test, so the stop alone has to wake the waiting run; otherwise
    // the join below would not return.
    checker.RequestStop();
    thread.join();
    EXPECT_EQ(checker.Posts(), (std::vector<int>{crDescriptionReady}));
    EXPECT_TRUE(queue.empty());
}

TEST_F(CheckerTest, StopBeforeTheRunBeginsEndsTheRun)
{
    // The controller may stop the checker right after starting its thread, before the run's
    // first lines: the run must end without a message instead of waiting for a release.
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    checker.RequestStop();
    // The end of the run is signalled through these instead of being awaited with join, so that a
    // run which ignores the early stop shows up as a failure after ten seconds rather than hanging
    // the test.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread([&] {
        checker.RunCheck();
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        ended.notify_all();
    });
    bool endedInTime = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        endedInTime = ended.wait_for(hold, std::chrono::seconds(10), [&] { return done; });
    }
    if (!endedInTime)
        checker.RequestStop(); // let the test end; the stop was lost
    thread.join();
    EXPECT_TRUE(endedInTime) << "the run waited although a stop was asked for";
    EXPECT_TRUE(checker.Posts().empty());
    EXPECT_TRUE(queue.empty());
    // A new Init clears the stop: the next run goes through.
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    // The same checker is used on purpose: both posts arriving shows that Init cleared the earlier
    // stop.
    EXPECT_EQ(Run(checker), (std::vector<int>{crDescriptionReady, crFinished}));
}

TEST_F(CheckerTest, BadDescriptionsAndNewLauncher)
{
    {
        TestChecker checker;
        checker.Init(folder.path(), u"Launcher.exe", "en", "", "", &queue, true, true);
        // crFailed is the only post: a description that cannot be used is reported without
        // crDescriptionReady first.
        EXPECT_EQ(Run(checker), (std::vector<int>{crFailed}));
        EXPECT_EQ(checker.NewDescriptionRoot(), nullptr);
    }
    {
        TestChecker checker;
        // This text is well-formed XML with an ignore entry that names no file, and it is refused
        // just like an empty text.
        checker.Init(folder.path(), u"Launcher.exe", "en", "<U><IGNORE><FILE/></IGNORE></U>", "",
                     &queue, true, true);
        EXPECT_EQ(Run(checker), (std::vector<int>{crFailed}));
    }
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    struct Case {
        const char* version;
        int64_t size;
        // Either a different version or a different size means a new launcher, even when the size
        // is smaller, as 999 is against 1000. The last row shows the exception: a running size of
        // -1 does not count as a difference.
        bool newLauncher;
    } cases[] = {{"1.0.0.0", 1000, false},
                 {"1.0.0.1", 1000, true},
                 {"1.0.0.0", 999, true},
                 {"1.0.0.0", -1, false}};
    for (const Case& c : cases) {
        TestChecker checker;
        checker.version = c.version;
        checker.size = c.size;
        checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
        const std::vector<int> posts = Run(checker);
        EXPECT_EQ(posts.back(), c.newLauncher ? crNewLauncher : crFinished) << c.version;
        if (c.newLauncher) {
            EXPECT_EQ(checker.RunBlockerText(), u"run blocker: [new launcher available]");
        }
    }
    // A given CRC must match the running launcher's image CRC.
    TestChecker checker;
    // Version and size agree with the description below, so only 78 against 77 can decide.
    // Describe writes no launcherCRC, which is why the default of 0 does no harm in the other
    // tests.
    checker.crc = 78;
    checker.Init(folder.path(), u"Launcher.exe", "en",
                 "<U launcherVersion=\"1.0.0.0\" launcherSize=\"1000\" launcherCRC=\"77\"/>", "",
                 &queue, true, true);
    EXPECT_EQ(Run(checker).back(), crNewLauncher);
    int32_t size = 0;
    uint32_t crc = 0;
    // Starts as false, and crc as 0, so the checks below hold only if GetLauncherInfo really
    // filled them in.
    bool hasCrc = false;
    std::string url, version;
    EXPECT_TRUE(checker.GetLauncherInfo(size, crc, hasCrc, url, version));
    EXPECT_TRUE(hasCrc);
    EXPECT_EQ(crc, 77u);
}

TEST_F(CheckerTest, InstalledFilesTestFollowsModificationAndVersion)
{
    Install(kClient);
    struct Case {
        const char* previousRoot;
        bool runnable;
    } cases[] = {
        {"modification=\"m1\" clientVersion=\"1.2.9.0\"", true},
        {"modification=\"m2\" clientVersion=\"1.2.7.0\"", false},
        {"modification=\"m1\" clientVersion=\"1.3.0.0\"", false},
        {"modification=\"m1\" clientVersion=\"1\"", false},
    };
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    for (const Case& c : cases) {
        TestChecker checker;
        checker.Init(folder.path(), u"Launcher.exe", "en", xml,
                     Describe({{"full", "Client.pkg", 5, kClient, ""}}, "", c.previousRoot), &queue,
                     true, false);
        Run(checker);
        EXPECT_EQ(checker.IsRunnable(), c.runnable) << c.previousRoot;
    }
    EXPECT_TRUE(SameMajorMinorVersion("1.2.7", "1.2.9"));
    // Equal texts still fail when there are only two numbers; something must follow major and
    // minor.
    EXPECT_FALSE(SameMajorMinorVersion("1.2", "1.2"));
    // Whole numbers are compared, 20 against 2, so sharing the leading characters 1.2 is not
    // enough.
    EXPECT_FALSE(SameMajorMinorVersion("1.20.1", "1.2.1"));
}

TEST_F(CheckerTest, FastCheckComparesWithPreviousDescriptionOnly)
{
    const std::string previous = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    std::map<std::string, std::string> changed = kClient;
    changed["game.exe"] = "new program";
    const std::string next = Describe({{"full", "Client.pkg", 5, changed, ""}});
    TestChecker checker; // nothing on disk: a normal check would need everything
    checker.InitFast(folder.path(), u"Launcher.exe", "en", next, previous, &queue);
    Run(checker);
    // level.dat is missing from the disk too, but both descriptions list it alike, so the fast
    // check reports only game.exe.
    ASSERT_EQ(checker.NeededFiles().size(), 1u);
    EXPECT_EQ(checker.NeededFiles()[0].first, u"game.exe");
    EXPECT_FALSE(checker.IsRunnable());
    // A fast check has not looked at the installed files, so it never declares them runnable and
    // gives this fixed reason.
    EXPECT_EQ(checker.RunBlockerText(), u"run blocker: [cmd - fast check]");
    // Without a previous description the fast flag is cleared and the disk is read.
    TestChecker noPrevious;
    noPrevious.InitFast(folder.path(), u"Launcher.exe", "en", next, "", &queue);
    Run(noPrevious);
    // Now the empty folder counts, and both files of kClient are needed.
    EXPECT_EQ(noPrevious.NeededFiles().size(), 2u);
}

// A run killed while it unpacked leaves the new bytes beside the file they were to replace; the
// next full check removes them whether or not the cleanup of unlisted files may run (here it
// may not: nothing is registered and there is no previous description).
TEST_F(CheckerTest, FullCheckRemovesWhatAKilledUnpackingLeftBesideListedFiles)
{
    Install(kClient);
    PutFile(folder / u"game.exe.unpacking~", "half of the new program");
    PutFile(folder / u"data\\level.dat.unpacking~", "");
    // There is no listed file named stray, so this one is not recognised as a leftover of
    // unpacking and must survive.
    PutFile(folder / u"stray.unpacking~", "not beside a listed file");
    const std::string xml = Describe({{"full", "Client.pkg", 500, kClient, ""}});
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, false);
    EXPECT_EQ(Run(checker).back(), crFinished);
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(Exists("game.exe.unpacking~"));
    EXPECT_FALSE(Exists("data\\level.dat.unpacking~"));
    EXPECT_TRUE(Exists("stray.unpacking~"));
    // Only the leftovers go; the listed files beside them keep their contents and, as the empty
    // queue shows, are not fetched again.
    EXPECT_EQ(GetFile(folder / u"game.exe"), kClient.at("game.exe"));
}

TEST_F(CheckerTest, EmptyAndLargeFilesAreCheckedInChunks)
{
    // An empty file listed with the CRC zlib gives it (0) is up to date.
    std::string large(20 * 1024 * 1024 + 123, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::map<std::string, std::string> files = {{"empty.txt", ""}, {"large.bin", large}};
    Install(files);
    const std::string xml = Describe({{"full", "Client.pkg", 5, files, ""}});
    TestChecker checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
    Run(checker);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(checker.IsRunnable());
    // Set to a value that differs from the start of a CRC, so a computation that continued from
    // the caller's value would give a wrong result.
    uint32_t crc = 1;
    int64_t size = 0;
    uint32_t error = 0;
    // Far smaller than the file of 20971643 bytes; the CRC has to match the one zlib computes in a
    // single call regardless.
    std::vector<uint8_t> buffer(16);
    ASSERT_TRUE(ComputeFileCrc(folder / u"large.bin", buffer, crc, size, error));
    EXPECT_EQ(crc, ZlibCrc(large));
    EXPECT_EQ(size, static_cast<int64_t>(large.size()));
    EXPECT_FALSE(ComputeFileCrc(folder / u"missing", buffer, crc, size, error));
}

TEST_F(CheckerTest, UnchosenExtraApplicationIsNeitherQueuedNorDeleted)
{
    const std::map<std::string, std::string> tool = {{"tool\\tool.exe", "tool"}};
    Install(tool);
    const std::string info =
        "<INFO lang=\"en\"><NAME>Tool</NAME><EXEC>tool\\tool.exe</EXEC></INFO>";
    const std::map<std::string, std::string> tool2 = {{"tool\\tool.exe", "tool v2"}};
    const std::string xml = Describe({{"ext", "Tool.pkg", 5, tool2, info}});
    TestChecker checker;
    checker.SetInstallationRegistered(true);
    // The tool on disk is older than the one described and nobody chose it, so the difference must
    // not queue its pack.
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
    Run(checker);
    EXPECT_TRUE(queue.empty());
    checker.Init(folder.path(), u"Launcher.exe", "en",
                 Describe({{"ext", "Tool.pkg", 5, tool, info}}), "", &queue, true, true);
    Run(checker);
    // Looked at after both checks, so the file has survived once as outdated and once as up to
    // date.
    EXPECT_TRUE(Exists("tool\\tool.exe"));
}

TEST_F(CheckerTest, AddPackageModeChecksOnlyTheNamedAddPacks)
{
    PutFile(folder / u"stray.bin", "user data");
    PutFile(folder / u"addpkg.dat", std::string(128, '\0'));
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""},
                                      {"add", "Music.pkg", 7, {{"music\\a.ogg", "a"}}, ""},
                                      {"add", "Voice.pkg", 9, {{"voice\\b.ogg", "b"}}, ""}});
    TestChecker checker;
    checker.SetInstallationRegistered(true);
    checker.Init(folder.path(), u"Launcher.exe", "en", xml, xml, &queue, true, true);
    // Called after Init to narrow the check. The files of all three packs are missing, yet only
    // the named Voice.pkg may be queued, not Music.pkg or the full pack.
    checker.InitAddPackages(folder.path(), xml, &queue, {u"Voice.pkg"});
    EXPECT_EQ(Run(checker).back(), crFinished);
    EXPECT_EQ(QueueNames(), (std::vector<std::string>{"Voice.pkg"}));
    EXPECT_TRUE(Exists("stray.bin")); // not runnable in add-package mode: no cleanup
}

TEST_F(CheckerTest, SecondCheckStartsFromEmptyResults)
{
    const std::string info = "<INFO lang=\"en\"><NAME>Tool</NAME><EXEC>tool.exe</EXEC></INFO>";
    const std::string xml = Describe({{"ext", "Tool.pkg", 5, {{"tool.exe", "t"}}, info},
                                      {"full", "Client.pkg", 5, kClient, ""}});
    TestChecker checker;
    // The second round uses the same checker. If Init kept earlier results, the counts would grow,
    // for instance from 1 application to 2.
    for (int round = 0; round < 2; ++round) {
        checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
        Run(checker);
        std::vector<ExtAppChoice> apps;
        checker.GetNewExtApps(apps);
        EXPECT_EQ(apps.size(), 1u) << round;
        // These are the two files of kClient; tool.exe is missing as well but belongs to an
        // application that was not chosen.
        EXPECT_EQ(checker.NeededFiles().size(), 2u) << round;
        EXPECT_EQ(checker.Description().extApps.size(), 1u) << round;
    }
}

// The controller accepts a finish message only for the result the checker recorded: a new
// check of any kind forgets the last one when it is set up, before its thread runs.
TEST_F(CheckerTest, NewCheckForgetsTheLastResultBeforeItsThreadRuns)
{
    const std::string xml = Describe({{"full", "Client.pkg", 5, kClient, ""}});
    TestChecker checker;
    for (int kind = 0; kind < 3; ++kind) {
        // A full check is run first in each round, so there is a recorded crFinished for the
        // following set-up to forget.
        checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
        ASSERT_EQ(Run(checker), (std::vector<int>{crDescriptionReady, crFinished})) << kind;
        ASSERT_EQ(checker.LastResult(), crFinished) << kind;
        if (kind == 0)
            checker.Init(folder.path(), u"Launcher.exe", "en", xml, "", &queue, true, true);
        else if (kind == 1)
            checker.InitFast(folder.path(), u"Launcher.exe", "en", xml, xml, &queue);
        else
            checker.InitAddPackages(folder.path(), xml, &queue, {u"Client.pkg"});
        // No thread has been started since the set-up, so the value -1, meaning no result, can
        // only come from the Init call itself.
        EXPECT_EQ(checker.LastResult(), -1) << kind;
    }
}

// Outside reference: a pack made by python's zipfile, extracted by unzip, described with
// python's zlib CRCs.
TEST_F(CheckerTest, FolderExtractedByUnzipMatchesPythonDescription)
{
    if (!CanRunHostTools() || std::system("command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 and unzip cannot be run from this build (Windows program)";
    // The script gets the temporary folder as its argument and has to leave update.xml and an
    // install folder there, which the following lines read.
    const std::string script = std::string("python3 ") + LAUNCHER_SOURCE_DIR +
                               "/tests/update/make_checker_fixture.py " + folder.native();
    ASSERT_EQ(std::system(script.c_str()), 0);
    const std::string xml = GetFile(folder / u"update.xml");
    const std::u16string install = folder / u"install";
    PutFile(install + u"\\user.cfg", "mine");
    PutFile(install + u"\\screenshots\\shot.png", "mine");
    PutFile(install + u"\\Client.log", "log");
    {
        TestChecker checker;
        checker.Init(install, u"Launcher.exe", "en", xml, xml, &queue, true, true);
        EXPECT_EQ(Run(checker).back(), crFinished);
        EXPECT_TRUE(queue.empty());
        EXPECT_TRUE(checker.IsRunnable());
    }
    std::string level = GetFile(install + u"\\data\\Level1.dat");
    ASSERT_FALSE(level.empty());
    // Flips the lowest bit of the middle byte. The length is unchanged, so only the CRC can reveal
    // it.
    level[level.size() / 2] ^= 1;
    PutFile(install + u"\\data\\Level1.dat", level);
    {
        TestChecker checker;
        checker.Init(install, u"Launcher.exe", "en", xml, xml, &queue, true, true);
        Run(checker);
        EXPECT_EQ(QueueNames(), (std::vector<std::string>{"client.zip"}));
    }
    // Checked after both runs, so the user's files have passed one check of an intact folder and
    // one of a damaged folder.
    EXPECT_TRUE(LocalFileExists(install + u"\\user.cfg"));
    EXPECT_TRUE(LocalFileExists(install + u"\\screenshots\\shot.png"));
    EXPECT_TRUE(LocalFileExists(install + u"\\Client.log"));
}

} // namespace
