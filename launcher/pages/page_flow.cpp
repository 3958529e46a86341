// What each button of the wizard does.
#include "launcher/pages/wizard_pages.h"

#include <string>

#include "foundation/utf_text.h"
#include "ui/skin/skin_ids.h"
#include "launcher/pages/control_ids.h"

namespace {

// Turns clicks and selection changes into page changes and controller steps. OnBtnClicked filters
// and logs an id, then one branch acts on it, directly or through a handler. In the paged wizard
// the folder page leads over the shortcuts and extra applications to OnInstallConfirmed, and pages
// with nothing to ask are passed over; the single-page skin reaches the same step from
// OnSinglePageInstall. Choices are kept in m_state on the way. Yes and No act by the messageState
// set when the question was shown.
bool IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    for (int32_t candidate : ids) {
        if (candidate == id)
            return true;
    }
    return false;
}

const int32_t kExitQuestionString = 3;
const int32_t kPortableHelpString = 69;
const int32_t kMessageLinkString = 119;
const int32_t kInstallAllowedString = 66;
const int32_t kInstallBlockedString = 65;

// Every id the click handler acts on.
bool IsWizardButton(int32_t id)
{
    // A new button needs its id both here and in a branch of OnBtnClicked. An id let through
    // without a branch falls into the last else and opens the message link, as 12423 does.
    return (id >= 12345 && id <= 12362) || (id >= 12371 && id <= 12391) ||
           (id >= 12392 && id <= 12403) || (id >= 12417 && id <= 12421) || id == 12423;
}

} // namespace

bool IsWebAddress(const std::u16string& url)
{
    size_t schemeEnd = 0;
    std::u16string lower;
    for (size_t i = 0; i < url.size() && i < 8; ++i) {
        char16_t c = url[i];
        lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    if (lower.compare(0, 7, u"http://") == 0)
        schemeEnd = 7;
    else if (lower.compare(0, 8, u"https://") == 0)
        schemeEnd = 8;
    else
        return false;
    if (url.size() == schemeEnd || url[schemeEnd] == u'/')
        return false;
    for (char16_t c : url) {
        if (c <= 0x20 || c == 0x7F || c == u'"' || c == u'<' || c == u'>' || c == u'\\')
            return false;
    }
    return true;
}

// The state decides what Yes does: msExitWhileAssistant cancels the assistant before finishing,
// msInfo only finishes. No returns to the saved page in both cases.
void CWizardPages::ExitQuestion(int32_t state)
{
    ShowMessage(kExitQuestionString, state, mbYesNo, false);
}

void CWizardPages::OnBtnClicked(int32_t id)
{
    // Written without a line end; the control name, the number or an empty text completes the
    // line.
    m_actions.Log("CLogic::OnBtnClicked: ", false);
    if (!IsWizardButton(id)) {
        m_actions.Log("ID = " + std::to_string(id), true);
        return;
    }
    const char* logName = ControlIdLogName(id);
    // In uninstaller mode this button finishes the wizard instead of installing, so the log gets
    // an empty name for it.
    bool uninstallerInstall = id == 12354 && m_state.runMode == rmUninstaller;
    m_actions.Log(logName != nullptr && !uninstallerInstall ? logName : "", true);

    if (IsOneOf(id, {12345, 12346})) {
        OnCaptionClose();
    } else if (id == 12347 || id == 12400) {
        m_actions.Finish();
    } else if (id == 12348) {
        ShowPage(wsFolder);
        // Takes the box as it stands now, because elsewhere in this handler guest changes only
        // when a guest box is clicked.
        m_state.guest = m_controls.IsChecked(12397);
    } else if (id == 12349) {
        ShowTermsPage();
        m_controls.SetFocus(12407);
    } else if (id == 12350) {
        OnNextOnFolderPage();
    } else if (IsOneOf(id, {12351, 12352})) {
        m_actions.CancelAssistant();
        m_actions.Finish();
    } else if (IsOneOf(id, {12353, 12396})) {
        m_actions.ChangeInstallFolder();
    } else if (id == 12354) {
        OnSinglePageInstall();
    } else if (id == 12355) {
        OnTermsCheckBox();
    } else if (id == 12356) {
        ToggleDetails(m_controls.Toggle(12356));
    } else if (IsOneOf(id, {12357, 12397})) {
        m_state.guest = m_controls.Toggle(id);
    } else if (IsOneOf(id, {12358, 12401})) {
        m_state.iconDesktop = m_controls.Toggle(id);
    } else if (IsOneOf(id, {12359, 12402})) {
        m_state.iconPrograms = m_controls.Toggle(id);
    } else if (IsOneOf(id, {12360, 12403})) {
        m_state.iconStartMenu = m_controls.Toggle(id);
    } else if (IsOneOf(id, {12361, 12382})) {
        ShowMessageBox(m_actions.LangString(kPortableHelpString), msInfo, mbOk, false, meNone);
    } else if (id == 12362) {
        std::u16string url =
            Utf8ToUtf16(m_actions.SelectedUrl()) + u"/terms?LANG=" + m_actions.LanguageCode();
        if (IsWebAddress(url))
            m_actions.OpenUrl(url);
        else
            m_actions.Log("Terms address refused: not a web address", true);
    } else if (id >= kFirstLanguageButton && id <= kLastLanguageButton) {
        // A click on the language already in use is ignored. The distance from the first button is
        // the language index, so the third button gives 2.
        if (m_controls.Exists(id) && !m_controls.IsSelected(id))
            m_actions.OnLanguageSelected(id - kFirstLanguageButton, false);
    } else if (id == 12379) {
        ShowPage(wsFolder);
    } else if (id == 12380) {
        OnNextOnShortcutsPage();
    } else if (IsOneOf(id, {12381, 12385, 12392, 12393, 12394, 12395})) {
        OnCancelButton();
    } else if (id == 12383) {
        OnBackOnExtApps();
    } else if (id == 12384) {
        OnNextOnExtApps();
    } else if (IsOneOf(id, {12386, 12387, 12388})) {
        // With three entries to a page, the second help button on page 1 gives 3 * 1 + 1 = 4. The
        // last page may be partly filled, hence the bounds test.
        size_t index = static_cast<size_t>(kExtAppsPerPage * m_state.extPageIndex + (id - 12386));
        if (m_state.extPageIndex >= 0 && index < m_state.extApps.size())
            ShowMessageBox(m_state.extApps[index].help, msInfo, mbOk, false, meNone);
    } else if (IsOneOf(id, {12389, 12390, 12391})) {
        // The check box keeps the choice; the page's Back and Next store it.
        m_controls.Toggle(id);
    } else if (id == 12398) {
        OnLaunch();
    } else if (id == 12399) {
        m_actions.StartUninstall();
    } else if (id == 12417) {
        OnYes();
    } else if (id == 12418) {
        OnNo();
    } else if (id == 12419) {
        OnMessageBoxOk();
    } else if (id == 12420) {
        m_actions.RetryFailedStep();
    } else if (id == 12421) {
        OnMessageBoxCancel();
    } else {
        std::u16string url = m_actions.LangString(kMessageLinkString);
        if (IsWebAddress(url))
            m_actions.OpenUrl(url);
        else
            m_actions.Log("Link refused: not a web address", true);
    }
}

void CWizardPages::OnCBNSelChange(int32_t wParam)
{
    m_actions.Log("CLogic::OnCBNSelChange: ", false);
    // The low word of a WM_COMMAND wParam is the control id and the high word the notification
    // code: 0x00010042 gives 0x42.
    int32_t id = wParam & 0xFFFF;
    if (id != kLanguageCombo) {
        m_actions.Log("", true);
        return;
    }
    m_actions.Log("ID_CMB_LANGUAGE", true);
    if (m_controls.Exists(kLanguageCombo))
        m_actions.OnLanguageSelected(m_controls.ComboSelection(kLanguageCombo), false);
}

void CWizardPages::OnCaptionClose()
{
    int32_t page = m_state.page;
    int32_t kind = m_state.progressKind;
    // progressKind keeps the value of the last progress page, so kind 6 asks whichever page is
    // showing. A guest on the assistant page gets the plain question; other users get the one
    // whose Yes also cancels the assistant.
    if (!m_state.singlePageMode &&
        (page == wsFolder || page == wsDownload || page == wsShortcuts ||
         (page == wsFirst && kind == 4) || (page == wsAssistant && m_state.guest) || kind == 6)) {
        ExitQuestion(msInfo);
    } else if (page == wsAssistant) {
        ExitQuestion(msExitWhileAssistant);
    } else {
        m_actions.Finish();
    }
}

void CWizardPages::OnCancelButton()
{
    switch (m_state.page) {
    case wsFolder:
    case wsDownload:
    case wsShortcuts:
    case wsExtApps:
        ExitQuestion(msInfo);
        break;
    case wsAssistant:
        ExitQuestion(m_state.guest ? msInfo : msExitWhileAssistant);
        break;
    case wsFirst:
        m_actions.Finish();
        break;
    // A cancel button reported while another page is current does nothing.
    default:
        break;
    }
}

void CWizardPages::OnNextOnFolderPage()
{
    // With the shortcuts page left out, its Next handler runs at once, so the later steps are the
    // same on both paths.
    if (m_state.skipIconsPage) {
        OnNextOnShortcutsPage();
        return;
    }
    ShowPage(wsShortcuts);
    // Set after ShowPage, since a page's controls are made when it is first shown.
    SetCheckBox(12401, m_state.iconDesktop);
    SetCheckBox(12403, m_state.iconStartMenu);
    SetCheckBox(12402, m_state.iconPrograms);
}

void CWizardPages::OnNextOnShortcutsPage()
{
    // With an empty list OnNextOnExtApps has no choice to store and confirms the install once no
    // further page follows.
    if (!m_state.extApps.empty())
        ShowExtAppsPage(0);
    else
        OnNextOnExtApps();
}

void CWizardPages::OnSinglePageInstall()
{
    if (m_state.runMode == rmUninstaller) {
        m_actions.Finish();
        return;
    }
    // The inputs are locked before OnInstallConfirmed, so neither a changed choice nor a second
    // click can interfere with the started install. EnableInstallControls unlocks them.
    m_controls.SetEnabled(12355, false);
    for (int32_t id : {12356, 12358, 12360, 12359, 12357, 12361, 12354, 12353})
        m_controls.SetEnabled(id, false);
    EnableLanguageControls(false);
    ToggleDetails(false);
    m_actions.OnInstallConfirmed();
}

void CWizardPages::OnTermsCheckBox()
{
    if (!m_controls.IsCheckBox(12355))
        return;
    bool checked = m_controls.Toggle(12355);
    // The install button follows the box. EnableInstallControls applies the same rule when it
    // unlocks the page, so the two must agree.
    m_controls.SetEnabled(12354, checked);
    SetControlTextParts(
        12364, {TextPart::LangString(checked ? kInstallAllowedString : kInstallBlockedString)});
}

void CWizardPages::OnBackOnExtApps()
{
    // Must run before extPageIndex changes: the boxes on screen are stored under the entries of
    // that page.
    SaveExtAppsChoice();
    if (m_state.extPageIndex - 1 >= 0) {
        m_state.extPageIndex -= 1;
        ShowExtAppsPage(m_state.extPageIndex);
    } else {
        ShowPage(m_state.skipIconsPage ? wsFolder : wsShortcuts);
    }
}

void CWizardPages::OnNextOnExtApps()
{
    SaveExtAppsChoice();
    // With three pages, Next on index 1 shows index 2, and Next on index 2 confirms the install.
    if (m_state.extPageIndex + 1 < m_state.extPageCount) {
        m_state.extPageIndex += 1;
        ShowExtAppsPage(m_state.extPageIndex);
    } else {
        m_actions.OnInstallConfirmed();
    }
}

void CWizardPages::OnLaunch()
{
    ShowProgressPage(5);
    // Set before either program is started, so that the install folder is already the current one.
    m_actions.SetCurrentFolder(m_actions.InstallFolder() + u"\\");
    if (m_state.newLauncherReady)
        m_actions.RestartLauncher(u"Launcher.tmp.exe");
    else
        m_actions.RunClient();
}

// The runtime question's Yes fetches the update and its No goes on without it. Every other
// question is the exit question, also while the update installs (the runtime still missing).
void CWizardPages::OnYes()
{
    if (m_state.messageState == msRuntimeMissing) {
        m_actions.StartWork();
        return;
    }
    if (m_state.messageState == msExitWhileAssistant)
        m_actions.CancelAssistant();
    m_actions.Finish();
}

// savedPage is the page that ShowMessageBox left for the question, so the user continues where it
// came up.
void CWizardPages::OnNo()
{
    if (m_state.messageState == msRuntimeMissing)
        m_actions.OnKBInstalled();
    else
        ShowPage(m_state.savedPage);
}
