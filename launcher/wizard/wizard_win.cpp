// The controller's side of the wizard window: the skinned dialog built from the theme's skin
// description, its message and timer callbacks, the theme's private fonts and the fixed texts
// of the controls.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/fixed_texts.h"
#include "ui/controls/button_check_win.h"
#include "ui/controls/check_box_win.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/lang/launcher_lang_table.h"
#include "ui/skin/skinable_win.h"

// The dialog calls back through a plain function pointer, so the controller travels as the context
// pointer that CreateWizard stored and is cast back here.
void CLogic::DialogMessageCallback(void* context, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* logic = static_cast<CLogic*>(context);
    // Exceptions never cross the window procedure.
    try {
        logic->OnUserMessage(message, wParam, lParam);
    } catch (...) {
        logic->Log(L"OnUserMessage: exception caught");
    }
}

// Same bridge as for messages, but with a result: OnTimer's answer is passed through, and a
// handler that threw counts as true.
bool CLogic::DialogTimerCallback(void* context, UINT_PTR timerId)
{
    auto* logic = static_cast<CLogic*>(context);
    try {
        return logic->OnTimer(timerId);
    } catch (...) {
        logic->Log(L"OnTimer: exception caught");
        return true;
    }
}

// The window from the skin description's root element. A skin that cannot be built throws its
// SkinLoadError (int); a window that cannot be created throws "Unable to create dialog".
void CLogic::CreateWizard()
{
    // The skin configuration's caption wins; string 2 of the language table is used only when
    // ReadTaskbarCaption returns false.
    std::string caption;
    std::wstring title =
        ReadTaskbarCaption(m_configDoc, caption) ? Utf8ToWide(caption) : GetLangString(2);
    m_dialog.m_title = title;
    if (m_bDebug)
        m_dialog.m_versionText = L"v" + Utf8ToWide(GetModuleVersionString(GetModuleFilePath()));
    // Callbacks, title and numbering flag are set before Create, so they are already in place for
    // whatever the dialog does while it is being built.
    m_dialog.m_messageCallback.context = this;
    m_dialog.m_messageCallback.function = &CLogic::DialogMessageCallback;
    m_dialog.m_timerCallback.context = this;
    m_dialog.m_timerCallback.function = &CLogic::DialogTimerCallback;
    m_dialog.m_nameText = m_strFullName;
    // The setting is stored inverted, here and in the dialog: page numeration on gives false in
    // both flags.
    m_bNumberingOff = !m_bPageNumeration;
    m_dialog.m_numberingOff = m_bNumberingOff;
    Log(L"Set dialog title: ", false);
    Log(title);

    HWND window = m_dialog.Create(nullptr, m_skinDoc.FirstChildElement());
    if (!window)
        throw "Unable to create dialog";
    Log(L"Dialog successfully created");

    // Only the single page shows these options together, so its boxes start from the controller's
    // current flags. A skin without one of the boxes is fine: dynamic_cast of a null pointer gives
    // null and the box is skipped.
    if (m_bSinglePageMode) {
        const std::pair<int, bool> boxes[] = {
            {12358, m_bIconDesktop}, {12360, m_bIconStartMenu}, {12359, m_bIconPrograms}};
        for (const auto& box : boxes) {
            if (auto* check = dynamic_cast<CSkinCheckBox*>(m_dialog.FindControl(box.first)))
                check->SetChecked(box.second);
        }
    }
    SetUpLanguageControls();
    InitTextControls();
    // The window already exists at this point, unlike at the throw above, so whoever catches this
    // one still has a window to take down with DestroyWizard.
    if (!CheckSkinControls())
        throw "Check skin controls failed";
    Log(L"Dialog skin controls .. OK");
    // Set last, so that filling and selecting controls during set-up is not reported to the
    // controller through this pointer as if the user had done it.
    m_dialog.m_notify = this;
}

// The language combo box filled (once per window), then the current language applied quietly:
// selected in the combo box and marked among the language buttons.
void CLogic::InitLanguageControls()
{
    auto* skinCombo = dynamic_cast<CSkinComboBox*>(m_dialog.FindControl(kLanguageCombo));
    HWND combo = skinCombo != nullptr ? skinCombo->m_hWnd : nullptr;
    // InitTextControls may run again on the same window; the count check keeps the languages from
    // being added twice.
    if (combo && SendMessageW(combo, CB_GETCOUNT, 0, 0) == 0) {
        for (const LanguageEntry& entry : m_languages.entries) {
            std::wstring code = Utf8ToWide(entry.lang);
            ComboItem item;
            item.text = Utf8ToWide(entry.longName);
            item.icon = entry.icon;
            item.fontSlot = entry.font;
            // The list string is the language code, while the visible name, icon and font sit in
            // the item stored under that code. The item is stored first, so it can be found as
            // soon as the string is in the list.
            skinCombo->SetItem(code, item);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code.c_str()));
        }
    }
    for (size_t i = 0; i < m_languages.entries.size(); ++i) {
        // The second argument asks for the quiet selection. If no entry has the current code,
        // nothing is selected.
        if (m_languages.entries[i].lang == m_languages.currentCode)
            OnLanguageSelected(static_cast<int>(i), true);
    }
}

// The language controls: the combo box shown, the language buttons only while installing; an
// uninstall keeps its language, so there they are disabled.
void CLogic::SetUpLanguageControls()
{
    const bool languageFixed = m_runMode == rmUninstaller;
    if (ISkinable* combo = m_dialog.FindControl(kLanguageCombo)) {
        combo->SetVisible(true);
        if (auto* skinCombo = dynamic_cast<CSkinComboBox*>(combo))
            skinCombo->SetEnabled(!languageFixed);
    }
    // Button ids run in step with the language entries: entry 0 uses kFirstLanguageButton, entry 2
    // that id plus 2. Entries from kLanguageButtonCount on have no button and can be chosen only
    // in the combo box.
    for (size_t i = 0; i < m_languages.entries.size() && i < kLanguageButtonCount; ++i) {
        if (ISkinable* button = m_dialog.FindControl(kFirstLanguageButton + static_cast<int>(i))) {
            button->SetVisible(m_runMode == rmInstall);
            if (auto* skinButton = dynamic_cast<CSkinButtonTextCommon*>(button))
                skinButton->SetEnabled(!languageFixed);
        }
    }
}

void CLogic::DestroyWizard()
{
    // Makes a repeated call, or one before CreateWizard, do nothing.
    if (!m_dialog.m_hWnd)
        return;
    // The controller is detached first so that the teardown below does not notify it. The timer is
    // killed while the window handle is still valid, and the window itself goes last.
    m_dialog.m_notify = nullptr;
    m_dialog.CloseSkin();
    if (m_dialog.m_animationTimer)
        KillTimer(m_dialog.m_hWnd, CDialog::kAnimationTimer);
    m_dialog.DestroyWindow();
}

bool CLogic::IsDialogShown() const
{
    return m_dialog.m_hWnd && IsWindowVisible(m_dialog.m_hWnd);
}

void CLogic::ShowDialog(bool show)
{
    if (!m_dialog.m_hWnd)
        return;
    ShowWindow(m_dialog.m_hWnd, show ? SW_SHOWDEFAULT : SW_HIDE);
    UpdateWindow(m_dialog.m_hWnd);
}

void CLogic::SetDialogTitle(const std::wstring& title)
{
    if (m_dialog.m_hWnd)
        SetWindowTextW(m_dialog.m_hWnd, title.c_str());
}

// ---- Fonts

void CLogic::UnpackFonts()
{
    // Folder and file list are taken over from m_privateFonts after unpacking;
    // ReleaseStartupResources clears them again.
    m_privateFonts.Unpack(*m_archive, m_strThemePrefix, m_pLog);
    m_strFontFolder = m_privateFonts.Folder();
    m_fontFiles = m_privateFonts.Unpacked();
}

bool CLogic::InitFonts()
{
    m_privateFonts.Init(m_pLog);
    m_addedFonts = m_privateFonts.Registered();
    return true;
}

void CLogic::UninitFonts()
{
    m_privateFonts.Uninit(m_pLog);
    m_addedFonts.clear();
}

// Fonts are unregistered before their files are deleted, because Windows can keep the file of a
// registered font in use and the deletion would then fail.
void CLogic::ReleaseStartupResources()
{
    UninitFonts();
    Log(L"");
    Log(L"Delete fonts from temp");
    m_privateFonts.DeleteFolder(nullptr);
    m_strFontFolder.clear();
    m_fontFiles.clear();
}

// ---- Texts

bool CLogic::SetControlText(int id, int stringNumber)
{
    m_dialog.SetItemText(id, GetLangString(stringNumber));
    return true;
}

void CLogic::SetControlTextDirect(int id, const std::wstring& text)
{
    m_dialog.SetItemText(id, text);
}

bool CLogic::InitTextControls()
{
    Log(L"Init text controls .. ", false);
    for (const FixedText& text :
         FixedControlTexts(m_bSinglePageMode, m_bBackNextArrowsInText, m_runMode))
        SetControlText(text.id, text.string);
    // Not every skin has this control, so it is looked up first. Running after the table, this
    // call decides the control's final text.
    if (m_bSinglePageMode && m_dialog.DialogItem(kSingleCancelUpdate) != nullptr)
        SetControlText(kSingleCancelUpdate, 48);
    SetControlTextDirect(kUninstallFolderText, m_strInstallFolder);
    SetControlText(kMessageEditLabel, m_messageStringId);
    Log(L"OK");

    // Comes after the fixed texts, and the rendering comes after both, so that it works on the
    // texts already set.
    InitLanguageControls();
    RenderControlText(-1);
    return true;
}
