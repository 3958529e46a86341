// The controller's wizard pages: the page logic over the skinned window and the controller.
#include <windows.h>

#include <shellapi.h>

#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"

// Connects the page logic to the Windows controller. The forwarding methods of CLogic build a
// PageLogic for a single call, which hands CWizardPages the controller's state, its controls and a
// PageActions. What the pages ask for comes back through PageActions into CLogic, so calls can
// nest: a click may run a controller step that builds a second PageLogic and shows another page.
// Text is converted at this border between the pages' u16string and the controller's wstring.
// System error texts, a custom server address and raising the window are handled here directly.
class CLogic::PageActions : public IPageActions {
public:
    explicit PageActions(CLogic& logic) : m_logic(logic) {}

    void Finish() override { m_logic.Finish(); }
    void StartWork() override { m_logic.StartWork(); }
    void OnKBInstalled() override { m_logic.OnKBInstalled(); }
    void CancelAssistant() override { m_logic.CancelAssistant(); }
    void OnInstallConfirmed() override { m_logic.OnInstallConfirmed(); }
    void StartUninstall() override { m_logic.StartUninstall(); }
    void RestartLauncher(const std::u16string& program) override
    {
        m_logic.RestartLauncher(Wide(program));
    }
    void RunClient() override { m_logic.RunClient(); }
    void ChangeInstallFolder() override { m_logic.ChangeInstallFolder(); }
    void OnLanguageSelected(int32_t index, bool quiet) override
    {
        m_logic.OnLanguageSelected(index, quiet);
    }
    void RetryFailedStep() override { m_logic.RetryFailedStep(); }
    void OnCustomAddress(const std::string& address) override
    {
        // Runs while the page's OnMessageBoxOk is still on the stack, and may itself change the
        // page or show a new message.
        m_logic.OnCustomAddressOk(address);
    }
    void DropCustomUrl() override { m_logic.m_urlSelector.DropCustomURL(); }
    void UpdateAssistantProgress(int32_t percent) override
    {
        m_logic.UpdateAssistantProgress(percent);
    }
    std::u16string LangString(int32_t number) override
    {
        return Utf16(m_logic.GetLangString(number));
    }
    int32_t LanguageCount() override
    {
        return static_cast<int32_t>(m_logic.m_languages.entries.size());
    }
    std::u16string LanguageCode() override
    {
        // The code is stored as UTF-8, so it is widened before it becomes the pages' UTF-16.
        return Utf16(Utf8ToWide(m_logic.m_languages.currentCode));
    }
    std::string SelectedUrl() override { return m_logic.m_urlSelector.SelectedURL(); }
    std::u16string InstallFolder() override { return Utf16(m_logic.m_strInstallFolder); }
    std::u16string TermsText() override { return Utf16(m_logic.m_strTermsText); }
    void OpenUrl(const std::u16string& url) override
    {
        ::ShellExecuteW(m_logic.DialogWindow(), L"open", Wide(url).c_str(), nullptr, nullptr,
                        SW_SHOWNORMAL);
    }
    void SetCurrentFolder(const std::u16string& folder) override
    {
        ::SetCurrentDirectoryW(Wide(folder).c_str());
    }
    void BringWindowToFront() override { m_logic.BringWizardToFront(); }
    void Log(const std::string& text, bool newline) override { m_logic.LogUtf8(text, newline); }

private:
    // Only a reference, so this object must not outlive the controller; PageLogic keeps it for one
    // call.
    CLogic& m_logic;
};

WizardState CLogic::PageState()
{
    // The values are matched to WizardState's fields by position. Two neighbours of the same type
    // could change places without a compile error, so a new field must go to the same place in
    // both lists. PageLogic copies nothing back after a call, so the pages' changes last only as
    // far as those fields refer to these members.
    return WizardState{m_page,
                       m_savedPage,
                       m_pageSet,
                       m_runMode,
                       m_bSinglePageMode,
                       m_bSkipIconsPage,
                       m_bGuest,
                       m_bIconDesktop,
                       m_bIconStartMenu,
                       m_bIconPrograms,
                       m_extPageIndex,
                       m_extPageCount,
                       m_firstExtPage,
                       m_extApps,
                       m_progressKind,
                       m_progressStepNumber,
                       m_lastStepNumber,
                       m_messageState,
                       m_bNewLauncherReady,
                       m_assistantCommand,
                       m_bDialogShown,
                       m_savedMessageState,
                       m_controlTexts};
}

// The page logic for one call: the window's controls and the controller's state and steps.
struct CLogic::PageLogic {
    explicit PageLogic(CLogic& logic)
        : actions(logic), pages(logic.PageState(), logic.m_wizardControls, actions)
    {
    }
    // Must stay above pages: members are built in the order of their declaration, and the
    // constructor of pages is given this object.
    PageActions actions;
    CWizardPages pages;
};

namespace {

const DWORD kErrorResourceLangNotFound = 1815;

std::wstring SystemErrorText(DWORD error)
{
    // Asks for US English (0x409) first; 0 then lets the system choose a language.
    for (DWORD language : {DWORD(0x409), DWORD(0)}) {
        wchar_t* buffer = nullptr;
        // With ALLOCATE_BUFFER the function allocates the text itself and writes its address to
        // buffer, hence the cast of &buffer and the LocalFree. IGNORE_INSERTS leaves marks such as
        // %1 in place, as no arguments are supplied for them.
        DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length > 0 && buffer != nullptr) {
            // Copied before the system's buffer is freed.
            std::wstring text(buffer, length);
            ::LocalFree(buffer);
            return text;
        }
        if (buffer != nullptr)
            ::LocalFree(buffer);
        // Only a missing language is worth the second try. Another error ends the loop, and the
        // caller gets an empty text.
        if (::GetLastError() != kErrorResourceLangNotFound)
            break;
    }
    return std::wstring();
}

} // namespace

void CLogic::ShowStep(int step)
{
    // The temporary PageLogic lives until the end of this statement, so it covers the whole call,
    // nested steps included. Nothing may keep a pointer to it afterwards.
    PageLogic(*this).pages.ShowPage(step);
}

void CLogic::OnBtnClicked(int id)
{
    PageLogic(*this).pages.OnBtnClicked(id);
}

void CLogic::OnCBNSelChange(int wParam)
{
    PageLogic(*this).pages.OnCBNSelChange(wParam);
}

void CLogic::ShowMessageBox(const std::wstring& text, int state, int buttons, bool errorList,
                            int extra)
{
    PageLogic(*this).pages.ShowMessageBox(Utf16(text), state, buttons, errorList, extra);
}

void CLogic::ShowMessage(const std::wstring& text, int state, int buttons, bool errorList)
{
    // The server-address question always brings its edit box.
    ShowMessageBox(text, state, buttons, errorList, state == msAskAddress ? meEdit : meNone);
}

void CLogic::ShowMessageString(int stringNumber, int state, int buttons, bool errorList)
{
    std::wstring text = GetLangString(stringNumber);
    // An empty string would give a message without words, so its number is shown: "language string
    // 65".
    if (text.empty())
        text = L"language string " + std::to_wstring(stringNumber);
    ShowMessage(text, state, buttons, errorList);
}

// With the text "Setup" and the system text "Denied.\r\n" the list shows "Setup: Denied." and two
// spaces. Because of msFolderProblem, OK leads back to the folder choice during an install and
// finishes the wizard in other run modes.
void CLogic::ShowSystemError(const std::wstring& text, DWORD error)
{
    std::u16string message = SystemErrorMessage(Utf16(text), Utf16(SystemErrorText(error)));
    // The page's own buttons would be those of the previous message: OK is shown.
    ShowMessageBox(Wide(message), msFolderProblem, mbOk, true, meNone);
}

void CLogic::SetMessageText(const std::wstring& text)
{
    PageLogic(*this).pages.SetMessageText(Utf16(text));
}

void CLogic::OnMessageBoxOk()
{
    PageLogic(*this).pages.OnMessageBoxOk();
}

void CLogic::OnMessageBoxCancel()
{
    PageLogic(*this).pages.OnMessageBoxCancel();
}

void CLogic::OnCustomAddressOk(const std::string& address)
{
    if (m_urlSelector.SetCustomURL(address)) {
        // The downloader must have the new address before the retry, or the failed step would run
        // against the previous server.
        m_downloader.SetServerUrl(m_urlSelector.SelectedURL());
        RetryFailedStep();
        return;
    }
    // Leaves the message page before asking again. ShowMessageBox saves the current page, so a
    // message raised from here saves the page behind the question and not the message page.
    ShowStep(m_savedPage);
    AskRetry();
}

void CLogic::BringWizardToFront()
{
    HWND window = DialogWindow();
    if (window == nullptr)
        return;
    ShowDialog(true);
    // Windows may refuse SetForegroundWindow to a thread that does not own the foreground. Joining
    // the input of the thread that does makes the request more likely to succeed.
    DWORD ownThread = ::GetCurrentThreadId();
    HWND foreground = ::GetForegroundWindow();
    DWORD foregroundThread =
        foreground != nullptr ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
    // There is nothing to join when no window is in front or when it belongs to this thread, which
    // cannot be attached to itself.
    bool attached = foregroundThread != 0 && foregroundThread != ownThread &&
                    ::AttachThreadInput(ownThread, foregroundThread, TRUE);
    ::BringWindowToTop(window);
    ::SetForegroundWindow(window);
    // Undone only if the attach succeeded; otherwise the two threads would go on sharing their
    // input state.
    if (attached)
        ::AttachThreadInput(ownThread, foregroundThread, FALSE);
}

void CLogic::ShowProgressPage(int kind)
{
    // The waiting page of a download started by the game client: the next task starts at once.
    if (kind == 6)
        m_bWaitingForClientTask = true;
    PageLogic(*this).pages.ShowProgressPage(kind);
}

void CLogic::ShowExtAppsPage(int page)
{
    PageLogic(*this).pages.ShowExtAppsPage(page);
}

void CLogic::SaveExtAppsChoice()
{
    PageLogic(*this).pages.SaveExtAppsChoice();
}

void CLogic::ShowResultPage(bool success)
{
    PageLogic(*this).pages.ShowUninstallResult(success);
}

void CLogic::ShowAssistantProgressPage()
{
    PageLogic(*this).pages.ShowAssistantProgressPage();
}

void CLogic::ShowTermsPage()
{
    PageLogic(*this).pages.ShowTermsPage();
}

void CLogic::ShowDownloadPage()
{
    PageLogic(*this).pages.ShowDownloadPage();
}

void CLogic::ToggleDetails(bool show)
{
    PageLogic(*this).pages.ToggleDetails(show);
}

void CLogic::DisableInstallControls()
{
    PageLogic(*this).pages.DisableInstallControls();
}

void CLogic::EnableInstallControls()
{
    PageLogic(*this).pages.EnableInstallControls();
}

void CLogic::EnableLanguageControls(bool enable)
{
    PageLogic(*this).pages.EnableLanguageControls(enable);
}

void CLogic::SetCheckBox(int id, bool checked)
{
    PageLogic(*this).pages.SetCheckBox(id, checked);
}

bool CLogic::CheckSkinControls()
{
    const char* missing = nullptr;
    bool complete = PageLogic(*this).pages.CheckSkinControls(missing);
    // Callers must be ready to catch a const char*. The pointer refers to a string literal, so it
    // stays valid after this method is left. False without an exception means that a control
    // without a text of its own is missing.
    if (missing != nullptr)
        throw missing;
    return complete;
}

void CLogic::SetControlTextParts(int id, const TextPart& format)
{
    // The format goes first and the arguments of the longer overloads follow in order. The parts
    // replace those stored for this id and are rendered at once.
    PageLogic(*this).pages.SetControlTextParts(id, {format});
}

void CLogic::SetControlTextParts(int id, const TextPart& format, const TextPart& argument)
{
    PageLogic(*this).pages.SetControlTextParts(id, {format, argument});
}

void CLogic::SetControlTextParts(int id, const TextPart& format, const TextPart& first,
                                 const TextPart& second)
{
    PageLogic(*this).pages.SetControlTextParts(id, {format, first, second});
}

void CLogic::RenderControlText(int id)
{
    // Works from the stored parts, so an id that never went through SetControlTextParts is left as
    // it is.
    PageLogic(*this).pages.RenderControlText(id);
}
