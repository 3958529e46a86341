/* Stand-in for the game client. Reads "client_script.txt" beside the program, or the file that
 * GAME_CLIENT_STANDIN_SCRIPT names (UTF-8, one "key=value" a line), and records what happens in
 * "client_record.txt" beside the program:
 *
 *   class=NAME        window class to register (default KelvashGameWindow)
 *   id=TEXT           identity answered to WM_COPYDATA 1000 (default kelvash)
 *   event=set|never   set the launcher's start event (default set)
 *   life=SECONDS      end after this long (default 60)
 *   download=PATH     create \\.\pipe\launcher_<hwnd>, start "PATH /download <hwnd>"
 *   pipe=1            only create that pipe (whoever runs the test starts the launcher)
 *   task=ID text T    a task with the UTF-16LE text T (written, then posted with its byte count)
 *   task=ID raw N     a task of N filler bytes
 *
 * Record lines: "cmdline <line>", "argc <n>", "argv <i> <arg>", "event set", "copydata <ok>",
 * "window <hwnd>", "pipe <ok>",
 * "connected <wParam> <lParam>", "state <id> <value>", "started <ok>". */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* The first message is posted to the launcher; the other two arrive in WindowProc. All lie in the
   private range that starts at WM_USER (0x400), so they do not collide with system messages. */
#define MSG_CLIENT_TASK 0xA0E
#define MSG_LAUNCHER_CONNECTED 0xA72
#define MSG_TASK_STATE 0xA73
#define MAX_TASKS 16

struct Task {
    int id;
    int raw; /* byte count of filler, or -1 for text */
    wchar_t text[1100];
};

/* Folder of the program without a trailing backslash; it must be set before ReadScript builds the
   default script path from it. */
static wchar_t g_folder[MAX_PATH];
static wchar_t g_class[128] = L"KelvashGameWindow";
static char g_identity[128] = "kelvash";
static int g_setEvent = 1;
static int g_life = 60;
/* Looked at only when g_launcher is empty, so download= wins over pipe=1. */
static int g_pipeOnly;
static wchar_t g_launcher[MAX_PATH];
static struct Task g_tasks[MAX_TASKS];
static int g_taskCount;
static HANDLE g_pipe = INVALID_HANDLE_VALUE;
/* Null until the script has been read, and also when the file cannot be opened; Record then does
   nothing. */
static FILE* g_record;

/* Flushes after each line, so a test can follow the file during the run and keeps the lines if the
   process is killed. */
static void Record(const char* format, ...)
{
    va_list args;
    if (!g_record)
        return;
    va_start(args, format);
    vfprintf(g_record, format, args);
    va_end(args);
    fputc('\n', g_record);
    fflush(g_record);
}

/* Text that needs more than 8192 bytes as UTF-8, terminator included, fails to convert; the label
   is then recorded with nothing after it. */
static void RecordWide(const char* label, const wchar_t* text)
{
    char utf8[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    if (n <= 0)
        utf8[0] = 0;
    Record("%s%s", label, utf8);
}

/* The script is opened in binary mode, so both line end characters arrive here. Spaces stay, since
   they may belong to a value. */
static void Trim(char* s)
{
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == '\r' || s[n - 1] == '\n'))
        s[--n] = 0;
}

/* Without a script file the defaults stand. A repeated key overwrites the earlier value, while
   task lines add up until MAX_TASKS is reached; further ones are ignored. */
static void ReadScript(void)
{
    wchar_t path[MAX_PATH];
    char line[4096];
    FILE* f;
    DWORD named = GetEnvironmentVariableW(L"GAME_CLIENT_STANDIN_SCRIPT", path, MAX_PATH);
    /* The result is 0 when the variable is unset and the needed size when the buffer is too small;
       both fall back to the file beside the program. */
    if (named == 0 || named >= MAX_PATH)
        swprintf(path, MAX_PATH, L"%ls\\client_script.txt", g_folder);
    f = _wfopen(path, L"rb");
    if (!f)
        return;
    while (fgets(line, sizeof line, f)) {
        Trim(line);
        if (!strncmp(line, "class=", 6)) {
            MultiByteToWideChar(CP_UTF8, 0, line + 6, -1, g_class, 128);
        } else if (!strncmp(line, "id=", 3)) {
            snprintf(g_identity, sizeof g_identity, "%s", line + 3);
        } else if (!strcmp(line, "event=never")) {
            g_setEvent = 0;
        } else if (!strcmp(line, "pipe=1")) {
            g_pipeOnly = 1;
        } else if (!strncmp(line, "life=", 5)) {
            g_life = atoi(line + 5);
        } else if (!strncmp(line, "download=", 9)) {
            MultiByteToWideChar(CP_UTF8, 0, line + 9, -1, g_launcher, MAX_PATH);
        } else if (!strncmp(line, "task=", 5) && g_taskCount < MAX_TASKS) {
            struct Task* task = &g_tasks[g_taskCount++];
            char* rest = line + 5;
            /* strtol moves rest past the digits, so for "task=7 raw 100" it points at " raw 100"
               and the space is part of the match below. */
            task->id = strtol(rest, &rest, 10);
            /* A task with neither kind stays an empty text, which is posted with a count of 0. */
            task->raw = -1;
            if (!strncmp(rest, " raw ", 5))
                task->raw = atoi(rest + 5);
            else if (!strncmp(rest, " text ", 6))
                MultiByteToWideChar(CP_UTF8, 0, rest + 6, -1, task->text, 1100);
        }
    }
    fclose(f);
}

/* Runs when the launcher reports its connection. The pipe carries plain bytes without message
   borders, so the count posted with each task is what tells the launcher where one ends. */
static void SendTasks(HWND launcher)
{
    int i;
    for (i = 0; i < g_taskCount; ++i) {
        struct Task* task = &g_tasks[i];
        static BYTE bytes[65536];
        DWORD count, written = 0;
        if (task->raw >= 0) {
            count = (DWORD)task->raw;
            memset(bytes, 'x', count);
        } else {
            /* The terminator is left out and a Windows wchar_t has two bytes, so "abc" counts 6. */
            count = (DWORD)(wcslen(task->text) * 2);
            memcpy(bytes, task->text, count);
        }
        if (count && !WriteFile(g_pipe, bytes, count, &written, NULL))
            Record("write-failed %d %lu", task->id, GetLastError());
        /* Posted after the write, so the bytes are already in the pipe when the launcher handles
           the message. A failed write is recorded and the message still goes out. */
        PostMessageW(launcher, MSG_CLIENT_TASK, (WPARAM)task->id, (LPARAM)count);
        Record("task %d %lu", task->id, count);
    }
}

/* There is no ConnectNamedPipe call: a client can open the instance as soon as it exists, and
   writing waits for MSG_LAUNCHER_CONNECTED. */
static void CreateClientPipe(HWND window)
{
    wchar_t pipeName[64];
    /* The decimal window handle is also the launcher's argument, which lets it form the same name.
       Window handles fit in 32 bits, so the cast to int loses nothing. */
    swprintf(pipeName, 64, L"\\\\.\\pipe\\launcher_%d", (int)(INT_PTR)window);
    /* The first-instance flag makes creation fail if another process already holds this name. */
    g_pipe = CreateNamedPipeW(pipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                  PIPE_REJECT_REMOTE_CLIENTS,
                              1, 65536, 65536, 0, NULL);
    /* With pipe=1 the test reads the handle from this line to start the launcher itself. */
    Record("window %d", (int)(INT_PTR)window);
    Record("pipe %d", g_pipe != INVALID_HANDLE_VALUE);
}

static void StartLauncher(HWND window)
{
    wchar_t line[MAX_PATH * 2];
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    BOOL ok;
    /* The pipe has to exist before the launcher runs, or its attempt to open it could come too
       early. */
    CreateClientPipe(window);
    /* The quotes keep a path with spaces in one piece. The line sits in a writable array because
       CreateProcessW may modify it. */
    swprintf(line, MAX_PATH * 2, L"\"%ls\" /download %d", g_launcher, (int)(INT_PTR)window);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    ok = CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    Record("started %d", ok ? 1 : 0);
    /* The process structure is filled only on success. Closing its handles does not end the
       launcher. */
    if (ok) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COPYDATA: {
        const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
        /* The size must include the terminator, so "kelvash" needs 8 bytes. It is compared before
           memcmp, which therefore stays inside both buffers. */
        int ok = data && data->dwData == 1000 && data->lpData &&
                 data->cbData == strlen(g_identity) + 1 &&
                 !memcmp(data->lpData, g_identity, data->cbData);
        Record("copydata %d", ok);
        return ok;
    }
    case MSG_LAUNCHER_CONNECTED:
        /* The launcher's window handle differs from run to run, so only its presence is recorded.
           A nonzero lParam sends no tasks. */
        Record("connected %d %d", wParam ? 1 : 0, (int)lParam);
        if (lParam == 0)
            SendTasks((HWND)wParam);
        return 0;
    case MSG_TASK_STATE:
        Record("state %d %d", (int)wParam, (int)lParam);
        if (wParam == 0 && lParam == 2)
            SetTimer(window, 2, 500, NULL); /* the launcher ends: so does the run */
        return 0;
    case WM_TIMER:
        /* Serves both timers, the life limit (1) and the launcher's end (2). Destroying the window
           leads to WM_DESTROY, which ends the message loop. */
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show)
{
    wchar_t path[MAX_PATH], recordPath[MAX_PATH];
    wchar_t* slash;
    wchar_t** argv;
    int argc, i;
    WNDCLASSW windowClass;
    HWND window;
    MSG msg;
    (void)previous;
    (void)commandLine;
    (void)show;
    GetModuleFileNameW(NULL, path, MAX_PATH);
    wcscpy(g_folder, path);
    slash = wcsrchr(g_folder, L'\\');
    if (slash)
        *slash = 0;
    ReadScript();
    swprintf(recordPath, MAX_PATH, L"%ls\\client_record.txt", g_folder);
    /* Appends, so the records of several runs collect in one file. */
    g_record = _wfopen(recordPath, L"ab");

    RecordWide("cmdline ", GetCommandLineW());
    argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Record("argc %d", argc);
    for (i = 0; argv && i < argc; ++i) {
        char label[32];
        snprintf(label, sizeof label, "argv %d ", i);
        RecordWide(label, argv[i]);
    }
    /* CommandLineToArgvW returns one block for the array and its strings, so a single LocalFree
       releases it all. */
    if (argv)
        LocalFree(argv);

    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = g_class;
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, g_class, L"Kelvash stand-in client", WS_OVERLAPPEDWINDOW, 0, 0,
                             320, 200, NULL, NULL, instance, NULL);
    /* Comes after the window is created, so whoever waits for the event can find the window on
       waking. The event is only opened, never created, hence the "event missing" line. */
    if (g_setEvent) {
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE,
                                  "{E44BFF50-25BA-49A3-9C71-EBC1AAC8D22E}");
        if (event) {
            SetEvent(event);
            CloseHandle(event);
            Record("event set");
        } else {
            Record("event missing");
        }
    }
    if (g_launcher[0])
        StartLauncher(window);
    else if (g_pipeOnly)
        CreateClientPipe(window);
    SetTimer(window, 1, (UINT)g_life * 1000, NULL);
    /* GetMessageW gives 0 for WM_QUIT and -1 on an error; the comparison ends the loop for both. */
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Record("end");
    if (g_record)
        fclose(g_record);
    return 0;
}
