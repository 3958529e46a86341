#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/utf_text.h"
#include "launcher/client/client_command_line.h"
#include "launcher/client/client_tasks.h"

namespace {

// Command-line splitting as documented for CommandLineToArgvW (arguments after the program):
// blanks and tabs separate arguments outside quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes; 2n+1 give n backslashes and a literal quote;
// other backslashes are literal; "" inside quotes gives a literal quote. The program name
// ends at the closing quote when quoted, else at the first blank.
std::vector<std::u16string> ParseArgv(const std::u16string& line)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    std::u16string program;
    if (!line.empty() && line[0] == u'"') {
        size_t end = line.find(u'"', 1);
        program = line.substr(1, end - 1);
        i = end == std::u16string::npos ? line.size() : end + 1;
    } else {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t')
            program += line[i++];
    }
    args.push_back(program);
    while (true) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= line.size())
            break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size()) {
            char16_t c = line[i];
            if (c == u'\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(n, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

std::string Joined(const std::vector<std::u16string>& args)
{
    std::string out;
    for (const auto& a : args)
        out += "[" + Utf16ToUtf8(a) + "]";
    return out;
}

ClientCommandInput SampleInput()
{
    ClientCommandInput input;
    input.installFolder = u"C:\\Games\\Kelvash Online";
    input.process = u"bin\\KelvashGame.exe";
    input.processArgs = u"-windowed";
    input.serverUrl = u"https://login1.kelvash.example/";
    input.appId = u"AppID_Kelvash Online_-12345";
    input.updateUrl = u"https://update.kelvash.example/client/";
    input.localRunMarker = u"127.0.0.1";
    return input;
}

} // namespace

TEST(ClientCommandLine, QuotingReadsBackUnchanged)
{
    const char16_t* values[] = {u"plain",  u"two words", u"",        u"tab\there", u"a\\b",
                                u"ends\\", u"ends \\\\", u"q\"uote", u"\\\"both",  u"trail\\ "};
    for (const char16_t* value : values) {
        std::u16string line = u"p.exe " + QuoteArgument(value) + u" next";
        auto args = ParseArgv(line);
        ASSERT_EQ(args.size(), 3u) << Utf16ToUtf8(line);
        EXPECT_EQ(args[1], value) << Utf16ToUtf8(line);
        EXPECT_EQ(args[2], u"next") << Utf16ToUtf8(line);
    }
    EXPECT_EQ(QuoteArgument(u"abc"), u"abc");
    EXPECT_EQ(QuoteArgument(u"a b\\"), u"\"a b\\\\\"");
}

TEST(ClientCommandLine, Table)
{
    struct Case {
        const char* what;
        ClientCommandInput input;
        bool ok;
        std::vector<std::u16string> args;
        const char* refused;
    };
    std::u16string program = u"C:\\Games\\Kelvash Online\\bin\\KelvashGame.exe";
    std::vector<Case> cases;
    {
        Case c{"empty placeholders add nothing, remote update URL: no -localRun",
               SampleInput(),
               true,
               {program, u"-windowed", u"-server", u"https://login1.kelvash.example/", u"-appID",
                u"AppID_Kelvash Online_-12345"},
               ""};
        cases.push_back(c);
    }
    {
        Case c{"placeholders with blanks, local run", SampleInput(), true, {}, ""};
        c.input.affiliateId = u"aff 1";
        c.input.referrerId = u"ref\\";
        c.input.promoCode = u"SPRING SALE\\\\";
        c.input.updateUrl = u"http://127.0.0.1:8080/client/";
        c.args = {program,         u"-windowed",
                  u"-server",      u"https://login1.kelvash.example/",
                  u"-appID",       u"AppID_Kelvash Online_-12345",
                  u"-affiliateid", u"aff 1",
                  u"-referrerid",  u"ref\\",
                  u"-promocode",   u"SPRING SALE\\\\",
                  u"-localRun"};
        cases.push_back(c);
    }
    {
        Case c{"placeholder with a quote is left out", SampleInput(), true, {}, "referrer id"};
        c.input.referrerId = u"x\" -evil \"y";
        c.input.promoCode = u"P1";
        c.input.processArgs.clear();
        c.args = {program,
                  u"-server",
                  u"https://login1.kelvash.example/",
                  u"-appID",
                  u"AppID_Kelvash Online_-12345",
                  u"-promocode",
                  u"P1"};
        cases.push_back(c);
    }
    {
        Case c{"control character in a placeholder", SampleInput(), true, {}, "affiliate id"};
        c.input.affiliateId = u"a\nb";
        c.args = {program,    u"-windowed",
                  u"-server", u"https://login1.kelvash.example/",
                  u"-appID",  u"AppID_Kelvash Online_-12345"};
        cases.push_back(c);
    }
    const char16_t* badUrls[] = {u"https://x/ -evil", u"https://x/\"", u"https://x/\t",
                                 u"https://x/\x7f", u""};
    for (const char16_t* url : badUrls) {
        Case c{"server address refused", SampleInput(), false, {}, "server address"};
        c.input.serverUrl = url;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        ClientCommand command = BuildClientCommandLine(c.input);
        EXPECT_EQ(command.ok, c.ok) << c.what;
        EXPECT_EQ(command.refused, c.refused) << c.what;
        EXPECT_EQ(command.program, program) << c.what;
        if (c.ok)
            EXPECT_EQ(Joined(ParseArgv(command.line)), Joined(c.args))
                << c.what << ": " << Utf16ToUtf8(command.line);
        else
            EXPECT_TRUE(command.line.empty()) << c.what;
    }
}

TEST(ClientCommandLine, ArgumentOrderAndNamesAsWritten)
{
    ClientCommandInput input = SampleInput();
    input.affiliateId = u"A";
    input.referrerId = u"R";
    input.promoCode = u"P";
    input.localRunMarker = u"kelvash.example";
    EXPECT_EQ(Utf16ToUtf8(BuildClientCommandLine(input).line),
              "\"C:\\Games\\Kelvash Online\\bin\\KelvashGame.exe\" -windowed -server "
              "https://login1.kelvash.example/ -appID \"AppID_Kelvash Online_-12345\" "
              "-affiliateid A -referrerid R -promocode P -localRun");
    input.localRunMarker.clear();
    EXPECT_EQ(BuildClientCommandLine(input).line.find(u"-localRun"), std::u16string::npos);
}

TEST(ClientTasks, Splitting)
{
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> names;
    } cases[] = {
        {u"a||b|", {u"a", u"", u"b"}}, {u"one", {u"one"}},  {u"", {}}, {u"|", {u""}},
        {u"a|b", {u"a", u"b"}},        {u"||", {u"", u""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Joined(SplitTaskText(c.text)), Joined(c.names)) << Utf16ToUtf8(c.text);
}

namespace {

// The client pipe and the controller, recorded.
class FakePort : public ClientTaskPort {
public:
    std::string pipe; // bytes waiting on the pipe
    bool pipeFails = false;
    std::set<std::u16string> listed;
    std::set<std::u16string> addPacks{u"addon.zip", u"maps.zip", u"voices.rar"};
    std::vector<std::string> events;

    void Write(const std::u16string& text)
    {
        for (char16_t c : text) {
            pipe += static_cast<char>(c & 0xFF);
            pipe += static_cast<char>(c >> 8);
        }
    }
    bool ReadPipe(uint8_t* buffer, uint32_t count) override
    {
        if (pipeFails || pipe.size() < count)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = static_cast<uint8_t>(pipe[i]);
        pipe.erase(0, count);
        return true;
    }
    void DrainPipe(uint32_t count) override
    {
        size_t dropped = count < pipe.size() ? count : pipe.size();
        events.push_back("drain " + std::to_string(dropped));
        pipe.erase(0, dropped);
    }
    void PostTaskState(int id, int state) override
    {
        events.push_back("state " + std::to_string(id) + "," + std::to_string(state));
    }
    void PostLookAtTasks() override { events.push_back("look"); }
    bool IsPackListed(const std::u16string& name) override { return listed.count(name) != 0; }
    void ListPack(const std::u16string& name) override
    {
        listed.insert(name);
        events.push_back("list " + Utf16ToUtf8(name));
    }
    const std::set<std::u16string>& AddPacks() override { return addPacks; }
    void StartCheck() override { events.push_back("check"); }
    void ShowWaitingPage() override { events.push_back("waiting page"); }
    void Finish() override { events.push_back("finish"); }
    void Log(const std::string& line) override { logs.push_back(line); }
    std::vector<std::string> logs;

    std::string Take()
    {
        std::string out;
        for (const auto& e : events)
            out += e + ";";
        events.clear();
        return out;
    }
};

class ClientTaskMachine : public ::testing::Test {
protected:
    std::list<ClientTask> tasks;
    bool waiting = true; // the waiting page is shown
    ClientTaskState state{tasks, waiting};
    FakePort port;

    void Send(int id, const std::u16string& text)
    {
        port.Write(text);
        HandleClientTask(state, port, id, static_cast<intptr_t>(text.size() * 2));
    }
};

} // namespace

TEST_F(ClientTaskMachine, NewPacksStartACheckAndCompleteWithState3)
{
    Send(7, u"addon.zip|maps.zip");
    EXPECT_EQ(port.Take(), "check;");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front().id, 7);
    EXPECT_EQ(tasks.front().packs.size(), 2u);
    EXPECT_FALSE(waiting);
    EXPECT_EQ(port.logs.back(), "New task received: addon.zip|maps.zip");

    // A second task while the first is checked waits in the list.
    Send(8, u"voices.rar");
    EXPECT_EQ(port.Take(), "");
    EXPECT_EQ(tasks.size(), 2u);

    CompleteClientTask(state, port);
    EXPECT_EQ(port.Take(), "list addon.zip;list maps.zip;state 7,3;waiting page;look;");
    EXPECT_TRUE(waiting);
    HandleClientTask(state, port, 0, 0);
    EXPECT_EQ(port.Take(), "check;");
    CompleteClientTask(state, port);
    EXPECT_EQ(port.Take(), "list voices.rar;state 8,3;waiting page;look;");
    HandleClientTask(state, port, 0, 0);
    EXPECT_EQ(port.Take(), "finish;");
}

TEST_F(ClientTaskMachine, ListedPacksAreAnsweredAtOnce)
{
    port.listed = {u"addon.zip"};
    Send(3, u"addon.zip");
    EXPECT_EQ(port.Take(), "state 3,3;look;");
    EXPECT_EQ(port.logs.back(), "New task received: addon.zip, (already loaded, skip)");
    EXPECT_TRUE(tasks.empty());
    // Part of a task already listed: only the rest is fetched.
    Send(4, u"addon.zip|maps.zip|");
    EXPECT_EQ(port.Take(), "check;");
    EXPECT_EQ(tasks.front().packs, std::set<std::u16string>{u"maps.zip"});
}

TEST_F(ClientTaskMachine, EmptyNamesBetweenBarsAreSkipped)
{
    Send(2, u"addon.zip||maps.zip||");
    EXPECT_EQ(port.Take(), "check;");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front().packs, (std::set<std::u16string>{u"addon.zip", u"maps.zip"}));
    // Nothing but bars: nothing to fetch.
    tasks.clear();
    Send(3, u"||");
    EXPECT_EQ(port.Take(), "state 3,3;look;");
}

TEST_F(ClientTaskMachine, RefusedTasksAreAnsweredWithState1AndLeaveThePipeClean)
{
    // Names that are no optional pack of the build, the empty name of "a||b|" among them.
    Send(1, u"a||b|");
    EXPECT_EQ(port.Take(), "state 1,1;");
    Send(3, u"../../Launcher.exe");
    EXPECT_EQ(port.Take(), "state 3,1;");
    // Too long or odd byte counts: the waiting bytes are dropped, nothing is read past 2046.
    port.Write(std::u16string(2048, u'x'));
    HandleClientTask(state, port, 4, 4096);
    EXPECT_EQ(port.Take(), "drain 4096;state 4,1;");
    // Only the refused text is dropped; the next task's text stays.
    port.pipe = "abc";
    port.Write(u"addon.zip");
    HandleClientTask(state, port, 5, 3);
    EXPECT_EQ(port.Take(), "drain 3;state 5,1;");
    HandleClientTask(state, port, 55, 18);
    EXPECT_EQ(port.Take(), "check;");
    tasks.clear();
    waiting = true;
    HandleClientTask(state, port, 6, 2048);
    EXPECT_EQ(port.Take(), "drain 0;state 6,1;");
    // A pipe that fails.
    port.pipeFails = true;
    HandleClientTask(state, port, 7, 8);
    EXPECT_EQ(port.Take(), "state 7,1;");
    EXPECT_TRUE(tasks.empty());
    // The longest allowed text is read whole.
    port.pipeFails = false;
    port.addPacks.insert(std::u16string(kMaxTaskPackName, u'p'));
    // Sixteen names of 63 characters and fifteen bars: 1023 characters.
    std::u16string text = std::u16string(kMaxTaskPackName, u'p');
    for (int i = 1; i < 16; ++i)
        text += u"|" + std::u16string(kMaxTaskPackName, u'p');
    ASSERT_EQ(text.size() * 2, 2046u);
    Send(8, text);
    EXPECT_EQ(port.Take(), "check;");
    EXPECT_TRUE(port.pipe.empty());
}

TEST_F(ClientTaskMachine, LookAtTasksWithoutTasksEndsTheLauncher)
{
    HandleClientTask(state, port, 0, 0);
    EXPECT_EQ(port.Take(), "finish;");
}

TEST_F(ClientTaskMachine, LookAtTasksWhileACheckRuns)
{
    // A task is pending and its check runs (the launcher does not wait for a task).
    struct Case {
        int id;
        bool ownLook;
        const char* actions;
    };
    const Case cases[] = {
        {0, true, ""}, // the launcher's own look, posted before the check started: stale
        {0, false, "finish;"}, // the client's look ends the launcher
        {9, false, "finish;"}, // a task message without text from the client, too
    };
    for (const Case& c : cases) {
        tasks.clear();
        waiting = true;
        Send(1, u"addon.zip");
        ASSERT_EQ(port.Take(), "check;");
        ASSERT_FALSE(waiting);
        HandleClientTask(state, port, c.id, 0, c.ownLook);
        EXPECT_EQ(port.Take(), c.actions) << c.id << " " << c.ownLook;
        EXPECT_EQ(tasks.size(), 1u);
    }
}

TEST(ClientTasks, TextFromBytesStopsAtNul)
{
    const uint8_t bytes[] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
    EXPECT_EQ(TaskTextFromBytes(bytes, sizeof bytes), u"ab");
    const uint8_t odd[] = {'a', 0, 'b'};
    EXPECT_EQ(TaskTextFromBytes(odd, sizeof odd), u"a");
}
