#pragma once

// The wizard's page flow: what each button does, the message page, the page helpers and the
// control texts. The controller's state is reached through references, its other work steps
// through IPageActions, and the window through IWizardControls, so all of it runs in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/pages/control_texts.h"
#include "launcher/pages/wizard_controls.h"
#include "launcher/startup/run_mode.h"
#include "update/checker/ext_app_choice.h"

// Pages of the multi-page skin.
const int32_t wsTerms = 1;
const int32_t wsFolder = 2;
const int32_t wsDownload = 3;
const int32_t wsFinished = 4;
const int32_t wsMessage = 5;
const int32_t wsUninstall = 6;
const int32_t wsResult = 7;
const int32_t wsShortcuts = 8;
const int32_t wsAssistant = 9;
const int32_t wsExtApps = 10;
const int32_t wsFirst = 11;

// Pages of the single-page skin.
const int32_t ssMessage = 1;
const int32_t ssUninstall = 2;
const int32_t ssResult = 3;
const int32_t ssMain = 4;

// Why the message page is shown; decides what OK and Retry do.
const int32_t msInfo = 0;
const int32_t msRuntimeMissing = 1;
const int32_t msAskAddress = 2;
const int32_t msFolderProblem = 3;
const int32_t msCancelOnOk = 4;
const int32_t msTermsFailed = 5;
const int32_t msBuildInfoFailed = 6;
const int32_t msFileFailed = 7;
const int32_t msExitWhileAssistant = 8;
const int32_t msAssistantFailed = 9;
const int32_t msFatal = 10;

// Button sets of the message page.
const int32_t mbOk = 0;
const int32_t mbYesNo = 4;
const int32_t mbRetryCancel = 5;

// Extra element of the message page.
const int32_t meNone = 0;
const int32_t meEdit = 1;
const int32_t meLink = 2;

const int32_t kExtAppsPerPage = 3;

// The controller's members that the pages read and write.
struct WizardState {
    int& page;
    int& savedPage;
    int& pageSet;
    RunMode& runMode;
    bool& singlePageMode;
    bool& skipIconsPage;
    bool& guest;
    bool& iconDesktop;
    bool& iconStartMenu;
    bool& iconPrograms;
    int& extPageIndex;
    int& extPageCount;
    int& firstExtPage;
    std::vector<ExtAppChoice>& extApps;
    int& progressKind;
    int& progressStepNumber;
    int& lastStepNumber;
    int& messageState;
    bool& newLauncherReady;
    int& assistantCommand;
    bool& dialogShown;
    int& savedMessageState;
    ControlTextMap& controlTexts;
};

// The controller's work steps and surroundings that the pages call.
class IPageActions {
public:
    virtual ~IPageActions() = default;
    virtual void Finish() = 0;
    virtual void StartWork() = 0;
    virtual void OnKBInstalled() = 0;
    virtual void CancelAssistant() = 0;
    virtual void OnInstallConfirmed() = 0;
    virtual void StartUninstall() = 0;
    virtual void RestartLauncher(const std::u16string& program) = 0;
    virtual void RunClient() = 0;
    virtual void ChangeInstallFolder() = 0;
    virtual void OnLanguageSelected(int32_t index, bool quiet) = 0;
    virtual void RetryFailedStep() = 0;
    // OK on the server-address question with the typed address (UTF-8).
    virtual void OnCustomAddress(const std::string& address) = 0;
    virtual void DropCustomUrl() = 0;
    virtual void UpdateAssistantProgress(int32_t percent) = 0;
    virtual std::u16string LangString(int32_t number) = 0;
    virtual int32_t LanguageCount() = 0;
    virtual std::u16string LanguageCode() = 0;
    virtual std::string SelectedUrl() = 0;
    virtual std::u16string InstallFolder() = 0;
    virtual std::u16string TermsText() = 0;
    // Opens a web address with the shell; the pages pass only http and https addresses.
    virtual void OpenUrl(const std::u16string& url) = 0;
    virtual void SetCurrentFolder(const std::u16string& folder) = 0;
    virtual void BringWindowToFront() = 0;
    virtual void Log(const std::string& text, bool newline) = 0;
};

// The system error text joined to a message: text, ": " when text is not empty, then the
// system text with its line breaks turned into spaces.
std::u16string SystemErrorMessage(const std::u16string& text, const std::u16string& systemText);

// True for an address the shell may open: "http://" or "https://" (any case) followed by a
// host, with no control characters, blanks or quotes anywhere.
bool IsWebAddress(const std::u16string& url);

class CWizardPages {
public:
    CWizardPages(WizardState state, IWizardControls& controls, IPageActions& actions)
        : m_state(state), m_controls(controls), m_actions(actions)
    {
    }

    // Control events.
    void OnBtnClicked(int32_t id);
    void OnCBNSelChange(int32_t wParam);

    // Message page.
    void ShowMessageBox(const std::u16string& text, int32_t state, int32_t buttons, bool errorList,
                        int32_t extra);
    void ShowMessage(int32_t stringNumber, int32_t state, int32_t buttons, bool errorList);
    void SetMessageText(const std::u16string& text);
    void OnMessageBoxOk();
    void OnMessageBoxCancel();

    // Page helpers.
    void ShowPage(int32_t page);
    void ShowProgressPage(int32_t kind);
    void ShowExtAppsPage(int32_t page);
    void SaveExtAppsChoice();
    void ShowUninstallResult(bool ok);
    void ShowAssistantProgressPage();
    void ShowTermsPage();
    void ShowDownloadPage();
    void ToggleDetails(bool show);
    void DisableInstallControls();
    void EnableInstallControls();
    void EnableLanguageControls(bool enable);
    void SetCheckBox(int32_t id, bool checked);
    // False when the skin lacks a control the pages need; missing is then the text of a
    // required control ("Failed create mbox listbox", ...), or null for an incomplete group.
    bool CheckSkinControls(const char*& missing);

    // Control texts.
    void SetControlTextParts(int32_t id, const std::vector<TextPart>& parts);
    // One id (>= 0) or every stored id in increasing order (< 0).
    void RenderControlText(int32_t id);

private:
    void ExitQuestion(int32_t state);
    void OnCaptionClose();
    void OnCancelButton();
    void OnSinglePageInstall();
    void OnTermsCheckBox();
    void OnNextOnFolderPage();
    void OnNextOnShortcutsPage();
    void OnBackOnExtApps();
    void OnNextOnExtApps();
    void OnLaunch();
    void OnYes();
    void OnNo();
    void ShowMessageButtons(int32_t buttons);
    void ShowProgressRefresh();
    void SetLangText(int32_t id, int32_t number);
    int32_t FolderDisplayId() const;

    WizardState m_state;
    IWizardControls& m_controls;
    IPageActions& m_actions;
};
