// Retries and server fallback of every request: the failure report of the downloader, the
// one-shot retry timers, the next server, the client update data and, last, the user.
#include <cstdio>

#include "foundation/date_time_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/download/download_rules.h"
#include "launcher/download/failure_texts.h"
#include "launcher/download/file_request_win.h"
#include "launcher/download/retry_rules.h"
#include "launcher/assistant_link/process_watch_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"
#include "launcher/pages/control_ids.h"
#include "net/httx_503_answer.h"

namespace {

const int kCustomAddressLabel = 113;
const int kAttemptString = 37;
const int kUnexpectedAnswerString = 30;

// The system's text for an error number, from the system or from WinINet's messages.
std::wstring SystemMessageOf(int error)
{
    // Error 0 means no system error came with the failure. FormatMessage would turn it into a
    // success message, so the system part stays empty instead.
    if (error == 0)
        return std::wstring();
    wchar_t buffer[2049] = {};
    // The buffer has 2049 places but 2048 are offered, so a terminating zero remains even after
    // the longest text. IGNORE_INSERTS is needed because no arguments are passed for placeholders
    // such as %1.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error),
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), buffer, 2048, nullptr);
    // WinINet's own error numbers, such as 12030, have their texts in wininet.dll and not in the
    // system's table. GetModuleHandleW takes no reference, so there is nothing to free, and
    // without a loaded wininet.dll the length stays 0 and the result is empty.
    if (length == 0) {
        HMODULE wininet = GetModuleHandleW(L"wininet.dll");
        if (wininet)
            length =
                FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, wininet,
                               static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                               buffer, 2048, nullptr);
    }
    if (length > 2048)
        length = 2048;
    return Wide(TrimSystemMessage(Utf16(std::wstring(buffer, length))));
}

// Pictures of the busy answer's end time: the user's whole long date, and the short time with
// hours, minutes and the AM/PM mark but no seconds.
constexpr uint32_t kWholePicture = 0x7FF;
constexpr uint32_t kHoursMinutesPicture = 0x27E000;

std::wstring LocalePicture(bool date, bool longPicture, uint32_t mask)
{
    wchar_t picture[256] = {};
    const int length =
        GetLocaleDateTimePicture(picture, LOCALE_USER_DEFAULT, date, longPicture, mask);
    // The length is taken to include the terminating null: 6 gives a picture of 5 characters,
    // while 1 or less gives an empty one.
    return length > 1 ? std::wstring(picture, static_cast<size_t>(length - 1)) : std::wstring();
}

} // namespace

// The controller seen by the retry policy.
class CLogic::RetryRoad : public IRetryRoad {
public:
    // Keeps a reference, not a copy. OnTimer builds the object on its stack for one timer call, so
    // the controller outlives it.
    explicit RetryRoad(CLogic& logic) : m_logic(logic) {}

    bool RetryStep(int step) override
    {
        switch (step) {
        case kStepLicense:
            return m_logic.RetryLicense();
        case kStepUpdateXml:
            return m_logic.RetryUpdateXml();
        case kStepFile:
            return m_logic.RetryFile();
        // A step without a request of its own counts as used up, which sends RunRetryTimer on to
        // the next server.
        default:
            return false;
        }
    }
    bool SelectNextServer() override { return m_logic.m_urlSelector.SelectServerURL(); }
    // The step argument is not needed here: RunRetryTimer has already written it through its
    // failedStep reference, which is m_messageState, and RetryFailedStep reads it from there.
    void RepeatOnSelectedServer(int) override
    {
        m_logic.m_downloader.SetServerUrl(m_logic.m_urlSelector.SelectedURL());
        // RetryFailedStep goes back to m_savedPage. Without this line it would show whatever page
        // an earlier question had saved.
        m_logic.m_savedPage = m_logic.m_page;
        m_logic.RetryFailedStep();
    }
    bool CustomAddressPending() override { return !m_logic.m_urlSelector.CustomURL().empty(); }
    bool SelectNextDataAddress() override { return m_logic.m_urlSelector.SelectDataUpdateURL(); }
    void FetchClientData() override
    {
        m_logic.m_attempts = 1;
        m_logic.SendClientDataRequest();
    }
    void AskUser(int step) override { m_logic.AskUser(step); }

private:
    CLogic& m_logic;
};

// Turns one failure into a text, a new attempt count and at most one timer. The next request
// starts from that timer and not from here, so a request that fails while being sent during a
// retry does not call itself over and over.
void CLogic::fireNetError(int source, int error, int status, const std::string& text)
{
    const bool busy = IsBusyStatus(status);
    const std::wstring systemText = SystemMessageOf(error);
    FailureLabels labels;
    labels.failed = Utf16(GetLangString(26));
    labels.status = Utf16(GetLangString(27));
    labels.error = Utf16(GetLangString(28));
    labels.details = Utf16(GetLangString(29));
    labels.systemUpdateFailed = Utf16(GetLangString(116));
    std::wstring failure = Wide(ComposeFailureText(
        labels, source, error, status, Utf16(Utf8ToWide(text)), busy, Utf16(systemText)));
    // The server's busy text replaces the composed failure text, both in the log and in the
    // message the user may see later.
    if (busy)
        failure = GetBusyText(text);
    const NetErrorPlan plan = PlanNetError(source);
    // The count must change before the timer fires, because the repeat decides by it. From 2
    // attempts a plain 404 gives 3 and the same server is asked again; a 503 gives 6 and the timer
    // moves on.
    if (plan.countAttempt)
        m_attempts = CountAttempt(m_attempts, status, error);
    switch (source) {
    case kSourceClientData:
        Log(L"net error CUD file");
        break;
    // This case leaves before the timer and the kept text: the fatal message is shown at once and
    // nothing is repeated.
    case kSourceSystemUpdate:
        Log(L"net error KB file");
        ShowMessage(failure, msFatal, mbOk, false);
        return;
    case kSourceLicense:
        if (!busy)
            Log(L"net error License");
        break;
    case kSourceUpdateXml:
        LogNetworkError("update.rxml", error, systemText, status);
        break;
    case kSourceFilePart:
        // The queue may be empty when the report arrives, and front() on an empty queue is
        // undefined, so the log then gets an empty name.
        LogNetworkError(m_downloadQueue.empty() ? std::string() : m_downloadQueue.front().name,
                        error, systemText, status);
        // Bytes counted while the failed request ran are not held.
        g_downloadReceivedBytes = g_downloadCheckpointBytes;
        break;
    // A failed affiliate request has no consequence for the user: no text is kept and no timer
    // starts.
    case kSourceAffiliate:
        if (!busy)
            Log(L"net error update Affiliate");
        return;
    default:
        return;
    }
    if (busy)
        Log(L"Server busy: " + failure);
    // The text has to outlive this call, since AskUser and AskRetry show it after a later timer
    // has run out of servers.
    if (plan.keepText)
        m_strNetErrorText = failure;
    if (plan.timer != 0)
        StartRetryTimer(plan.timer);
}

void CLogic::StartRetryTimer(unsigned timer)
{
    // SetTimer without a window would ignore the given id and create a timer under a new one,
    // which OnTimer could not recognise. Setting an id that is already running restarts it, so
    // repeated failures do not pile up timers.
    if (DialogWindow())
        SetTimer(DialogWindow(), timer, kRetryDelayMs, nullptr);
}

void CLogic::OnUnexpectedAnswer()
{
    // Counts one directly instead of through CountAttempt, so an unexpected answer does not end
    // the server's attempts at once. At 5 it becomes 6, and the file timer goes on to the next
    // server.
    ++m_attempts;
    if (!m_downloadQueue.empty()) {
        Log(L"");
        LogUtf8("Server answer is unexpected: " + m_downloadQueue.front().name);
        Log(L"");
    }
    m_strNetErrorText = GetLangString(kUnexpectedAnswerString);
    StartRetryTimer(kTimerFilePart);
}

void CLogic::LogNetworkError(const std::string& request, int error, const std::wstring& errorText,
                             int status)
{
    Log(L"");
    LogUtf8(NetworkErrorLog(request, error, WideToUtf8(errorText), status));
    Log(L"");
}

std::wstring CLogic::GetBusyText(const std::string& body)
{
    std::string title;
    std::string text;
    bool timeShown = false;
    // The flags parsed and timeShown go on to ComposeBusyText together with the text, so a body
    // that could not be read still yields a message from the language strings.
    const bool parsed =
        ParseHttx503Answer(body, m_languages.currentCode, title, text, timeShown,
                           LOCALE_USER_DEFAULT, LocalePicture(true, true, kWholePicture),
                           LocalePicture(false, false, kHoursMinutesPicture));
    return Wide(ComposeBusyText(parsed, Utf16(Utf8ToWide(text)), timeShown,
                                Utf16(GetLangString(32)), Utf16(GetLangString(33))));
}

bool CLogic::OnTimer(UINT_PTR id)
{
    if (id == kAssistantWatchTimer)
        return OnAssistantWatchTimer();
    // False tells the caller that the timer belongs to someone else. Step 0, the client data
    // timer, passes this test.
    if (StepOfTimer(static_cast<unsigned>(id)) < 0)
        return false;
    if (DialogWindow())
        KillTimer(DialogWindow(), id);
    RetryRoad road(*this);
    // m_messageState goes in by reference and receives the failed step. While finishing nothing is
    // repeated, yet the timer still counts as handled.
    RunRetryTimer(static_cast<unsigned>(id), m_bFinishing, m_messageState, road);
    return true;
}

// After a client data failure the step passed in is the one that failed earlier, so the question
// is about the request the user was really waiting for.
void CLogic::AskUser(int failedStep)
{
    m_messageState = failedStep;
    if (m_urlSelector.AskLoginURL()) {
        m_savedMessageState = failedStep;
        m_savedPage = m_page;
        m_messageStringId = kCustomAddressLabel;
        SetControlText(kMessageEditLabel, m_messageStringId);
        ShowMessage(m_strNetErrorText, msAskAddress, mbOk, false);
        // The typed address goes back into the edit box so that the user can correct it. It has to
        // be read before DropCustomURL.
        if (!m_urlSelector.CustomURL().empty()) {
            SetCustomAddressEditText(Utf8ToWide(m_urlSelector.CustomURL()));
            m_urlSelector.DropCustomURL();
        }
        return;
    }
    AskRetry();
}

void CLogic::AskRetry()
{
    // A new server is selected only when none is selected at the moment; the right side is not
    // evaluated otherwise.
    if (m_urlSelector.SelectedURL().empty() && !m_urlSelector.SelectServerURL()) {
        // Nothing left to retry on: the step ends as the player's Cancel would end it.
        m_savedPage = m_page;
        Log(L"AskRetry: no server address left");
        OnMessageBoxCancel();
        return;
    }
    // RetryFailedStep does not set a server itself, so the downloader gets the address before the
    // user can answer Retry.
    m_downloader.SetServerUrl(m_urlSelector.SelectedURL());
    ShowMessage(m_strNetErrorText, m_messageState, mbRetryCancel, true);
}

void CLogic::ReturnToSavedPage()
{
    m_page = m_savedPage;
    ShowStep(m_page);
}

// Starts the failed step afresh. With the counter at 1, a server gets up to five sends, numbered 1
// to 5, because the fifth plain failure makes it 6 and AttemptsLeft refuses.
void CLogic::RetryFailedStep()
{
    switch (m_messageState) {
    case kStepLicense:
        // With either flag down nothing is sent, and the page and the counter stay as they are.
        if (m_bNetworkNeeded && m_bTransportUp) {
            ReturnToSavedPage();
            m_attempts = 1;
            RetryLicense();
        }
        break;
    case kStepUpdateXml:
        ReturnToSavedPage();
        m_attempts = 1;
        RetryUpdateXml();
        break;
    case kStepFile:
        ReturnToSavedPage();
        m_attempts = 1;
        RetryFile();
        break;
    // The assistant step is a local command, not a download, so it needs neither the attempt
    // counter nor a server.
    case kStepAssistant:
        RunAssistant(m_assistantCommand);
        break;
    default:
        ReturnToSavedPage();
        break;
    }
}

// A request that could not be sent fails like one the server did not answer: it is counted and
// repeated, the next server is tried, and the player hears of it once every server failed (the
// operating-system update's failure is its fatal message). Nobody waits for an answer that
// cannot come.
void CLogic::OnRequestNotSent(int source, const char* request)
{
    LogUtf8(std::string(request) + ": the request could not be sent");
    // Error 0 adds no system text and status 0 is not a busy answer, so the report takes the
    // ordinary failure path of its source.
    fireNetError(source, 0, 0, std::string());
}

void CLogic::SendLicenseRequest()
{
    // When the test hook claims the request, the downloader is not called and the case is handled
    // exactly like a failed send. The other senders follow the same pattern.
    if (TestLeavesRequestUnsent(kSourceLicense) || !m_downloader.DownloadLicense(m_strLicensePath))
        OnRequestNotSent(kSourceLicense, "DownloadLicense");
}

void CLogic::SendUpdateXmlRequest()
{
    if (TestLeavesRequestUnsent(kSourceUpdateXml) ||
        !m_downloader.DownloadUpdateXml(m_strUpdateUrl + m_strUpdateRxmlName))
        OnRequestNotSent(kSourceUpdateXml, "DownloadUpdateXml");
}

void CLogic::SendKBRequest()
{
    if (TestLeavesRequestUnsent(kSourceSystemUpdate) || !m_downloader.DownloadKB(m_strKbUrl))
        OnRequestNotSent(kSourceSystemUpdate, "DownloadKB");
}

void CLogic::SendClientDataRequest()
{
    // On the retry road SelectNextDataAddress has chosen this address beforehand. A failure here
    // starts the client data timer, which tries the following address instead of repeating this
    // one.
    if (TestLeavesRequestUnsent(kSourceClientData) ||
        !m_downloader.DownloadCUDFile(m_urlSelector.SelectedDataUpdateURL()))
        OnRequestNotSent(kSourceClientData, "DownloadCUDFile");
}

// Each repeat returns true once its request is on its way or, when it could not be sent, on the
// retry road again; false only when the server's attempts are used up.
bool CLogic::RetryLicense()
{
    if (!AttemptsLeft(m_attempts)) {
        Log(L"attempts run out");
        return false;
    }
    LogUtf8("continue downloading license attempt #" + std::to_string(m_attempts));
    SendLicenseRequest();
    return true;
}

bool CLogic::RetryUpdateXml()
{
    if (!AttemptsLeft(m_attempts)) {
        Log(L"attempts run out");
        return false;
    }
    // Clears the line left by an earlier attempt. With a counter of 0 it stays empty, otherwise
    // the attempt number follows.
    SetControlTextParts(kFirstPageInfo, TextPart::Literal(std::u16string()));
    LogUtf8("continue downloading xml attempt #" + std::to_string(m_attempts));
    if (m_attempts > 0)
        SetControlTextParts(kFirstPageInfo, TextPart::LangString(kAttemptString),
                            TextPart::Number(m_attempts));
    SendUpdateXmlRequest();
    return true;
}

bool CLogic::RetryFile()
{
    if (!AttemptsLeft(m_attempts)) {
        Log(L"attempts run out");
        return false;
    }
    LogUtf8("continue downloading attempt #" + std::to_string(m_attempts));
    // Nothing is queued, so there is nothing to repeat; RunRetryTimer treats this like used-up
    // attempts.
    if (m_downloadQueue.empty())
        return false;
    DownloadQueueEntry& entry = m_downloadQueue.front();
    int64_t held = 0;
    uint32_t crc = 0;
    // The position is taken from the temporary file and not from the entry's old counters, so the
    // download resumes behind the bytes really held. With a size of 1000 and 400 held, received
    // becomes 400 and remaining 600.
    QueryHeldBytes(GetDownloadTempName(entry), held, crc);
    entry.received = held;
    entry.remaining = entry.size - held;
    if (m_attempts > 0)
        SetControlTextParts(m_bSinglePageMode ? kSingleProgressText : kAssistantProgressText,
                            TextPart::LangString(kAttemptString), TextPart::Number(m_attempts));
    return DownloadNextFile();
}
