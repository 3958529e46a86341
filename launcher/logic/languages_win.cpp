// The controller's side of the wizard languages; the language tables do the work.
#include "launcher/logic/logic.h"

#include <commctrl.h>

#include "foundation/text_convert_win.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/wizard_pages.h"
#include "ui/controls/button_check_win.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/fonts/font_slot.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/skin/skin_form_win.h"
#include "ui/lang/lang_registry_win.h"
#include "ui/lang/launcher_lang_table.h"

bool CLogic::LoadLanguages()
{
    FreeLanguageTable();
    return ::LoadLanguages(m_configDoc.RootElement(), m_languages, m_pLog);
}

bool CLogic::InitLanguage()
{
    if (!::InitLanguage(m_languages, Utf8ToWide(m_strRegPath), m_runMode == rmInstall,
                        m_runMode == rmDownload))
        return false;
    m_downloader.SetLanguageCode(m_languages.currentCode);
    return true;
}

void CLogic::SaveLanguage()
{
    ::SaveLanguage(m_languages, Utf8ToWide(m_strRegPath), m_runMode == rmDownload);
}

void CLogic::OnLanguageSelected(int index, bool quiet)
{
    int32_t fontSlot = 0;
    if (index >= 0 && SelectLanguageEntry(m_languages, index, fontSlot)) {
        const std::string code = m_languages.currentCode;
        auto* combo = dynamic_cast<CSkinComboBox*>(m_dialog.FindControl(kLanguageCombo));
        if (combo != nullptr && combo->m_hWnd != nullptr)
            ::SendMessageW(combo->m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (!code.empty())
            m_downloader.SetLanguageCode(code);
        g_fontSlot = fontSlot;
        if (!quiet) {
            InitTextControls();
            g_langImagePrefix = code + "_";
            ReloadCurrentPage();
            if (!m_bSinglePageMode && TermsWanted())
                SendLicenseRequest();
            if (m_dialog.m_hWnd != nullptr)
                ::InvalidateRect(m_dialog.m_hWnd, nullptr, TRUE);
        }
    }
    MarkLanguageButtons(index);
    m_dialog.UpdateStepText();
}

// The terms are asked for again in the new language, except on the download page: there the
// downloader carries the build's files, a new request would take the place of the one under
// way, and the terms page is not shown again.
bool CLogic::TermsWanted() const
{
    return m_page != wsDownload;
}

// The page shown takes the images of the language now current (pages are addressed by num - 1).
void CLogic::ReloadCurrentPage()
{
    const int step = m_dialog.m_currentStep;
    if (step >= 1 && m_dialog.Pages().size() >= static_cast<size_t>(step))
        m_dialog.Pages()[static_cast<size_t>(step) - 1]->Reload();
}

// The language buttons: the one of index marked, each repainted.
void CLogic::MarkLanguageButtons(int index)
{
    for (size_t i = 0;
         i < m_languages.entries.size() && i < static_cast<size_t>(kLanguageButtonCount); ++i) {
        auto* button = dynamic_cast<CSkinButtonCheck*>(
            m_dialog.FindControl(kFirstLanguageButton + static_cast<int>(i)));
        if (button == nullptr)
            continue;
        RECT rect;
        button->GetRect(rect);
        if (m_dialog.m_hWnd != nullptr)
            ::InvalidateRect(m_dialog.m_hWnd, &rect, FALSE);
        if (button->m_hWnd != nullptr)
            ::InvalidateRect(button->m_hWnd, nullptr, FALSE);
        button->SetSelected(static_cast<int>(i) == index);
    }
}

std::wstring CLogic::GetLangString(int number) const
{
    return ::GetLangString(number);
}
