/*
 * Runs the assistant as a child process and talks to it over two channels: commands go out through
 * a named pipe, and results come back as window messages. A separate thread owns the window and
 * appends messages to a list guarded by a lock, while the test thread searches that list and
 * sleeps on an event between looks. The order matters: the assistant is copied first because the
 * pipe takes its name from the copy, and the pipe exists before the process starts. The free
 * functions wrap file, registry and process calls, mostly reporting failure as false or an empty
 * string.
 */
#include "launcher_harness_win.h"

#include <sddl.h>
#include <shlobj.h>
#define SECURITY_WIN32
#include <security.h>

#include <atomic>
#include <cstdio>

#ifndef KELVASH_TEST_EXE
#error "KELVASH_TEST_EXE must name the assistant built with test seams"
#endif

namespace {

const wchar_t kClassName[] = L"KelvashHarnessWindow";
std::atomic<int> g_counter{0};

} // namespace

// Converts to UTF-8 in two passes, the first only measuring. The length is passed explicitly, so
// no terminator is counted in the result.
std::string Narrow(const std::wstring& text)
{
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string out(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], length,
                        nullptr, nullptr);
    return out;
}

// Wine maps drive Z: to the Unix root, so "/a/b.exe" becomes "Z:\a\b.exe". Each byte becomes one
// wide character, so this is right only for ASCII paths.
std::wstring UnixToWinePath(const std::string& unixPath)
{
    std::wstring out = L"Z:";
    for (char c : unixPath)
        out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

// Wine hands out the same process ids again (to the next run's test program, and within one run
// once many processes have come and gone): the time this process started tells two programs of
// the same id apart, so nothing an earlier program left behind is taken for this one's.
std::wstring UniqueName(const wchar_t* prefix)
{
    // Worked out once per process, so all names of one run share the same start time.
    static const unsigned long started = []() {
        FILETIME creation = {}, exit = {}, kernel = {}, user = {};
        GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
        ULARGE_INTEGER at = {};
        at.LowPart = creation.dwLowDateTime;
        at.HighPart = creation.dwHighDateTime;
        // File times count 100 ns steps, so dividing by 10000 gives milliseconds; the low 32 bits
        // repeat only after about 49.7 days.
        return static_cast<unsigned long>(at.QuadPart / 10000 & 0xffffffffu);
    }();
    wchar_t text[96];
    // The counter separates names within one process, also across threads. Prefix "run", process
    // id 44 and start 1a2b give "run44_1a2b_1" for the first name.
    swprintf(text, 96, L"%ls%lu_%lx_%d", prefix, GetCurrentProcessId(), started, ++g_counter);
    return text;
}

std::wstring CurrentUserSamName()
{
    wchar_t name[512] = {};
    ULONG size = 512;
    if (GetUserNameExW(NameSamCompatible, name, &size))
        return name;
    return std::wstring();
}

// Replaces an existing file and writes the bytes as they are, without line-end conversion. A short
// write counts as failure.
bool WriteTextFile(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    CloseHandle(file);
    return ok;
}

// True for files and folders alike; any failure to read the attributes counts as missing.
bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A path that doesn't exist counts as removed, so cleaning up twice is harmless.
bool RemoveTree(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // A folder that is a reparse point is removed as a link, without descending, so the contents
    // of its target stay. The attributes are reset first because a read-only file can't be
    // deleted.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                       : DeleteFileW(path.c_str());
    }
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // The result is not checked here: a child that stays behind makes the final
            // RemoveDirectoryW fail, which reports it.
            if (name != L"." && name != L"..")
                RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

// Accepts only REG_SZ. A value that doesn't fit the buffer gives an empty string, as a missing one
// does.
std::wstring MachineString(const std::wstring& keyPath, const wchar_t* name)
{
    wchar_t buffer[2048] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, keyPath.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer,
                     &size) != ERROR_SUCCESS)
        return std::wstring();
    return buffer;
}

bool MachineKeyExists(const std::wstring& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Creates the key when it is missing. The stored size is in bytes with the terminator: "ab" takes
// (2 + 1) * 2 = 6.
bool SetMachineString(const std::wstring& keyPath, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != ERROR_SUCCESS)
        return false;
    bool ok =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void DeleteMachineTree(const std::wstring& keyPath)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

// Every null becomes a bar, the closing ones included: "a" and "b" are stored as a, null, b, null,
// null and come back as "a|b||".
std::wstring MachineMultiString(const std::wstring& keyPath, const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return std::wstring();
    DWORD size = 0;
    RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
    // The extra character keeps the buffer non-empty, so taking the address of its first element
    // is valid even for size 0.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&text[0]), &size) !=
        ERROR_SUCCESS)
        text.clear();
    RegCloseKey(key);
    text.resize(size / sizeof(wchar_t));
    for (wchar_t& c : text)
        c = c ? c : L'|';
    return text;
}

bool SetMachineKeyDacl(const std::wstring& keyPath, const wchar_t* sddl)
{
    HKEY key = nullptr;
    // Only the right to change the DACL is requested, so this can still work on a key whose DACL
    // denies reading or writing values.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool set = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                    &descriptor, nullptr) &&
               RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    if (descriptor)
        LocalFree(descriptor);
    RegCloseKey(key);
    return set;
}

// Returns the DACL as SDDL text, or an empty string when the key can't be opened or its security
// can't be read.
std::wstring KeyDaclSddl(const std::wstring& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS)
        return std::wstring();
    DWORD size = 0;
    // This call is expected to fail; it only reports the size needed.
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    std::wstring result;
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size) == ERROR_SUCCESS) {
        LPWSTR text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
                buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
            result = text;
            LocalFree(text);
        }
    }
    RegCloseKey(key);
    return result;
}

std::wstring SpecialFolderPath(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

// Standard error is captured together with standard output. When the program can't be started, the
// output is empty and *exitCode is left unchanged.
std::string RunAndCapture(const std::wstring& commandLine, DWORD* exitCode)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return std::string();
    // The child must inherit only the write end; this takes the read end back out of inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may modify the command line in place, so it gets a writable copy.
    std::wstring line = commandLine;
    std::string output;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process)) {
        // Our copy of the write end must be closed before reading: while it is open the pipe never
        // breaks, and the loop below would not end.
        CloseHandle(writeEnd);
        writeEnd = nullptr;
        char buffer[4096];
        DWORD got = 0;
        // Reading comes before waiting, since a child that fills the pipe would block and never
        // exit. The loop ends once no process holds the write end.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        if (exitCode)
            *exitCode = code;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    if (writeEnd)
        CloseHandle(writeEnd);
    CloseHandle(readEnd);
    return output;
}

CLauncherHarness::CLauncherHarness()
{
    // m_ready is manual-reset and stays set once the window exists; m_arrived is auto-reset and
    // wakes one waiter per signal. Both must exist before the thread that signals them.
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, WindowThread, this, 0, nullptr);
    WaitForSingleObject(m_ready, 10000);
}

CLauncherHarness::~CLauncherHarness()
{
    if (m_process) {
        // An assistant that is still running is ended, so it can't outlive its test.
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process, 1);
        CloseHandle(m_process);
    }
    ClosePipe();
    // Only the thread that created a window can destroy it, so it is asked to by message. The wait
    // below comes before the events are closed because that thread still uses them.
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    WaitForSingleObject(m_thread, 5000);
    CloseHandle(m_thread);
    CloseHandle(m_ready);
    CloseHandle(m_arrived);
}

DWORD WINAPI CLauncherHarness::WindowThread(void* self)
{
    auto* harness = static_cast<CLauncherHarness*>(self);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    // For a second harness in the same process this fails because the class exists already, and
    // the window is then created from the first registration.
    RegisterClassW(&windowClass);
    harness->m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // Set before m_ready is signalled, so nobody gets the window handle before WindowProc can find
    // its harness. Messages during creation see a null pointer and get default handling.
    SetWindowLongPtrW(harness->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(harness));
    SetEvent(harness->m_ready);
    MSG message;
    // Stops on WM_QUIT (0) and also on an error (-1).
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// Runs on the window thread. Messages in the assistant's range are recorded with their parameters
// and answered with 0.
LRESULT CALLBACK CLauncherHarness::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam)
{
    auto* harness = reinterpret_cast<CLauncherHarness*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (harness && message >= eWindowsMessage_KelvashInitResult &&
        message <= eWindowsMessage_KelvashNotAdmin) {
        {
            // The inner scope releases the lock before the event is set, so the woken thread
            // doesn't run straight into it.
            std::lock_guard<std::mutex> guard(harness->m_lock);
            harness->m_messages.push_back({message, wParam, lParam});
        }
        SetEvent(harness->m_arrived);
        return 0;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        // Ends the loop in WindowThread, which lets the destructor's wait finish.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Each call makes a new run folder and a new copy. The copy is not checked here; if it failed,
// Start fails.
std::wstring CLauncherHarness::PrepareAssistant(bool withSeams)
{
    m_runFolder = L"C:\\KelvashTests\\" + UniqueName(L"run");
    SHCreateDirectoryExW(nullptr, m_runFolder.c_str(), nullptr);
    std::wstring source = UnixToWinePath(withSeams ? KELVASH_TEST_EXE : KELVASH_EXE);
    m_assistant = m_runFolder + L"\\" + UniqueName(L"Kel") + L".exe";
    CopyFileW(source.c_str(), m_assistant.c_str(), FALSE);
    return m_assistant;
}

bool CLauncherHarness::CreatePipe()
{
    // The pipe is named after the program file: "C:\KelvashTests\run1\Kel2.exe" gives
    // "\\.\pipe\launcher_Kel2.exe". The unique file name thus keeps the pipes of different
    // harnesses apart.
    std::wstring fileName = m_assistant.substr(m_assistant.rfind(L'\\') + 1);
    std::wstring name = L"\\\\.\\pipe\\launcher_" + fileName;
    // The launcher's own pipe server: first instance, local clients, its DACL.
    if (!m_server.Create(name))
        return false;
    m_pipe = m_server.Handle();
    return true;
}

void CLauncherHarness::ClosePipe()
{
    m_server.Close();
    // m_pipe only borrows the handle that m_server owns. Resetting it makes RunCommand create a
    // new pipe.
    m_pipe = INVALID_HANDLE_VALUE;
}

// Runs in the run folder. A null environment means the assistant inherits this process's
// variables. The process handle is kept in m_process for WaitForExit and the destructor.
bool CLauncherHarness::Start(const std::wstring& arguments, const wchar_t* environment)
{
    std::wstring line = L"\"" + m_assistant + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(m_assistant.c_str(), &line[0], nullptr, nullptr, FALSE,
                        environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                        const_cast<wchar_t*>(environment), m_runFolder.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    return true;
}

bool CLauncherHarness::StartWithWindow(HWND window)
{
    return Start(std::to_wstring(static_cast<long long>(reinterpret_cast<intptr_t>(window))));
}

// Returns true at once when nothing was started.
bool CLauncherHarness::WaitForExit(DWORD timeoutMs)
{
    if (!m_process)
        return true;
    if (WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0)
        return true;
    TerminateProcess(m_process, 1);
    return false;
}

// Looks for the first recorded message of this kind, skipping progress reports, which share their
// number with the final result. Messages are not removed, so a second wait for the same kind finds
// the same one again.
bool CLauncherHarness::WaitForMessage(UINT message, DWORD timeoutMs, HarnessMessage& found)
{
    DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const HarnessMessage& m : m_messages) {
                bool isProgress = m.message == eWindowsMessage_KelvashWorkResult && m.wParam == 6;
                if (m.message == message && !isProgress) {
                    found = m;
                    return true;
                }
            }
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms.
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return false;
        // Sleeps 200 ms at most, or what is left: with 900 of 1000 ms spent it waits 100. The list
        // is searched again even without a signal.
        WaitForSingleObject(m_arrived, timeoutMs - spent < 200 ? timeoutMs - spent : 200);
    }
}

// Returns a copy, so the caller can go through it while the window thread adds more.
std::vector<HarnessMessage> CLauncherHarness::Messages()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<int> CLauncherHarness::Progress()
{
    std::vector<int> values;
    for (const HarnessMessage& m : Messages()) {
        if (m.message == eWindowsMessage_KelvashWorkResult && m.wParam == 6)
            values.push_back(static_cast<int>(m.lParam));
    }
    return values;
}

bool CLauncherHarness::Write(const void* bytes, DWORD count)
{
    DWORD written = 0;
    return WriteFile(m_pipe, bytes, count, &written, nullptr) && written == count;
}

// Any byte that does arrive is consumed and means the pipe is still in use. Errors other than
// these three also give false.
bool CLauncherHarness::PeerEndedPipe()
{
    char byte;
    DWORD got = 0;
    if (ReadFile(m_pipe, &byte, 1, &got, nullptr))
        return false;
    DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
           error == ERROR_NO_DATA;
}

// Returns the final message's lParam, not the process exit code. Use a new harness for each
// command: earlier messages stay recorded, and an old result would be taken for the new one.
int CLauncherHarness::RunCommand(int32_t command, const AssistantCommandRecord* record,
                                 const std::vector<IconRecord>& icons, DWORD timeoutMs,
                                 bool cancelAfterWrite)
{
    if (m_assistant.empty())
        PrepareAssistant();
    if (m_pipe == INVALID_HANDLE_VALUE && !CreatePipe())
        return -1;
    if (!StartWithWindow(m_window))
        return -1;
    HarnessMessage init;
    // Nothing is written until the assistant reports its start with 0; any other value ends the
    // call with -1.
    if (!WaitForMessage(eWindowsMessage_KelvashInitResult, timeoutMs, init) || init.lParam != 0)
        return -1;
    // Write results are not checked: if the assistant has gone, no final message comes and the
    // call returns -1.
    Write(&command, sizeof command);
    // Icons are sent only along with a record; without one they are ignored.
    if (record) {
        Write(record, sizeof *record);
        for (const IconRecord& icon : icons)
            Write(&icon, sizeof icon);
    }
    // The cancel follows directly, without waiting for any progress, so how far the command has
    // got by then is not fixed.
    if (cancelAfterWrite) {
        int32_t cancel = eLauncherCmd_Cancel;
        Write(&cancel, sizeof cancel);
    }
    HarnessMessage result;
    bool gotResult = WaitForMessage(eWindowsMessage_KelvashWorkResult, timeoutMs, result);
    // The time-out applies to each wait separately, so a call with 60000 can take up to three
    // minutes. An assistant that overruns this one is ended, but a result already received is
    // still returned.
    WaitForExit(timeoutMs);
    return gotResult ? static_cast<int>(result.lParam) : -1;
}

std::string CLauncherHarness::ReadLog()
{
    std::wstring path = m_assistant + L".log";
    // Sharing write access lets the log be read while the assistant still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}
