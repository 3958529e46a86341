/*
 * Runs ProcessPipeCommand against in-memory fakes and checks what it reads, calls, sends and logs.
 * A DispatchRun holds a session with its own fakes: a test queues bytes with Command, sets the
 * failures it wants, and Go dispatches once. Worker calls are joined in one string and messages
 * are kept in a list, so their order is tested too. The last two tests use a session without a
 * pipe, for error codes and paced progress.
 */
#include "assistant/command_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Message {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    bool operator==(const Message& o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

// Lets a failed comparison print messages readably, the message number in hex and both parameters
// in decimal.
std::ostream& operator<<(std::ostream& os, const Message& m)
{
    return os << std::hex << "{0x" << m.message << ", " << std::dec << m.wParam << ", " << m.lParam
              << "}";
}

class FakeLog : public IAssistantLog {
public:
    void Line(const std::u16string& text) override { lines.push_back(text); }
    std::vector<std::u16string> lines;
};

class FakeMessages : public IAssistantMessages {
public:
    void Send(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        sent.push_back({message, wParam, lParam});
    }
    std::vector<Message> sent;
};

class FakeEnvironment : public IAssistantEnvironment {
public:
    // Time moves only when it is asked for: the first call gives 1100, the next 1200. Tests set
    // step to control pacing without waiting.
    uint32_t Ticks() override { return ticks += step; }
    uint32_t LastError() override { return 0; }
    uint32_t ticks = 1000;
    uint32_t step = 100; // every call is far enough apart for pacing
};

class FakePipe : public IAssistantPipe {
public:
    bool Connect(const std::u16string& name, uint32_t& error) override
    {
        // Stored before the outcome is decided, so the name can be checked after a failed
        // connection too.
        connectedName = name;
        error = connectError;
        return connectError == 0;
    }
    bool ServerOwnsLauncherWindow() override { return ownsWindow; }
    bool Read(void* buffer, size_t count) override
    {
        // A read is all or nothing: if fewer than count bytes are left it fails and offset stays.
        // Since offset never passes the end, the subtraction cannot wrap.
        if (bytes.size() - offset < count)
            return false;
        std::memcpy(buffer, bytes.data() + offset, count);
        offset += count;
        return true;
    }
    void Close() override { closed = true; }

    void Append(const void* data, size_t count)
    {
        auto p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + count);
    }

    uint32_t connectError = 0;
    bool ownsWindow = true;
    std::u16string connectedName;
    std::vector<unsigned char> bytes;
    size_t offset = 0;
    bool closed = false;
};

// Records the calls and sets the codes a test asks for.
class FakeWorkers : public IAssistantWorkers {
public:
    explicit FakeWorkers(AssistantSession& s) : session(s) {}
    void StartCancelWatcher() override { calls += "watch;"; }
    void DropMissingInstallDirs() override { calls += "drop;"; }
    bool InstallClient(int slot) override
    {
        calls += "install(" + std::to_string(slot) + ");";
        return Fail();
    }
    bool InstallKB() override
    {
        calls += "kb;";
        return Fail();
    }
    bool Uninstall() override
    {
        calls += "uninstall;";
        return Fail();
    }
    bool GetRights() override
    {
        calls += "rights;";
        return Fail();
    }
    bool IconUpdate() override
    {
        calls += "icons;";
        return Fail();
    }
    bool KillClientProcesses() override
    {
        calls += "kill;";
        // Reports failure without setting a code, unlike the workers that use Fail, so the code in
        // KillFailureGives14 has to come from the dispatcher.
        return killOk;
    }
    bool SetLongName() override
    {
        calls += "rename;";
        return Fail();
    }

    bool Fail()
    {
        // The code goes into the session before the worker returns, where the dispatcher can find
        // it for the result message. Code 0 leaves the session alone and means success.
        if (code != 0)
            session.setLastAssistantError(code);
        return code == 0;
    }

    AssistantSession& session;
    std::string calls;
    int code = 0;
    bool killOk = true;
};

struct DispatchRun {
    // Members are built in the order they are declared. The session takes references to log,
    // messages and env, and the workers one to the session, so this order must stay.
    FakeLog log;
    FakeMessages messages;
    FakeEnvironment env;
    AssistantSession session{log, messages, env};
    FakePipe pipe;
    FakeWorkers workers{session};

    void Command(int32_t command, int32_t iconCount = 0, bool withRecord = true)
    {
        // Builds the bytes as the launcher sends them: a 4-byte command, the record that repeats
        // it, then iconCount icon records. Without a record only the 4 bytes are queued.
        pipe.Append(&command, 4);
        if (!withRecord)
            return;
        AssistantCommandRecord record{};
        record.nCommand = command;
        record.nIconCount = iconCount;
        SetFieldText(record.chLauncherName, u"Launcher.exe");
        pipe.Append(&record, sizeof record);
        for (int i = 0; i < iconCount; ++i) {
            IconRecord icon{};
            icon.Action = 1;
            pipe.Append(&icon, sizeof icon);
        }
    }

    // The file name in the path becomes part of the pipe name, and 4242 is expected back as the
    // first parameter of a successful init message.
    bool Go() { return ProcessPipeCommand(session, pipe, workers, u"C:\\Temp\\Kelvash.exe", 4242); }
};

constexpr uint32_t kInit = eWindowsMessage_KelvashInitResult;
constexpr uint32_t kWork = eWindowsMessage_KelvashWorkResult;

// Progress is sent as a work result too, with 6 where a final result has its command number.
Message P(int percent)
{
    return {kWork, 6, percent};
}
Message R(int command, int code)
{
    return {kWork, static_cast<uint64_t>(command), code};
}

} // namespace

TEST(AssistantWireDispatch, CommandRows)
{
    struct Row {
        int command;
        int workerCode;
        std::string calls;
        std::vector<Message> after; // messages after the init result
    };
    // A failing worker does not cut progress short: install with code 6 still sends 100 before its
    // result. Commands 6 and 9 start the cancel watcher but call no worker and send no result.
    const std::vector<Row> rows = {
        {1, 0, "watch;drop;install(-1);", {P(0), P(5), P(100), R(1, 0)}},
        {1, 6, "watch;drop;install(-1);", {P(0), P(5), P(100), R(1, 6)}},
        {2, 0, "watch;kb;", {P(0), P(100), R(2, 0)}},
        {2, 17, "watch;kb;", {P(0), P(100), R(2, 17)}},
        {3, 0, "watch;uninstall;", {R(3, 0)}},
        {3, 14, "watch;uninstall;", {R(3, 14)}},
        {4, 4, "watch;rights;", {R(4, 4)}},
        {5, 0, "watch;icons;", {P(50), P(100), R(5, 0)}},
        {7, 0, "watch;kill;", {R(7, 0)}},
        {8, 1, "watch;rename;", {R(8, 1)}},
        {6, 0, "watch;", {}},
        {9, 0, "watch;", {}},
    };
    for (const Row& row : rows) {
        DispatchRun run;
        run.workers.code = row.workerCode;
        // Each record announces two icons, even for commands that do not use them, so the offset
        // check at the end shows that they are read all the same. InstallKB is sent without a
        // record.
        run.Command(row.command, 2, row.command != eLauncherCmd_InstallKB);
        // True here means that the command was dispatched; a worker's failure shows only in the
        // result message.
        EXPECT_TRUE(run.Go()) << row.command;
        EXPECT_EQ(run.workers.calls, row.calls) << row.command;
        std::vector<Message> expected = {{kInit, 4242, 0}};
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(run.messages.sent, expected) << row.command;
        EXPECT_TRUE(run.pipe.closed);
        EXPECT_EQ(run.log.lines.back(), u"Pipe closed");
        EXPECT_EQ(run.pipe.offset, run.pipe.bytes.size()) << "every byte read: " << row.command;
    }
}

TEST(AssistantWireDispatch, PipeNameAndLogLine)
{
    DispatchRun run;
    // Command 6 calls no worker, which leaves just the connection to look at.
    run.Command(6);
    run.Go();
    EXPECT_EQ(run.pipe.connectedName, u"\\\\.\\pipe\\launcher_Kelvash.exe");
    EXPECT_EQ(run.log.lines.front(), u"OpenPipe '\\\\.\\pipe\\launcher_Kelvash.exe' - ok");
}

TEST(AssistantWireDispatch, KillFailureGives14)
{
    DispatchRun run;
    run.workers.killOk = false;
    run.Command(7);
    run.Go();
    EXPECT_EQ(run.messages.sent.back(), R(7, CntKillProcess));
}

TEST(AssistantWireDispatch, ConnectionFailureSendsErrorAnd11)
{
    DispatchRun run;
    run.pipe.connectError = 231; // ERROR_PIPE_BUSY after five tries
    EXPECT_FALSE(run.Go());
    // On failure the init message carries the system error and 11 in place of 4242 and 0, and no
    // work result follows.
    EXPECT_EQ(run.messages.sent, (std::vector<Message>{{kInit, 231, 11}}));
    EXPECT_EQ(run.log.lines.front(), u"OpenPipe '\\\\.\\pipe\\launcher_Kelvash.exe' - fail");
    EXPECT_EQ(run.workers.calls, "");
}

TEST(AssistantWireDispatch, ServerThatDoesNotOwnTheWindowIsRefused)
{
    DispatchRun run;
    run.pipe.ownsWindow = false;
    // A valid command is waiting, so an offset of 0 proves that it was left unread and not merely
    // absent.
    run.Command(4);
    EXPECT_FALSE(run.Go());
    EXPECT_EQ(run.messages.sent, (std::vector<Message>{{kInit, 5, 11}}));
    EXPECT_EQ(run.pipe.offset, 0u) << "no command read from a foreign server";
    EXPECT_EQ(run.workers.calls, "");
}

TEST(AssistantWireDispatch, ReadAndCommandFailures)
{
    { // no command at all
        DispatchRun run;
        EXPECT_FALSE(run.Go());
        // With no command read there is no number to report, so the result names command 0.
        EXPECT_EQ(run.messages.sent.back(), R(0, CntReadPipe));
        EXPECT_EQ(run.session.LastResult(), CntReadPipe);
    }
    // 0 and 10 lie just outside the accepted commands 1 to 9, and -1 covers the sign.
    for (int32_t bad : {0, 10, -1}) {
        DispatchRun run;
        run.Command(bad);
        EXPECT_FALSE(run.Go());
        EXPECT_EQ(run.messages.sent.back(),
                  (Message{kWork, static_cast<uint32_t>(bad), UnknownPipeCmd}));
        EXPECT_EQ(run.workers.calls, "");
    }
    { // truncated record: 12, not stored as the last result
        DispatchRun run;
        int32_t command = 1;
        run.pipe.Append(&command, 4);
        run.pipe.Append(std::vector<unsigned char>(5000).data(), 5000);
        EXPECT_FALSE(run.Go());
        EXPECT_EQ(run.messages.sent.back(), R(1, CntReadPipe));
        EXPECT_EQ(run.session.LastResult(), NoError);
        EXPECT_EQ(run.workers.calls, "");
    }
    { // an icon record missing
        DispatchRun run;
        run.Command(5, 3);
        // The record still announces three icons, but the bytes now run out before the third is
        // complete.
        run.pipe.bytes.resize(run.pipe.bytes.size() - 654);
        EXPECT_FALSE(run.Go());
        EXPECT_EQ(run.messages.sent.back(), R(5, CntReadPipe));
    }
}

TEST(AssistantWireDispatch, IconCountIsBounded)
{
    for (int32_t count : {-1, kMaxIconRecords + 1, 0x7FFFFFFF}) {
        DispatchRun run;
        run.Command(5, 0);
        // Command has queued a count of 0; the bad count is written over it in place, past the 4
        // bytes of the command number.
        AssistantCommandRecord* record =
            reinterpret_cast<AssistantCommandRecord*>(run.pipe.bytes.data() + 4);
        record->nIconCount = count;
        EXPECT_FALSE(run.Go());
        EXPECT_EQ(run.messages.sent.back(), R(5, CntReadPipe)) << count;
        EXPECT_TRUE(run.session.icons.empty());
    }
    DispatchRun run;
    // The limit itself is still accepted; one more was refused in the loop above.
    run.Command(5, kMaxIconRecords);
    EXPECT_TRUE(run.Go());
    EXPECT_EQ(run.session.icons.size(), static_cast<size_t>(kMaxIconRecords));
}

TEST(AssistantWireDispatch, InstallKbReadsOnlyTheCommand)
{
    DispatchRun run;
    run.Command(2, 0, false);
    int32_t cancel = 9; // whatever follows belongs to the cancel watcher
    run.pipe.Append(&cancel, 4);
    EXPECT_TRUE(run.Go());
    // Only the 4 bytes of the command were taken, so the 9 is still in the pipe, and the session's
    // record keeps its empty fields.
    EXPECT_EQ(run.pipe.offset, 4u);
    EXPECT_EQ(FieldText(run.session.record.chInstallFolder), u"");
}

TEST(AssistantWireDispatch, LauncherNameIsCopiedBeforeDispatch)
{
    DispatchRun run;
    run.Command(4);
    run.Go();
    EXPECT_EQ(run.session.launcherName, u"Launcher.exe");
}

TEST(AssistantWireDispatch, ErrorCodeIsLoggedAndLastOneWins)
{
    FakeLog log;
    FakeMessages messages;
    FakeEnvironment env;
    AssistantSession session(log, messages, env);
    // The second call replaces the first code instead of keeping the earliest. The lastError in
    // the log line is the 0 that FakeEnvironment returns.
    session.setLastAssistantError(4);
    session.setLastAssistantError(9);
    EXPECT_EQ(session.LastResult(), 9);
    EXPECT_EQ(log.lines.back(), u"setLastAssistantError: error = 9, lastError = 0");
}

TEST(AssistantWireDispatch, PacedProgressInsideOneRun)
{
    FakeLog log;
    FakeMessages messages;
    FakeEnvironment env;
    env.step = 10;
    AssistantSession session(log, messages, env);
    session.SendProgress(0);
    // The second argument asks for pacing, which lets a message be dropped when it follows the
    // last one too closely. The 100 below is sent without it and so gets through after the same 10
    // ms.
    session.SendProgress(5, true); // 10 ms later: dropped
    session.SendProgress(100); // always
    EXPECT_EQ(messages.sent, (std::vector<Message>{P(0), P(100)}));

    // With two files the reports give 50 and then 99, not 100, even after the last file. The step
    // goes back to 100 so that pacing drops neither of them.
    session.ResetFileProgress(2);
    env.step = 100;
    session.ReportFileProgress();
    session.ReportFileProgress();
    EXPECT_EQ(messages.sent, (std::vector<Message>{P(0), P(100), P(50), P(99)}));
}
