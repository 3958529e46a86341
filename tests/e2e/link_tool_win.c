/* Plays a hostile local process against the launcher's link with its assistant, and does the
   small jobs the scenarios need inside Wine:
     link_tool squat PIPE SECONDS, link_tool squat-one PIPE SECONDS
       creates \\.\pipe\PIPE before the launcher does (default security; any number of
       instances, or only one) and holds it;
     link_tool click-forge CLASS PROGRAM ID COMMAND
       clicks the button ID of the launcher window (of CLASS, whose program path contains
       PROGRAM) and right behind the click sends it a connection report with this tool's own
       process id (0x914) and the result 9 for COMMAND (0x915), as if it were the assistant;
     link_tool close CLASS PROGRAM
       asks that launcher's window to close (WM_CLOSE); exit 4 when there is none;
     link_tool list CLASS PROGRAM ID
       prints each line of the list view ID of that launcher window ("line: TEXT");
     link_tool controls CLASS PROGRAM CLICK ID [ID ...]
       clicks the button CLICK of that launcher window (none when 0), then prints at once what a
       player meets in each control ID: "control ID visible V enabled E class NAME"; a control
       that does not exist prints "control ID missing";
     link_tool shortcut TARGET LINK
       writes a shell link LINK that starts TARGET;
     link_tool run COMMANDLINE
       starts the command line exactly as given and returns its exit code.
   Prints what it did; exit 0 when every step worked. */
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "program_window_win.h"

static int Squat(const wchar_t* name, int seconds, DWORD instances)
{
    wchar_t path[MAX_PATH];
    swprintf(path, MAX_PATH, L"\\\\.\\pipe\\%ls", name);
    HANDLE pipe = CreateNamedPipeW(path, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, instances,
                                   1024, 1024, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE) {
        printf("squat: create failed (%lu)\n", (unsigned long)GetLastError());
        return 3;
    }
    printf("squat: holding the pipe\n");
    fflush(stdout);
    Sleep((DWORD)seconds * 1000);
    CloseHandle(pipe);
    return 0;
}

static int ClickForge(const wchar_t* windowClass, const wchar_t* program, int id, int command)
{
    HWND window = FindProgramWindow(windowClass, program, kProgramPathContains, 300);
    if (!window) {
        printf("click-forge: no launcher window\n");
        return 4;
    }
    BOOL ok = PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    ok &= PostMessageW(window, WM_USER + 1300, (WPARAM)GetCurrentProcessId(), 0);
    ok &= PostMessageW(window, WM_USER + 1301, (WPARAM)command, 9);
    printf("click-forge: posted: %s\n", ok ? "yes" : "no");
    return ok ? 0 : 5;
}

static int Close(const wchar_t* windowClass, const wchar_t* program)
{
    HWND window = FindProgramWindow(windowClass, program, kProgramPathContains, 10);
    if (!window)
        return 4;
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 5;
}

static int Shortcut(const wchar_t* target, const wchar_t* link)
{
    IShellLinkW* shell = NULL;
    IPersistFile* file = NULL;
    HRESULT init = CoInitialize(NULL);
    HRESULT hr = CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,
                                  (void**)&shell);
    if (SUCCEEDED(hr)) {
        shell->lpVtbl->SetPath(shell, target);
        hr = shell->lpVtbl->QueryInterface(shell, &IID_IPersistFile, (void**)&file);
        if (SUCCEEDED(hr)) {
            hr = file->lpVtbl->Save(file, link, TRUE);
            file->lpVtbl->Release(file);
        }
        shell->lpVtbl->Release(shell);
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 3;
}

static int Run(const wchar_t* commandLine)
{
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process;
    wchar_t* line = _wcsdup(commandLine);
    if (!line ||
        !CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("run: cannot start (%lu)\n", (unsigned long)GetLastError());
        free(line);
        return 255;
    }
    free(line);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

/* The lines of a list view of that launcher window, read through the launcher's own memory
   (a list view hands its texts only to its own process). */
static int PrintList(const wchar_t* windowClass, const wchar_t* program, int id)
{
    HWND window = FindProgramWindow(windowClass, program, kProgramPathContains, 50);
    HWND list = window ? GetDlgItem(window, id) : NULL;
    if (!list) {
        wprintf(L"no list %d\n", id);
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return 1;
    enum { kChars = 512 };
    SIZE_T size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
    BYTE* remote = (BYTE*)VirtualAllocEx(process, NULL, size, MEM_COMMIT, PAGE_READWRITE);
    int result = remote ? 0 : 1;
    int count = remote ? (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) : 0;
    for (int i = 0; i < count; ++i) {
        LVITEMW item = {0};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = (LPWSTR)(remote + sizeof(LVITEMW));
        item.cchTextMax = kChars;
        wchar_t text[kChars + 1] = {0};
        if (!WriteProcessMemory(process, remote, &item, sizeof(item), NULL) ||
            SendMessageW(list, LVM_GETITEMTEXTW, i, (LPARAM)remote) < 0 ||
            !ReadProcessMemory(process, remote + sizeof(LVITEMW), text, kChars * sizeof(wchar_t), NULL)) {
            result = 1;
            break;
        }
        wprintf(L"line: %ls\n", text);
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return result;
}

static int PrintControls(const wchar_t* windowClass, const wchar_t* program, int click, int count,
                         wchar_t** ids)
{
    HWND window = FindProgramWindow(windowClass, program, kProgramPathContains, 100);
    if (!window) {
        printf("controls: no launcher window\n");
        return 4;
    }
    if (click != 0) {
        HWND button = GetDlgItem(window, click);
        DWORD_PTR result = 0;
        if (!button || !SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(click, BN_CLICKED),
                                            (LPARAM)button, SMTO_ABORTIFHUNG, 60000, &result)) {
            printf("controls: click %d not taken\n", click);
            return 5;
        }
    }
    for (int i = 0; i < count; ++i) {
        int id = _wtoi(ids[i]);
        HWND control = GetDlgItem(window, id);
        if (!control) {
            printf("control %d missing\n", id);
            continue;
        }
        printf("control %d visible %d enabled %d", id, IsWindowVisible(control) ? 1 : 0,
               IsWindowEnabled(control) ? 1 : 0);
        wchar_t name[64] = L"";
        GetClassNameW(control, name, 64);
        printf(" class %ls", name);
        printf("\n");
    }
    fflush(stdout);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && wcscmp(argv[1], L"squat") == 0)
        return Squat(argv[2], _wtoi(argv[3]), PIPE_UNLIMITED_INSTANCES);
    if (argc == 4 && wcscmp(argv[1], L"squat-one") == 0)
        return Squat(argv[2], _wtoi(argv[3]), 1);
    if (argc == 6 && wcscmp(argv[1], L"click-forge") == 0)
        return ClickForge(argv[2], argv[3], _wtoi(argv[4]), _wtoi(argv[5]));
    if (argc == 4 && wcscmp(argv[1], L"close") == 0)
        return Close(argv[2], argv[3]);
    if (argc == 5 && wcscmp(argv[1], L"list") == 0)
        return PrintList(argv[2], argv[3], _wtoi(argv[4]));
    if (argc >= 6 && wcscmp(argv[1], L"controls") == 0)
        return PrintControls(argv[2], argv[3], _wtoi(argv[4]), argc - 5, argv + 5);
    if (argc == 4 && wcscmp(argv[1], L"shortcut") == 0)
        return Shortcut(argv[2], argv[3]);
    if (argc == 3 && wcscmp(argv[1], L"run") == 0)
        return Run(argv[2]);
    return 2;
}
