// Plays the launcher for the assistant's tests: owns a hidden window that records the
// assistant's messages, creates the pipe, starts the assistant and writes one command.
#pragma once

#include "wire/wire.h"
#include "foundation/named_pipe_win.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

struct HarnessMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class CLauncherHarness {
public:
    CLauncherHarness();
    ~CLauncherHarness();

    HWND Window() const { return m_window; }

    // Copies the assistant under a unique name into the run folder; returns its path.
    std::wstring PrepareAssistant(bool withSeams = true);
    const std::wstring& AssistantPath() const { return m_assistant; }
    const std::wstring& RunFolder() const { return m_runFolder; }

    // The launcher's pipe for the assistant at AssistantPath(); false when it cannot be made.
    bool CreatePipe();
    void ClosePipe();
    HANDLE Pipe() const { return m_pipe; }

    // Starts the assistant with the given command line tail (normally the window handle).
    bool Start(const std::wstring& arguments, const wchar_t* environment = nullptr);
    bool StartWithWindow(HWND window);
    // Waits for the assistant to end; false on time-out (the process is then ended).
    bool WaitForExit(DWORD timeoutMs = 60000);

    bool WaitForMessage(UINT message, DWORD timeoutMs, HarnessMessage& found);
    std::vector<HarnessMessage> Messages();
    // Progress values (wParam 6) in the order received.
    std::vector<int> Progress();

    bool Write(const void* bytes, DWORD count);
    // The assistant closed its end: a read gives broken pipe.
    bool PeerEndedPipe();

    // Connects, writes command, record and icons, and waits for the final result; -1 when
    // none came. Also waits for the assistant to end.
    int RunCommand(int32_t command, const AssistantCommandRecord* record,
                   const std::vector<IconRecord>& icons = {}, DWORD timeoutMs = 60000,
                   bool cancelAfterWrite = false);

    // The assistant log next to the assistant.
    std::string ReadLog();

private:
    static DWORD WINAPI WindowThread(void* self);
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND m_window = nullptr;
    HANDLE m_thread = nullptr;
    HANDLE m_ready = nullptr;
    HANDLE m_arrived = nullptr;
    std::mutex m_lock;
    std::vector<HarnessMessage> m_messages;
    std::wstring m_runFolder;
    std::wstring m_assistant;
    CNamedPipe m_server;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_process = nullptr;
};

// Test helpers around the harness.
std::wstring UnixToWinePath(const std::string& unixPath);
std::wstring UniqueName(const wchar_t* prefix);
std::wstring CurrentUserSamName();
bool WriteTextFile(const std::wstring& path, const std::string& text);
bool PathExists(const std::wstring& path);
bool RemoveTree(const std::wstring& path);
// HKEY_LOCAL_MACHINE string value; empty when missing.
std::wstring MachineString(const std::wstring& keyPath, const wchar_t* name);
bool MachineKeyExists(const std::wstring& keyPath);
// A REG_MULTI_SZ value of HKEY_LOCAL_MACHINE with its strings joined by "|"; empty when missing.
std::wstring MachineMultiString(const std::wstring& keyPath, const wchar_t* name);
bool SetMachineString(const std::wstring& keyPath, const wchar_t* name, const std::wstring& value);
void DeleteMachineTree(const std::wstring& keyPath);
std::wstring KeyDaclSddl(const std::wstring& keyPath);
// Replaces the DACL of HKLM\keyPath with the one in SDDL form.
bool SetMachineKeyDacl(const std::wstring& keyPath, const wchar_t* sddl);
std::wstring SpecialFolderPath(int csidl);
// Runs a program and returns its standard output; exit code in *exitCode.
std::string RunAndCapture(const std::wstring& commandLine, DWORD* exitCode = nullptr);
std::string Narrow(const std::wstring& text);
