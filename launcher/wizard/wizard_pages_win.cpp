// The wizard pages the controller shows by itself: a page by its step number, the terms page
// and the progress page.
#include <windows.h>

#include <commctrl.h>

#include "foundation/text_convert_win.h"
#include "launcher/logic/logic.h"
#include "ui/skin/skinable_win.h"
#include "ui/terms/terms_list_win.h"

namespace {

struct ProgressKind {
    int string;
    int stepNumber; // 0 none, 1 the progress step, 2 the last step
    bool cancel;
};

ProgressKind DescribeProgressKind(int kind)
{
    switch (kind) {
    case 1:
        return {84, 0, false};
    case 3:
        return {82, 0, true};
    case 4:
        return {73, 1, true};
    case 5:
        return {77, 2, true};
    case 6:
        return {88, 2, true};
    case 7:
        return {87, 0, false};
    default:
        return {85, 0, true};
    }
}

} // namespace

void CLogic::ShowStep(int step)
{
    m_page = step;
    if (DialogWindow())
        m_dialog.ShowStep(step, m_pageSet);
}

void CLogic::ShowTermsPage()
{
    if (HWND list = DialogWindow() ? GetDlgItem(DialogWindow(), 12407) : nullptr) {
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        FormatHtmlToList(list, WideToUtf8(m_strTermsText), 57, false);
    }
    for (int id : {12348, 12347}) {
        if (ISkinable* button = m_dialog.FindControl(id))
            button->SetVisible(true);
    }
    ShowStep(1);
}

void CLogic::ShowProgressPage(int kind)
{
    m_progressKind = kind;
    // The waiting page of a download started by the game client: the next task starts at once.
    if (kind == 6)
        m_bWaitingForClientTask = true;
    ProgressKind described = DescribeProgressKind(kind);
    SetControlText(12416, 38);
    SetControlText(m_bSinglePageMode ? 12364 : 12435, described.string);
    if (m_bSinglePageMode) {
        ShowStep(4);
        return;
    }
    if (ISkinable* cancel = m_dialog.FindControl(12395))
        cancel->SetVisible(described.cancel);
    int number = described.stepNumber == 1   ? m_progressStepNumber
                 : described.stepNumber == 2 ? m_lastStepNumber
                                             : 0;
    if (m_dialog.m_stepNumbers.size() >= 11)
        m_dialog.SetStepNumber(11, number);
    ShowStep(11);
}
