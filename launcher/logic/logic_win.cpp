/*
 * Carries the controller through its start and end. preinit loads the archive from the program's
 * resources, reads the config and theme choice through LoadConfig, then parses the theme's own
 * config.xml. Finish only marks the end and posts the quit message. uninit does the slow part
 * later: it stops the workers first, then the downloader, then the transport beneath it, and frees
 * the language table last. Log lines from all steps go through m_pLog.
 */
#include "launcher/logic/logic.h"

#include <cstring>

#include "foundation/crc32.h"
#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/messages/message_rules.h"
#include "net/net_transport_win.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/lang/launcher_lang_table.h"

namespace {

// HKEY_CURRENT_USER\<regPath>\Themes "Theme", at most 50 characters; empty on any failure.
std::string ReadChosenThemeName(const std::string& regPath)
{
    std::wstring keyPath = Utf8ToWide(regPath) + L"\\Themes";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return std::string();
    wchar_t value[51] = {};
    DWORD type = 0;
    // The buffer has 51 characters (102 bytes) and 100 bytes are offered, so one character stays
    // free for the terminator. A longer value makes the query fail and counts as no choice.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    LONG result =
        RegQueryValueExW(key, L"Theme", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::string();
    // Registry strings may be stored without a terminator, so one is set after the bytes received:
    // 8 bytes give index 4. The cap of 50 is the last element of the buffer.
    value[size / sizeof(wchar_t) < 50 ? size / sizeof(wchar_t) : 50] = L'\0';
    return WideToAnsi(value);
}

// The old content is cleared even when the new data is refused. size is tested before data[0], so
// an empty buffer is not read.
bool ParseDocument(tinyxml2::XMLDocument& document, const uint8_t* data, uint32_t size)
{
    document.Clear();
    if (size == 0 || data[0] == 0)
        return false;
    return document.Parse(reinterpret_cast<const char*>(data), size) == tinyxml2::XML_SUCCESS;
}

} // namespace

CLogic::CLogic() : m_configDoc(true, tinyxml2::PRESERVE_WHITESPACE)
{
    std::memset(&m_assistantRecord, 0, sizeof(m_assistantRecord));
}

CLogic::~CLogic()
{
    ForgetAssistantProcess();
}

// Text is dropped while m_pLog is null, as it is during preinit, which runs before the log is
// attached.
void CLogic::Log(const std::wstring& text, bool newline)
{
    if (m_pLog)
        m_pLog->Write(Utf16(text).c_str(), newline);
}

void CLogic::LogUtf8(const std::string& text, bool newline)
{
    Log(Utf8ToWide(text), newline);
}

// Static, so that it can serve as a plain callback: user must be the CLogic itself and must
// outlive whoever holds the callback. A null text is logged as an empty one.
void CLogic::LogSink(void* user, const char* text, int endOfLine)
{
    static_cast<CLogic*>(user)->LogUtf8(text ? text : "", endOfLine != 0);
}

bool CLogic::preinit()
{
    if (!LoadConfig())
        return false;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Needs LoadConfig to have succeeded, since that fills the archive and sets m_strThemePrefix.
    if (!m_archive->GetFile(m_strThemePrefix + "config.xml", &data, &size))
        return false;
    bool parsed = ParseDocument(m_skinDoc, data, size);
    CArchiveHelperRar::FreeFile(data);
    return parsed;
}

bool CLogic::LoadConfig()
{
    size_t resourceSize = 0;
    const void* resource = LoadResourceData("ZIP", 130, &resourceSize);
    // Load takes a 32-bit size, so a larger resource is refused before the cast could cut it.
    if (!resource || resourceSize == 0 || resourceSize > UINT32_MAX)
        return false;
    if (!m_archive->Load(resource, static_cast<uint32_t>(resourceSize)))
        return false;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!m_archive->GetFile("config.xml", &data, &size))
        return false;
    // Taken over the raw bytes, before parsing and before the buffer is freed.
    m_configCrc = Crc32(data, size);
    // An empty config.xml skips ParseDocument, which would reject it; ReadConfigBasics then
    // decides about the empty document.
    bool parsed = size == 0 || ParseDocument(m_configDoc, data, size);
    CArchiveHelperRar::FreeFile(data);
    if (!parsed)
        return false;

    ConfigBasics basics;
    if (!ReadConfigBasics(m_configDoc, basics))
        return false;
    m_strRegPath = basics.regPath;
    m_bLogLauncher = basics.logLauncher;
    m_bLogHttp = basics.logHttp;
    m_bMultiRun = basics.multiRun;

    std::string themePath;
    // The registry path must already be stored, because the user's theme name is read below it.
    if (!ChooseThemePath(m_configDoc, ReadChosenThemeName(m_strRegPath), themePath))
        return false;
    m_strThemePrefix = themePath + "\\";
    g_themePath = m_strThemePrefix;
    if (!LoadLanguages()) {
        FreeLanguageTable();
        return false;
    }
    return true;
}

void CLogic::Finish()
{
    // Set before anything else, so that OnUserMessage ignores whatever still arrives from here on.
    m_bFinishing = true;
    m_bClientFinishing = true;
    // A running assistant is not waited for here: what it keeps open goes after the window
    // (DeleteAssistantAfterItsEnd in uninit).
    if (m_hAssistantProcess && WaitForSingleObject(m_hAssistantProcess, 0) == WAIT_OBJECT_0)
        ForgetAssistantProcess();
    DeleteUnpackedAssistant();
    Log(L"PostQuitMessage(0)");
    PostQuitMessage(0);
    m_bLoopEnd = true;
    ShowTrayIcon(false);
}

void CLogic::uninit()
{
    Log(L"");
    Log(L"--- Start Uninit ---");
    Log(L"");
    // Saved before the waits below, which can take seconds.
    m_urlSelector.SaveCUDFile(true);
    if (m_rc == rcDownload && m_hClientWindow) {
        Log(L"Send finish to client");
        PostMessageW(m_hClientWindow, eWindowsMessage_TaskState, 0, 2);
    }
    if (m_bGuest && m_runMode == rmUninstaller) {
        Log(L"Stop uninstaller thread");
        m_uninstaller.Cancel();
        StopWorker(m_uninstaller, L"uninstaller");
    } else {
        Log(L"Stop checker & unpaker threads");
        // The checker is told to stop before StopWorker waits, because the wait ends early only if
        // the flag is already set. The unpacker is cancelled only after the checker's wait.
        m_checker.RequestStop();
        StopWorker(m_checker, L"checker");
        m_unpacker.Cancel();
        StopWorker(m_unpacker, L"unpacker");
    }
    if (m_bTransportUp && m_pTransport) {
        Log(L"Downloader uninit .. ", false);
        // The downloader lets go of the transport before the transport is stopped. Its pointers
        // are cleared even after a timeout, so that it keeps none to an object about to be
        // deleted.
        bool detached = m_downloader.Detach(5000);
        m_downloader.SetNotify(nullptr);
        m_downloader.SetTransport(nullptr);
        Log(detached ? L"OK" : L"timed out");
        Log(L"Net transport shutdown .. ", false);
        m_pTransport->PostQuit();
        const bool stopped = StopAndDeleteWithin(m_pTransport, kTransportStopMs);
        Log(stopped ? L"OK" : L"timed out");
        m_pTransport = nullptr;
        m_bTransportUp = false;
    }
    DeleteAssistantAfterItsEnd();
    Log(L"");
    ReleaseStartupResources();
    Log(L"");
    Log(L"--- Uninit finished ---");
    Log(L"");
    FreeLanguageTable();
}

// A worker whose stop flag is set ends at its next test of the flag. It gets the usual second,
// then (a large file write may take longer) up to kWorkerStopBoundMs in all; one that still
// runs is left to end with the process (the stop rule of StopWithin).
void CLogic::StopWorker(CThread& worker, const wchar_t* name)
{
    if (worker.Stop(kWorkerStopMs))
        return;
    Log(std::wstring(L"  ") + name + L" still running, waiting for it to stop");
    // The first wait is already spent, so only the rest of the bound is left for this one.
    if (!StopWithin(worker, kWorkerStopBoundMs - kWorkerStopMs))
        Log(std::wstring(L"  ") + name + L" did not stop: the launcher ends without it");
}
