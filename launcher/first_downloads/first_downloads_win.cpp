// The first downloads: client update data, the operating-system update package, the terms.
#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "launcher/first_downloads/first_downloads.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"
#include "ui/terms/terms_formatter.h"

void CLogic::fireCUDFileReceived(CBuffer& body)
{
    m_urlSelector.AcceptCustomURL();
    std::string text(reinterpret_cast<const char*>(body.Data()), body.Size());
    if (m_urlSelector.UpdateCUD(text.c_str())) {
        m_urlSelector.SaveCUDFile(true);
        if (m_urlSelector.SelectServerURL()) {
            if (!m_urlSelector.SelectedURL().empty())
                m_downloader.SetServerUrl(m_urlSelector.SelectedURL());
            m_savedPage = m_page;
            RetryFailedStep();
            return;
        }
    }
    OnTimer(2222);
}

void CLogic::fireKBPartReceived(int received, int total)
{
    wchar_t line[96];
    swprintf(line, 96, L"KB file part received: %d of %d", received, total);
    Log(line);
    UpdateKBProgress(received, total);
}

void CLogic::fireKBReceived(CBuffer& body)
{
    const int size = static_cast<int>(body.Size());
    fireKBPartReceived(size, size);
    // The assistant looks for the package beside itself: in this run's private folder, which
    // only this user (and the administrators) can write, made now if the assistant was not
    // unpacked yet.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (MakeAssistantFolder())
        file = CreateFileW(OsUpdatePackagePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Log(L"Failed to open 'KB2999226.msu' for writing.");
        // The download page must not wait forever: the failure ends the run with the message of
        // a failed update installation.
        ShowMessageString(117, msFatal, mbOk, false);
        return;
    }
    DWORD written = 0;
    bool ok = body.Size() == 0 || (WriteFile(file, body.Data(), body.Size(), &written, nullptr) &&
                                   written == body.Size());
    // Closed before the assistant starts: it copies the package as soon as it has the command.
    ok = CloseHandle(file) && ok;
    if (!ok) {
        Log(L"Failed to write 'KB2999226.msu'.");
        ShowMessageString(117, msFatal, mbOk, false);
        return;
    }
    wchar_t line[96];
    swprintf(line, 96, L"File '%ls' saved, %d bytes.", kOsUpdatePackageName, size);
    Log(line);
    ShowProgressPage(7);
    Log(L"Installing KB2999226...");
    RunAssistant(eLauncherCmd_InstallKB);
}

void CLogic::fireLicenseReceived(CBuffer& body)
{
    Log(L"License received");
    m_urlSelector.AcceptCustomURL();
    std::string text;
    if (!ExtractLicenseText(reinterpret_cast<const char*>(body.Data()), body.Size(), text)) {
        fireNetError(3, 0, 0, std::string());
        return;
    }
    // The terms page shows at most what its formatter reads; a longer text is kept only so far.
    const size_t kept = Utf8CutLength(text, kMaxTermsTextBytes);
    if (kept < text.size()) {
        wchar_t line[128];
        swprintf(line, 128, L"License text of %llu bytes cut to %llu bytes",
                 static_cast<unsigned long long>(text.size()),
                 static_cast<unsigned long long>(kept));
        Log(line);
        text.resize(kept);
    }
    m_strTermsText = Utf8ToWide(text);
    Log(L"License Ready");
    RequestUpdateXml();
}
