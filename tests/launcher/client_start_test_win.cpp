// The game client's start under Wine, against the stand-in client: the command line read back
// by the system's own CommandLineToArgvW, the start signal, and the end of a client that never
// signals.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/utf_text.h"
#include "foundation/wide_text_win.h"
#include "launcher/client/client_command_line.h"
#include "launcher/client/client_start_win.h"
#include "launcher/client/process_match_win.h"
#include "launcher/messages/message_rules.h"

namespace {

// Wine maps drive Z: to the Unix root by default, so joining it to the build directory gives
// CopyFileW a Windows path to a Unix file. LAUNCHER_BINARY_DIR has to be a string literal for the
// pieces to join.
const char kStandIn[] =
    "Z:" LAUNCHER_BINARY_DIR "/tests/standins/game_client/game_client_standin.exe";

// Copies the UTF-16 units one for one, which works because wchar_t has 16 bits on Windows; a
// surrogate pair stays a pair.
std::wstring Wide(const std::string& text)
{
    std::u16string u = Utf8ToUtf16(text);
    return std::wstring(u.begin(), u.end());
}

// Reads at most 65536 bytes in one call. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string ReadFileText(const std::wstring& path)
{
    // The share flags let the record be opened while a client that still runs holds it open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    return text;
}

bool WriteFileText(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    CloseHandle(file);
    return ok;
}

// Gives a test its own folder with a copy of the client in it. Because that path belongs to this
// test process, FindProcessesByPath(m_program) finds only clients started here. Script and record
// lie beside the copy in bin.
class ClientStart : public ::testing::Test {
protected:
    std::wstring m_root;
    std::wstring m_program;
    HWND m_window = nullptr;

    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The space in the folder name is needed: it makes an unquoted program path split into
        // several arguments.
        m_root = std::wstring(temp) + L"client start " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW((m_root + L"\\bin").c_str(), nullptr);
        m_program = m_root + L"\\bin\\KelvashGame.exe";
        ASSERT_TRUE(CopyFileW(Wide(kStandIn).c_str(), m_program.c_str(), FALSE));
        // A message-only window is enough to receive posts. They arrive in the queue of the thread
        // that creates it, so Start must pump messages on this same thread.
        m_window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        // The files go before their folders, since RemoveDirectoryW removes only empty ones. A
        // client must have ended by now, because the file of a running program cannot be deleted.
        DeleteFileW(m_program.c_str());
        DeleteFileW((m_root + L"\\bin\\client_script.txt").c_str());
        DeleteFileW((m_root + L"\\bin\\client_record.txt").c_str());
        RemoveDirectoryW((m_root + L"\\bin").c_str());
        RemoveDirectoryW(m_root.c_str());
    }

    // Runs the start thread and waits for the message it posts.
    UINT Start(const std::wstring& line, DWORD waitMs, DWORD& elapsed)
    {
        // On the heap because the block is handed to another thread; Start does not touch it after
        // CreateThread.
        auto* params = new RunClientParams;
        params->dialog = m_window;
        params->commandLine = line;
        params->clientProgram = m_program;
        params->waitMs = waitMs;
        DWORD start = GetTickCount();
        HANDLE thread = CreateThread(nullptr, 0, &RunClientThread, params, 0, nullptr);
        EXPECT_NE(thread, nullptr);
        UINT got = 0;
        // Gives up after 60 seconds and then returns 0, which equals neither expected message. The
        // unsigned subtraction stays right even if the tick counter wraps.
        while (!got && GetTickCount() - start < 60000) {
            MSG msg;
            while (PeekMessageW(&msg, m_window, 0, 0, PM_REMOVE)) {
                if (msg.message == eWindowsMessage_ExitRequest ||
                    msg.message == eWindowsMessage_ClientStartFailed)
                    got = msg.message;
            }
            Sleep(20);
        }
        elapsed = GetTickCount() - start;
        // The message may arrive before the thread has finished, so its end is awaited too.
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        return got;
    }

    std::vector<std::string> RecordedArgs()
    {
        std::istringstream lines(ReadFileText(m_root + L"\\bin\\client_record.txt"));
        std::vector<std::string> args;
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, 5, "argv ") == 0) {
                // The search starts at the index, so the space found is the one after it: in "argv
                // 1 -windowed" that is position 6 and the argument starts at 7. Later spaces stay
                // part of the argument.
                size_t space = line.find(' ', 5);
                args.push_back(line.substr(space + 1));
            }
        }
        return args;
    }
};

} // namespace

TEST_F(ClientStart, SignalledStartReadsBackItsArguments)
{
    ClientCommandInput input;
    input.installFolder = Utf16(m_root);
    input.process = u"bin\\KelvashGame.exe";
    input.processArgs = u"-windowed";
    input.serverUrl = u"http://127.0.0.1:8080/";
    input.appId = u"AppID_Kelvash Online_-42";
    input.affiliateId = u"aff 1";
    // A backslash just before a closing quote would escape that quote, so values ending in one
    // test the quoting. The next value adds a doubled backslash in the middle, which must come
    // back unchanged.
    input.referrerId = u"ends\\";
    input.promoCode = u"two\\\\ words\\";
    input.updateUrl = u"http://127.0.0.1:8080/client/";
    input.localRunMarker = u"127.0.0.1";
    ClientCommand command = BuildClientCommandLine(input);
    ASSERT_TRUE(command.ok);
    DWORD elapsed = 0;
    EXPECT_EQ(Start(std::wstring(command.line.begin(), command.line.end()), 30000, elapsed),
              static_cast<UINT>(eWindowsMessage_ExitRequest));
    // The update URL was given but has no argument of its own here. The list ends with -localRun;
    // the server URL contains the local run marker.
    std::vector<std::string> expected = {Utf16ToUtf8(Utf16(m_program)),
                                         "-windowed",
                                         "-server",
                                         "http://127.0.0.1:8080/",
                                         "-appID",
                                         "AppID_Kelvash Online_-42",
                                         "-affiliateid",
                                         "aff 1",
                                         "-referrerid",
                                         "ends\\",
                                         "-promocode",
                                         "two\\\\ words\\",
                                         "-localRun"};
    EXPECT_EQ(RecordedArgs(), expected);
    // The client runs on; the test ends it.
    for (DWORD id : FindProcessesByPath(m_program)) {
        // SYNCHRONIZE is needed for the wait below. TerminateProcess only starts the ending, and
        // TearDown can delete the program file only once the process is gone.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (process) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
}

TEST_F(ClientStart, ClientWithoutSignalIsEndedAfterTheWait)
{
    // The script must be written before Start, as the client is launched there.
    ASSERT_TRUE(WriteFileText(m_root + L"\\bin\\client_script.txt", "event=never\nlife=120\n"));
    std::wstring line = L"\"" + m_program + L"\" -windowed";
    DWORD elapsed = 0;
    EXPECT_EQ(Start(line, 2000, elapsed), static_cast<UINT>(eWindowsMessage_ClientStartFailed));
    // Allows 100 ms less than the 2000 ms wait, because the tick counter advances in coarse steps.
    EXPECT_GE(elapsed, 1900u);
    EXPECT_TRUE(FindProcessesByPath(m_program).empty());
    // Shows that the client did run, so the failure came from the missing signal and not from a
    // launch that failed.
    EXPECT_NE(ReadFileText(m_root + L"\\bin\\client_record.txt").find("argv 1 -windowed"),
              std::string::npos);
}

TEST_F(ClientStart, MissingProgramFailsAtOnce)
{
    // Only the command line names the missing file; clientProgram still names the existing copy.
    // The failure must therefore come from launching this line, and well before the 60 second wait
    // is over.
    std::wstring line = L"\"" + m_root + L"\\bin\\Missing.exe\" -windowed";
    DWORD elapsed = 0;
    EXPECT_EQ(Start(line, 60000, elapsed), static_cast<UINT>(eWindowsMessage_ClientStartFailed));
    EXPECT_LT(elapsed, 30000u);
}
