// Helpers that prepare and show one wizard page.
#include "launcher/pages/wizard_pages.h"

#include "foundation/utf_text.h"
#include "launcher/pages/control_ids.h"

namespace {

// Prepares the controls of the wizard's pages and keeps m_state in step with what is on screen.
// ShowPage records the page and has the controls show it; the other helpers set texts, visibility
// and step numbers around that call. In single-page mode progress, assistant and download share
// the main page, where controls are locked or hidden instead. A table gives each progress kind its
// text, its step number and its Cancel button. Control texts are remembered as parts, so they can
// be rendered again without their callers.
struct ProgressKindRow {
    int32_t kind;
    int32_t stringNumber;
    int32_t stepNumber; // 0, 1 for the progress step number, 2 for the last step number
    bool cancelShown;
};

const ProgressKindRow kProgressKinds[] = {
    {1, 84, 0, false}, {2, 85, 0, true}, {3, 82, 0, true},  {4, 73, 1, true},
    {5, 77, 2, true},  {6, 88, 2, true}, {7, 87, 0, false},
};
// Kinds outside 1 to 7 get this row, which shows the same text and Cancel button as kind 2.
const ProgressKindRow kOtherProgressKind = {0, 85, 0, true};

const ProgressKindRow& ProgressRow(int32_t kind)
{
    for (const ProgressKindRow& row : kProgressKinds) {
        if (row.kind == kind)
            return row;
    }
    return kOtherProgressKind;
}

const int32_t kTermsWidth = 57;

// Choice check boxes and the help button of the single-page skin.
const int32_t kSingleChoices[] = {12358, 12360, 12359, 12357, 12361};
// Controls that the details switch shows and hides.
const int32_t kDetailControls[] = {12358, 12360, 12359, 12368, 12369, 12357, 12361, 12366};

} // namespace

void CWizardPages::ShowPage(int32_t page)
{
    m_state.page = page;
    // pageSet is passed on only here, so a change to it takes effect at the next ShowPage.
    m_controls.ShowStep(page, m_state.pageSet);
}

void CWizardPages::SetLangText(int32_t id, int32_t number)
{
    SetControlTextParts(id, {TextPart::LangString(number)});
}

void CWizardPages::ShowProgressRefresh()
{
    if (m_controls.IsVisible(kSingleProgressBar))
        m_controls.SetProgress(kSingleProgressBar, 0);
}

void CWizardPages::ShowProgressPage(int32_t kind)
{
    // Kept for OnCaptionClose, which goes by it when it decides whether closing needs a question.
    m_state.progressKind = kind;
    SetLangText(kFirstPageInfo, 38);
    const ProgressKindRow& row = ProgressRow(kind);
    SetLangText(m_state.singlePageMode ? kSingleProgressText : kFirstPageText, row.stringNumber);
    if (m_state.singlePageMode) {
        if (m_state.runMode != rmUpdate)
            m_controls.SetVisible(kSingleCancelUpdate, false);
        if (m_state.runMode == rmSetLongName) {
            DisableInstallControls();
        } else if (m_state.runMode == rmUpdate) {
            DisableInstallControls();
            // Must follow DisableInstallControls, which hides this control.
            m_controls.SetVisible(kSingleWait, true);
        } else {
            EnableLanguageControls(false);
            for (int32_t id : {kSingleBrowse, kSingleInstall, kTermsButton, kTermsCheckBox})
                m_controls.SetEnabled(id, false);
            ToggleDetails(false);
            for (int32_t id : kSingleChoices)
                m_controls.SetEnabled(id, false);
            m_controls.SetEnabled(kSingleDetails, false);
            // Cancel is enabled while the inputs around it are locked, so the user can still
            // leave.
            m_controls.SetEnabled(kSingleCancel, true);
            m_controls.SetVisible(kSingleWait, true);
            m_controls.SetVisible(kSingleProgressBar, true);
        }
        ShowPage(ssMain);
        return;
    }
    m_controls.SetVisible(kFirstPageCancel, row.cancelShown);
    // A skin may have fewer step numbers than there are pages; without one for this page nothing
    // is set.
    if (m_controls.StepNumberCount() >= wsFirst) {
        // Kind 4 shows the number of the current step, kinds 5 and 6 that of the last step, and
        // the others 0.
        int32_t number = row.stepNumber == 1   ? m_state.progressStepNumber
                         : row.stepNumber == 2 ? m_state.lastStepNumber
                                               : 0;
        m_controls.SetStepNumber(wsFirst, number);
    }
    ShowPage(wsFirst);
}

// Leaves extPageIndex alone. Callers that turn the page set it first, because SaveExtAppsChoice
// and the help buttons find their entries by it.
void CWizardPages::ShowExtAppsPage(int32_t page)
{
    // Page 0 carries the number firstExtPage and later pages count on from it: with 4, page 2
    // shows 6.
    if (m_controls.StepNumberCount() >= wsExtApps)
        m_controls.SetStepNumber(wsExtApps, page + m_state.firstExtPage);
    for (int32_t i = 0; i < kExtAppsPerPage; ++i) {
        // The cast comes before the multiplication, so the product is formed in 64 bits. With
        // three slots and four entries, page 1 shows entry 3 and hides its other two slots; a
        // negative index hides its slot too.
        int64_t index = static_cast<int64_t>(kExtAppsPerPage) * page + i;
        bool present = index >= 0 && index < static_cast<int64_t>(m_state.extApps.size());
        if (present) {
            const ExtAppChoice& app = m_state.extApps[static_cast<size_t>(index)];
            m_controls.SetChecked(kExtAppCheckBox + i, app.chosen);
            m_controls.SetText(kExtAppCheckBox + i, app.name);
        }
        m_controls.SetVisible(kExtAppCheckBox + i, present);
        m_controls.SetVisible(kExtAppHelp + i, present);
    }
    // In an update the first of these pages has no page to go back to.
    m_controls.SetVisible(kExtAppsBack, !(m_state.runMode == rmUpdate && page == 0));
    ShowPage(wsExtApps);
}

void CWizardPages::SaveExtAppsChoice()
{
    // Uses the same index as ShowExtAppsPage, so extPageIndex must still name the page on screen.
    // Slots past the end of the list are passed over.
    for (int32_t i = 0; i < kExtAppsPerPage; ++i) {
        int64_t index = static_cast<int64_t>(kExtAppsPerPage) * m_state.extPageIndex + i;
        if (index >= 0 && index < static_cast<int64_t>(m_state.extApps.size()))
            m_state.extApps[static_cast<size_t>(index)].chosen =
                m_controls.IsChecked(kExtAppCheckBox + i);
    }
}

void CWizardPages::ShowUninstallResult(bool ok)
{
    // Comes before the list is looked up, because a page's controls are made when it is first
    // shown.
    ShowPage(m_state.singlePageMode ? ssResult : wsResult);
    std::u16string text = m_actions.LangString(ok ? 101 : 100);
    if (m_controls.Exists(kResultList))
        m_controls.AppendListLine(kResultList, text);
}

void CWizardPages::ShowAssistantProgressPage()
{
    int32_t page = wsAssistant;
    if (m_state.singlePageMode) {
        DisableInstallControls();
        // DisableInstallControls has just hidden this button with the others, so it is brought
        // back afterwards.
        m_controls.SetEnabled(kSingleInstall, true);
        m_controls.SetVisible(kSingleInstall, true);
        page = ssMain;
    }
    ShowPage(page);
    // Set once the page is shown: a page's controls are made when it is first shown.
    SetLangText(kAssistantHeadline, 78);
    m_actions.UpdateAssistantProgress(0);
}

void CWizardPages::ShowTermsPage()
{
    // The page can be opened more than once, and each visit starts from an empty list.
    m_controls.ClearList(kTermsList);
    m_controls.FillList(kTermsList, Utf16ToUtf8(m_actions.TermsText()), kTermsWidth, false);
    m_controls.SetVisible(12348, true);
    m_controls.SetVisible(12347, true);
    ShowPage(wsTerms);
}

void CWizardPages::ShowDownloadPage()
{
    if (m_state.singlePageMode) {
        // The single-page skin stays on its page: the waiting control goes and the progress bar
        // starts from 0.
        m_controls.SetVisible(kSingleWait, false);
        ShowProgressRefresh();
    } else {
        ShowPage(wsDownload);
    }
    SetLangText(m_state.singlePageMode ? kSingleProgressText : kDownloadText, 18);
}

void CWizardPages::ToggleDetails(bool show)
{
    for (int32_t id : kDetailControls)
        m_controls.SetVisible(id, show);
    // Must precede ShowPage, which hands pageSet to the controls. Outside install mode the page
    // set stays as it was.
    if (m_state.runMode == rmInstall)
        m_state.pageSet = show ? 3 : 0;
    ShowPage(ssMain);
    // Keeps the switch in agreement with the details when the call did not come from a click on
    // it.
    m_controls.SetChecked(kSingleDetails, show);
}

// Hides the controls, while EnableInstallControls only enables them and does not make them
// visible, so the two are not opposites.
void CWizardPages::DisableInstallControls()
{
    for (int32_t id : {kSingleBrowse, kTermsButton, kTermsCheckBox, kSingleDetails, kSingleCancel,
                       kSingleInstall, kSingleFolder})
        m_controls.SetVisible(id, false);
    // Besides hiding the details, this call moves to ssMain.
    ToggleDetails(false);
    m_controls.SetVisible(kSingleWait, false);
    ShowProgressRefresh();
}

void CWizardPages::EnableInstallControls()
{
    EnableLanguageControls(true);
    for (int32_t id : {kSingleBrowse, kTermsButton, kTermsCheckBox, kSingleDetails, kSingleCancel})
        m_controls.SetEnabled(id, true);
    for (int32_t id : kSingleChoices)
        m_controls.SetEnabled(id, true);
    // A skin without the terms check box has nothing to tick, so installing is allowed at once.
    // Otherwise the box must be ticked, and the text below tells which case holds.
    bool allowed = !m_controls.IsCheckBox(kTermsCheckBox) || m_controls.IsChecked(kTermsCheckBox);
    m_controls.SetEnabled(kSingleInstall, allowed);
    SetLangText(kSingleProgressText, allowed ? 66 : 65);
    m_controls.SetVisible(kSingleWait, false);
    ShowProgressRefresh();
}

void CWizardPages::EnableLanguageControls(bool enable)
{
    m_controls.SetEnabled(kLanguageCombo, enable);
    int32_t count = m_actions.LanguageCount();
    // The smaller of the two counts ends the loop, so a long language list cannot run past the
    // language buttons into the ids after them.
    for (int32_t i = 0; i < count && i < kLanguageButtonCount; ++i)
        m_controls.SetEnabled(kFirstLanguageButton + i, enable);
}

void CWizardPages::SetCheckBox(int32_t id, bool checked)
{
    if (m_controls.IsCheckBox(id))
        m_controls.SetChecked(id, checked);
}

// Returns false in two ways: with missing set for the four controls tested first, and with missing
// null for those tested by number. CLogic::CheckSkinControls throws in the first case and returns
// false in the second.
bool CWizardPages::CheckSkinControls(const char*& missing)
{
    missing = nullptr;
    if (!m_controls.Exists(kMessageList))
        missing = "Failed create mbox listbox";
    else if (!m_state.singlePageMode && !m_controls.Exists(kTermsList))
        missing = "Failed create terms listbox";
    else if (!m_state.singlePageMode && !m_controls.Exists(kResultList))
        missing = "Failed create errors listbox";
    else if (!m_state.singlePageMode && !m_controls.Exists(kFolderText))
        missing = "Failed";
    if (missing != nullptr)
        return false;
    if (!m_state.singlePageMode) {
        for (int32_t id : {12410, 12411, 12412}) {
            if (!m_controls.Exists(id))
                return false;
        }
    }
    // The message page's five buttons are needed in both modes.
    for (int32_t id : {12418, 12417, 12419, 12420, 12421}) {
        if (!m_controls.Exists(id))
            return false;
    }
    return true;
}

void CWizardPages::SetControlTextParts(int32_t id, const std::vector<TextPart>& parts)
{
    m_state.controlTexts[id] = parts;
    RenderControlText(id);
}

void CWizardPages::RenderControlText(int32_t id)
{
    LangLookup lang = [this](int32_t number) { return m_actions.LangString(number); };
    auto render = [&](int32_t target, const std::vector<TextPart>& parts) {
        std::u16string text;
        // When the parts cannot be rendered or the control does not exist, nothing is set. The
        // parts stay stored, so a later call can still show them.
        if (RenderTextParts(parts, lang, text) && m_controls.Exists(target))
            m_controls.SetText(target, text);
    };
    // An id from 0 up renders that control, or nothing if no text was stored for it. A negative id
    // renders all stored texts, looking up their language strings afresh.
    if (id >= 0) {
        auto found = m_state.controlTexts.find(id);
        if (found != m_state.controlTexts.end())
            render(id, found->second);
        return;
    }
    for (const auto& entry : m_state.controlTexts)
        render(entry.first, entry.second);
}
