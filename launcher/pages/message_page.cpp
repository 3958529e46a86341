// The message page: every question, warning and error of the wizard.
#include "launcher/pages/wizard_pages.h"

#include "foundation/utf_text.h"
#include "wire/wire.h"
#include "launcher/pages/control_ids.h"

namespace {

// Shows questions, warnings and errors on one page inside the wizard and decides what OK and
// Cancel lead to. ShowMessageBox stores a message state and the page being left, fits the visible
// controls to the message, then fills one of two lists. The button handlers later read that state
// to choose between going on, returning to the saved page and finishing, so it must belong to the
// message on screen.
const int32_t kNormalWidth = 45;
const int32_t kErrorWidth = 35;
const char kFrameLine[] = " --------------------------------------";

} // namespace

std::u16string SystemErrorMessage(const std::u16string& text, const std::u16string& systemText)
{
    std::u16string message = text;
    if (!message.empty())
        message += u": ";
    // CR and LF each become a space, so "Denied.\r\n" ends in two spaces and the message stays on
    // one line.
    for (char16_t c : systemText)
        message.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
    return message;
}

void CWizardPages::ShowMessageButtons(int32_t buttons)
{
    // A set without buttons of its own would leave those of the previous message, whose Yes
    // may end the work: it shows OK.
    if (buttons != mbYesNo && buttons != mbRetryCancel)
        buttons = mbOk;
    m_controls.SetVisible(kOk, buttons == mbOk);
    m_controls.SetVisible(kYes, buttons == mbYesNo);
    m_controls.SetVisible(kNo, buttons == mbYesNo);
    m_controls.SetVisible(kRetry, buttons == mbRetryCancel);
    m_controls.SetVisible(kCancel, buttons == mbRetryCancel);
}

void CWizardPages::ShowMessageBox(const std::u16string& text, int32_t state, int32_t buttons,
                                  bool errorList, int32_t extra)
{
    m_state.messageState = state;
    m_actions.BringWindowToFront();
    m_state.dialogShown = true;

    m_controls.SetVisible(kMessageEdit, extra == meEdit);
    m_controls.SetVisible(kMessageEditLabel, extra == meEdit);
    // Empties what an earlier question left in the box. A caller with a text to offer must
    // therefore call SetMessageText after this method.
    m_controls.SetText(kMessageEdit, u"");
    m_controls.SetVisible(kMessageLink, extra == meLink);
    ShowMessageButtons(buttons);
    m_controls.SetVisible(kErrorSprite, errorList);
    m_controls.SetVisible(kErrorList, errorList);
    m_controls.SetVisible(kMessageList, !errorList);

    // Must come before ShowPage, which overwrites page. No and the default OK return to the page
    // saved here.
    m_state.savedPage = m_state.page;
    ShowPage(m_state.singlePageMode ? ssMessage : wsMessage);

    m_actions.Log("", true);
    m_actions.Log(kFrameLine, true);
    m_actions.Log("|              MessageBox              |", true);
    m_actions.Log("|--------------------------------------|", true);
    int32_t list = errorList ? kErrorList : kMessageList;
    m_controls.ClearList(list);
    int32_t width = m_controls.ListMaxChars(list);
    // A width below 1 is no usable measure, so fixed widths of 35 or 45 characters stand in.
    if (width < 1)
        width = errorList ? kErrorWidth : kNormalWidth;
    m_controls.FillList(list, Utf16ToUtf8(text), width, true);
    m_actions.Log(kFrameLine, true);
    m_actions.Log("", true);
}

void CWizardPages::ShowMessage(int32_t stringNumber, int32_t state, int32_t buttons, bool errorList)
{
    ShowMessageBox(m_actions.LangString(stringNumber), state, buttons, errorList, meNone);
}

void CWizardPages::SetMessageText(const std::u16string& text)
{
    if (m_controls.IsEdit(kMessageEdit))
        m_controls.SetText(kMessageEdit, text);
}

void CWizardPages::OnMessageBoxOk()
{
    switch (m_state.messageState) {
    case msRuntimeMissing:
        m_actions.OnKBInstalled();
        break;
    case msAskAddress:
        // Restored before the handler runs, so the steps it starts see the saved state and not
        // msAskAddress.
        m_state.messageState = m_state.savedMessageState;
        m_actions.OnCustomAddress(
            m_controls.IsEdit(kMessageEdit) ? Utf16ToUtf8(m_controls.GetText(kMessageEdit)) : "");
        break;
    case msFolderProblem:
        if (m_state.runMode != rmInstall) {
            m_actions.Finish();
        } else if (m_state.singlePageMode) {
            // Starting the install locked these controls, so they are unlocked before the user
            // gets back to choose another folder.
            EnableInstallControls();
            ShowPage(m_state.savedPage);
        } else {
            ShowPage(wsFolder);
        }
        break;
    case msCancelOnOk:
        OnMessageBoxCancel();
        break;
    case msFatal:
        m_actions.Finish();
        break;
    default:
        ShowPage(m_state.savedPage);
        break;
    }
}

void CWizardPages::OnMessageBoxCancel()
{
    m_actions.DropCustomUrl();
    // Going back is kept for one case: the assistant failed during a single-page install, on the
    // main page, under the install command. Every other cancel finishes the wizard.
    if (m_state.singlePageMode && m_state.runMode == rmInstall &&
        m_state.messageState == msAssistantFailed && m_state.savedPage == ssMain &&
        m_state.assistantCommand == eLauncherCmd_Install) {
        ShowPage(ssMain);
        EnableInstallControls();
        return;
    }
    m_actions.Finish();
}
