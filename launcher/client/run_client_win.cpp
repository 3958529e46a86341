// Starting the game client, and the download tasks of a client that started the launcher with
// "/download": its pipe, its messages and addpkg.dat.
#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/utf_text.h"
#include "foundation/wide_text_win.h"
#include "launcher/client/client_command_line.h"
#include "launcher/client/client_start_win.h"
#include "launcher/client/client_tasks.h"
#include "launcher/client/process_match_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"
#include "launcher/messages/message_rules.h"
#include "launcher/pages/text_format.h"
#include "launcher/placeholders_win.h"

namespace {

// The client writes a task's text before it posts the task; a text that has not fully arrived
// after this long is not waited for on the UI thread.
const DWORD kTaskTextWaitMs = 2000;

// The client did not start: language string 23 with the full name, on a fatal page with OK.
const int kClientStartFailedString = 23;

// A missing element at any level gives an empty marker, which BuildClientCommandLine takes as "no
// local run".
std::u16string LocalRunMarker(const tinyxml2::XMLDocument& config)
{
    const tinyxml2::XMLElement* root = config.RootElement();
    const tinyxml2::XMLElement* common = root ? root->FirstChildElement("common") : nullptr;
    const tinyxml2::XMLElement* marker =
        common ? common->FirstChildElement("localRunMarker") : nullptr;
    const char* text = marker ? marker->GetText() : nullptr;
    return text ? Utf8ToUtf16(text) : std::u16string();
}

} // namespace

// Gathers the inputs on the calling thread and leaves the start itself to RunClientThread, so
// returning from here says nothing about the client; the result comes later as a posted message.
// The order of the exits matters: a client that is already open is dealt with first, then a
// refused line, and only then are the thread's parameters allocated.
void CLogic::RunClient()
{
    Log(L"RunClient()");
    // Comes before all the exits below, so a changed selection is saved even when no client is
    // started.
    if (m_urlSelector.IsModified())
        m_urlSelector.SaveCUDFile(false);

    ClientCommandInput input;
    input.installFolder = Utf16(m_strInstallFolder);
    input.process = Utf16(ClientProgramName());
    // Only lengths are used, so the command has to begin with m_strProcess and one separator. With
    // "game.exe" (8 characters) and "game.exe -a -b" the cut is at 9 and leaves "-a -b"; a command
    // of 9 characters or fewer has no arguments.
    std::string args = m_strClientCommand.size() > m_strProcess.size() + 1
                           ? m_strClientCommand.substr(m_strProcess.size() + 1)
                           : std::string();
    input.processArgs = Utf16(Utf8ToWide(args));
    input.serverUrl = Utf8ToUtf16(m_urlSelector.SelectedURL());
    std::wstring appIdArgument = m_strAppId;
    // m_strAppId holds a ready-made argument, but BuildClientCommandLine adds the name and quotes
    // itself, so both are taken off here. For ' -appID "abc"' the prefix is 9 of 13 characters,
    // and 13 - 9 - 1 = 3 leaves abc without the closing quote. Text in another form leaves appId
    // empty.
    const std::wstring prefix = L" -appID \"";
    if (appIdArgument.compare(0, prefix.size(), prefix) == 0 &&
        appIdArgument.size() > prefix.size())
        input.appId =
            Utf16(appIdArgument.substr(prefix.size(), appIdArgument.size() - prefix.size() - 1));
    input.affiliateId = Utf8ToUtf16(ReadPlaceholder("AFFILIATE_ID", 136, "AFFILIATE_ID_HERE:"));
    input.referrerId = Utf8ToUtf16(ReadPlaceholder("REFERRER_ID", 137, "REFERRER_ID_HERE:"));
    input.promoCode = Utf8ToUtf16(ReadPlaceholder("PROMOCODE", 138, "PROMOCODE_HERE:"));
    input.updateUrl = Utf8ToUtf16(m_strUpdateUrl);
    input.localRunMarker = LocalRunMarker(m_configDoc);
    ClientCommand command = BuildClientCommandLine(input);
    // Not tied to ok: a dropped optional value is logged here too, and the start goes on without
    // it.
    if (!command.refused.empty())
        LogUtf8("RunClient() : refused " + command.refused +
                " (quotes, blanks or control "
                "characters)");

    HWND client = FindClientWindow();
    if (client && !IsMultiRunAllowed()) {
        ActivateClientWindow(client);
        return;
    }
    HWND dialog = DialogWindow();
    if (!command.ok) {
        // Uses the same message as a failed start in RunClientThread, so the window gets one kind
        // of failure report for both.
        PostToOwnWindow(eWindowsMessage_ClientStartFailed, 0, 0);
        return;
    }
    auto* params = new RunClientParams;
    params->dialog = dialog;
    params->commandLine = Wide(command.line);
    params->clientProgram = Wide(command.program);
    params->waitMs = ClientStartWaitMs();
    params->ownPosts = m_ownPosts;
    m_bClientStartFailed = false;
    Log(L"RunClient() : CreateThread");
    // Once the thread exists it owns params and may have deleted them before this call returns, so
    // they must not be touched after a success. They are freed here only when no thread was made.
    HANDLE thread = CreateThread(nullptr, 0, &RunClientThread, params, 0, nullptr);
    if (thread) {
        // Closing the handle does not stop the thread. From here on the start is merely pending;
        // whether the client came up is told by the thread's message.
        CloseHandle(thread);
        m_bClientStartPending = true;
    } else {
        delete params;
    }
    Log(m_bClientStartPending ? L"  .. ok" : L"  .. fail");
}

void CLogic::ShowClientStartFailed()
{
    std::u16string text = FormatText(Utf16(GetLangString(kClientStartFailedString)),
                                     {FormatArg::Text(Utf16(m_strFullNameW))});
    ShowMessage(Wide(text), msFatal, mbOk, false);
}

std::wstring CLogic::ClientProgramName() const
{
    return Utf8ToWide(m_strProcess);
}

// Without an install folder the launcher's own folder is used. The match is by full path within
// this session, so a client installed elsewhere or run by another session does not count.
bool CLogic::IsClientRunning()
{
    std::wstring program =
        (m_strInstallFolder.empty() ? GetModuleDirectory() : m_strInstallFolder) + L"\\" +
        ClientProgramName();
    return !FindProcessesByPath(program).empty();
}

// The controller and the client pipe as the task handling sees them.
class CLogic::ClientTaskLink : public ClientTaskPort {
public:
    // Keeps only a reference to the controller; the link is made on the stack for a single call
    // and must not outlive it.
    explicit ClientTaskLink(CLogic& logic) : m_logic(logic) {}

    // Polls with PeekNamedPipe and reads only once all count bytes are there, so a text that
    // arrives late or in part costs a limited wait instead of blocking in Read. Bytes beyond count
    // stay in the pipe for the next task.
    bool ReadPipe(uint8_t* buffer, uint32_t count) override
    {
        if (!m_logic.m_clientPipe.IsOpen())
            return false;
        HANDLE pipe = m_logic.m_clientPipe.Handle();
        DWORD start = GetTickCount();
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
                return false;
            if (available >= count)
                break;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 it gives 32 ms.
            if (GetTickCount() - start > kTaskTextWaitMs)
                return false;
            Sleep(20);
        }
        return m_logic.m_clientPipe.Read(buffer, count);
    }
    void DrainPipe(uint32_t count) override
    {
        if (!m_logic.m_clientPipe.IsOpen())
            return;
        uint8_t scratch[512];
        DWORD available = 0;
        // Peeking before each read keeps this from blocking; it stops when the pipe is empty or
        // broken. With 3000 bytes to drop and all of them waiting, five chunks of 512 are read and
        // then one of 440.
        while (count > 0 &&
               PeekNamedPipe(m_logic.m_clientPipe.Handle(), nullptr, 0, nullptr, &available,
                             nullptr) &&
               available > 0) {
            DWORD chunk = available < sizeof scratch ? available : sizeof scratch;
            if (chunk > count)
                chunk = count;
            if (!m_logic.m_clientPipe.Read(scratch, chunk))
                return;
            count -= chunk;
        }
    }
    void PostTaskState(int id, int state) override
    {
        // Without a client window the answer is dropped. Posting does not wait for the client to
        // handle it.
        if (m_logic.m_hClientWindow)
            PostMessageW(m_logic.m_hClientWindow, eWindowsMessage_TaskState,
                         static_cast<WPARAM>(id), state);
    }
    // A posted message is handled after the running task call has returned, when the list and the
    // waiting flag are settled.
    void PostLookAtTasks() override { m_logic.PostToOwnWindow(eWindowsMessage_ClientTask, 0, 0); }
    bool IsPackListed(const std::u16string& name) override
    {
        return m_logic.m_checker.Add(name, true);
    }
    void ListPack(const std::u16string& name) override { m_logic.m_checker.Add(name, false); }
    const std::set<std::u16string>& AddPacks() override
    {
        // Parsed again on each call, so the names match the current m_strUpdateXml. The caller
        // gets a reference to the member, whose contents the next call replaces.
        m_addPacks = ReadAddPackNames(m_logic.m_strUpdateXml);
        return m_addPacks;
    }
    void StartCheck() override { m_logic.InitCheckThread(); }
    void ShowWaitingPage() override { m_logic.ShowProgressPage(6); }
    void Finish() override { m_logic.Finish(); }
    void Log(const std::string& line) override { m_logic.LogUtf8(line); }

private:
    CLogic& m_logic;
    std::set<std::u16string> m_addPacks;
};

void CLogic::OnClientTask(WPARAM id, LPARAM byteCount, bool ownLook)
{
    ClientTaskLink link(*this);
    // The state holds references, so the task handling changes the controller's own list and flag
    // and nothing has to be copied back.
    ClientTaskState state{m_clientTasks, m_bWaitingForClientTask};
    HandleClientTask(state, link, static_cast<int>(id), static_cast<intptr_t>(byteCount), ownLook);
}

bool CLogic::CompleteClientTask()
{
    ClientTaskLink link(*this);
    ClientTaskState state{m_clientTasks, m_bWaitingForClientTask};
    // Without the :: the name would find this member function, which takes no arguments, and the
    // call would not compile.
    return ::CompleteClientTask(state, link);
}
