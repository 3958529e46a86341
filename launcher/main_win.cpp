/*
 * Starts the process, drives one CLogic through its life and reports failures as boxes and log
 * lines. wWinMain parses the switches into globals, runs preinit, opens the log if it is enabled,
 * looks for another instance and leaves init, run and uninit to RunControllerSteps. Teardown then
 * either ends the process at once, when a worker still runs, or destroys the controller before COM
 * and the log are closed. The log is a local of wWinMain, shared through SetLog and g_pLog.
 */
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <memory>
#include <new>
#include <string>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/system_library_win.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/thread_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/command_line.h"
#include "launcher/launcher_log_win.h"
#include "launcher/logic/logic.h"

// Written once by ParseCommandLine, before any other thread exists.
int g_rc = 0;
bool g_bFast = false;
bool g_bRunByClientCritical = false;
bool g_bRunByClient = false;
bool g_bRestart = false;
bool g_bAuto = false;
std::wstring g_strUninstallPath;
std::wstring g_strArgument;
HINSTANCE g_hInstance = nullptr;

namespace {

const char kErrorTitle[] = "Installer Error";

void ParseCommandLine(const wchar_t* commandLine)
{
    std::wstring line = commandLine ? commandLine : L"";
    // The leading :: is needed: without it the lookup would find this function first, which takes
    // a raw pointer and not the converted text.
    CommandLineOptions options = ::ParseCommandLine(Utf16(line));
    g_rc = options.rc;
    g_bFast = options.fast;
    g_bRunByClientCritical = options.runByClientCritical;
    g_bRunByClient = options.runByClient;
    g_bRestart = options.restart;
    g_bAuto = options.autoMode;
    g_strUninstallPath = Wide(options.uninstallPath);
    g_strArgument = Wide(options.argument);
}

void WriteOpeningLines(CLogImplW& log, CLogic& logic, const wchar_t* commandLine)
{
    log.WriteBanner(L"launcher started", true);
    log.Write((L"v" + Utf8ToWide(GetModuleVersionString(GetModuleFilePath()))).c_str(), true);
    log.WriteTimestampBanner();
    log.Write((L"\nOS: " + logic.QueryOsDescription() + L"\n").c_str(), true);
    log.Write(L"Command line:", true);
    if (commandLine && *commandLine)
        log.Write(commandLine, true);
    log.Write(L"Parse command line", true);
    log.Write(L"g_rc = ", false);
    log.Write(Utf8ToWide(StartCommandLogName(g_rc)).c_str(), true);
}

// init, run and uninit in one frame; failures become "Installer Error" boxes.
void RunControllerSteps(CLogic& logic, CLogImplW& log)
{
    try {
        // The thrown number names the failed step, and the handlers below choose the cleanup by
        // it: after 1 only the startup resources are released, after 2 the whole uninit runs.
        if (!logic.init(g_rc, g_strArgument))
            throw 1;
        log.Write(L"pLogic->init() succeed", true);
        if (!logic.run())
            throw 2;
        log.Write(L"pLogic->run() succeed", true);
        logic.uninit();
        log.Write(L"pLogic->uninit() succeed", true);
    } catch (const char* text) {
        // init did not reach uninit: what it set up is freed here.
        logic.ReleaseStartupResources();
        ::MessageBoxA(nullptr, text ? text : "", kErrorTitle, MB_ICONERROR);
        log.Write(L"Installer Error: ", false);
        log.Write(AnsiToWide(text ? text : "").c_str(), true);
    } catch (const std::string& text) {
        logic.ReleaseStartupResources();
        ::MessageBoxA(nullptr, text.c_str(), kErrorTitle, MB_ICONERROR);
        log.Write(L"Installer Error: ", false);
        log.Write(AnsiToWide(text).c_str(), true);
    } catch (int code) {
        switch (code) {
        case 1:
            logic.ReleaseStartupResources();
            ::MessageBoxA(nullptr, "pLogic->init", kErrorTitle, MB_ICONERROR);
            log.Write(L"Installer Error: pLogic->init", true);
            break;
        case 2:
            // init had succeeded, so workers and transport may be up. uninit stops them and calls
            // ReleaseStartupResources itself.
            logic.uninit();
            ::MessageBoxA(nullptr, "pLogic->run", kErrorTitle, MB_ICONERROR);
            log.Write(L"Installer Error: pLogic->run", true);
            break;
        // Cleaned up like code 2, but only logged, without a box.
        case 3:
            logic.uninit();
            log.Write(L"Installer Error: 3", true);
            break;
        default:
            break;
        }
    } catch (...) {
        ::MessageBoxW(nullptr, L"unknown", L"error", MB_ICONERROR);
        log.Write(L"Installer Error: unknown", true);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    // Comes first, so that the restriction already holds for libraries loaded by any later step.
    RestrictDllSearchToSystemFolder();
    ParseCommandLine(commandLine);
    // This command needs no controller, log or window, so it ends before any of them is made.
    if (g_rc == rcCrc) {
        WriteCrcFile();
        return 0;
    }

    std::unique_ptr<CLogic> logic(new (std::nothrow) CLogic());
    // Only this failure gives exit code 1; later ones are shown and logged, and the process still
    // returns 0.
    if (!logic) {
        ::MessageBoxA(nullptr, "pLogic: create", kErrorTitle, MB_ICONERROR);
        return 1;
    }
    // Runs before the log is opened, because whether to log is asked of the controller once its
    // config is read. A failure is remembered and reported further down, when the log is attached.
    bool preinitOk = logic->preinit();

    CLogImplW log;
    if (preinitOk && logic->IsLauncherLogEnabled()) {
        std::wstring program = GetModuleFilePath();
        // Without a backslash there is no folder to work with, so the log name is the program name
        // plus the ending: "launcher.exe" gives "launcher.exe.log".
        if (program.find(L'\\') == std::wstring::npos) {
            if (log.Open((program + L".log").c_str())) {
                log.SetAutoFlush(false);
                log.SetUtf8(true);
            }
        } else {
            OpenLauncherLog(log, program, LocalClockNow());
        }
    }
    WriteOpeningLines(log, *logic, commandLine);

    g_hInstance = instance;
    HRESULT com = ::CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_COOL_CLASSES};
    // comctl32.dll is no KnownDLL: resolved at run time, never imported.
    if (auto initControls = SystemFunction<decltype(&::InitCommonControlsEx)>(
            L"comctl32.dll", "InitCommonControlsEx"))
        initControls(&controls);
    logic->SetLog(&log);
    g_pLog = &log;

    // Asked before HoldUninstallMutex, so that this process's own hold cannot influence the
    // answer.
    const bool otherInstance = logic->IsOtherUninstallerRunning(g_rc);

    if (!preinitOk) {
        ::MessageBoxA(nullptr, "g_pSystem->preinit", kErrorTitle, MB_ICONERROR);
        log.Write(L"Installer Error: g_pSystem->preinit", true);
    } else if (otherInstance) {
        log.Write(L"other launcher instance detected, exiting", true);
    } else {
        logic->HoldUninstallMutex(g_rc);
        // The switches must be in place before init and run, which RunControllerSteps calls next.
        logic->SetStartSwitches(g_strUninstallPath, g_bFast, g_bRunByClient, g_bRunByClientCritical,
                                g_bRestart, g_bAuto);
        RunControllerSteps(*logic, log);
    }

    // Teardown.
    logic->ReleaseUninstallMutex();
    // This path skips the controller's destructor and CoUninitialize on purpose. The log is closed
    // by hand first, as nothing after the process end could do it.
    if (ThreadsLeftRunning() > 0) {
        // A worker did not stop (uninit logged which): the window is gone and the state files
        // are saved, so the process ends here; the controller's destructors would wait for it.
        log.Write(L"Launcher finished", true);
        g_pLog = nullptr;
        log.Close();
        EndProcessIfThreadsLeftRunning(0);
    }
    // Done by hand because log was declared later and would otherwise be destroyed first, leaving
    // the controller with a dangling log pointer during its own destructor.
    logic.reset();
    // S_FALSE, for COM already initialized on this thread, also counts as success and must be
    // balanced; a failed call must not be.
    if (SUCCEEDED(com))
        ::CoUninitialize();
    log.Write(L"Launcher finished", true);
    // Cleared before the close, so that the global pointer does not lead to a closed log.
    g_pLog = nullptr;
    log.Close();
    return 0;
}
