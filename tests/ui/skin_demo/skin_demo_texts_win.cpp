#include "tests/ui/skin_demo/skin_demo_texts_win.h"

#include "foundation/utf_text.h"
#include "launcher/pages/fixed_texts.h"
#include "tests/ui/skin_demo/skin_demo_lists_win.h"
#include "ui/controls/button_check_win.h"
#include "ui/controls/button_common_win.h"
#include "ui/controls/check_box_win.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/skin/skin_form_win.h"
#include "ui/lang/launcher_lang_table.h"
#include "ui/terms/terms_list_win.h"

#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

struct IdText {
    int id;
    int string;
};

// The single-page main page's details switch, and the controls it shows.
const int kDetailsSwitch = 12356;
const int kDetailControls[] = {12358, 12360, 12359, 12368, 12369, 12357, 12361, 12366};

// What a page shows when it first appears: the download page's text, the assistant's progress at
// 0 %, the first page's welcome, the exit question's neighbour on the message page.
const IdText kPageTexts[] = {
    {12410, 18}, // download_info: the download page's first text
    {12424, 113}, // the server-address caption of the message page
    {12423, 118}, // the message page's link
};

const wchar_t kInstallFolder[] = L"C:\\Games\\Kelvash Online";
// The server-address box of the message page holds the last address tried.
const wchar_t kLastAddress[] = L"https://updates.kelvash.example/client/";

// A terms text as the update server sends it, in the two demo languages.
const char kTermsEnglish[] =
    "<p>By installing and playing Kelvash Online you agree to these terms. "
    "Please read them carefully.</p><ol><li>The game client is licensed, not sold. You may "
    "install it on computers you own or control.</li><li>You may not copy, modify or "
    "redistribute the client or its data files, except as the law allows.</li><li>Accounts "
    "are personal. Keep your password secret and do not share your account.</li><li>The "
    "launcher keeps the game up to date and may download updates in the background.</li>"
    "<li>We may change these terms; the current version is shown before every "
    "installation.</li></ol><p>Kelvash Games. All rights reserved.</p>";
const char kTermsGerman[] =
    "<p>Mit der Installation von Kelvash Online stimmen Sie diesen "
    "Bedingungen zu. Bitte lesen Sie sie sorgf\xC3\xA4ltig.</p><ol><li>Der Spiel-Client wird "
    "lizenziert, nicht verkauft. Sie d\xC3\xBCrfen ihn auf eigenen Computern installieren.</li>"
    "<li>Der Client und seine Dateien d\xC3\xBCrfen nicht kopiert, ver\xC3\xA4ndert oder "
    "weitergegeben werden, soweit das Gesetz es nicht erlaubt.</li><li>Konten sind "
    "pers\xC3\xB6nlich. Halten Sie Ihr Passwort geheim.</li><li>Der Launcher h\xC3\xA4lt das "
    "Spiel aktuell und kann Updates im Hintergrund laden.</li><li>Wir k\xC3\xB6nnen diese "
    "Bedingungen \xC3\xA4ndern; die aktuelle Fassung wird vor jeder Installation "
    "gezeigt.</li></ol><p>Kelvash Games. Alle Rechte vorbehalten.</p>";

HWND Item(CDialog& dialog, int id)
{
    return dialog.DialogItem(id);
}

void SetText(CDialog& dialog, int id, const std::wstring& text)
{
    if (HWND window = Item(dialog, id))
        ::SetWindowTextW(window, text.c_str());
}

void SetTexts(CDialog& dialog, const IdText* begin, const IdText* end)
{
    for (const IdText* entry = begin; entry != end; ++entry)
        SetText(dialog, entry->id, GetLangString(entry->string));
}

void FillList(CDialog& dialog, int id, const std::string& html, int fallbackWidth)
{
    ISkinable* control = dialog.FindControl(id);
    CSkinListBox* list = dynamic_cast<CSkinListBox*>(control);
    if (list == nullptr)
        return;
    ::SendMessageW(list->m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    const int width = list->GetMaxCharsInLine() > 0 ? list->GetMaxCharsInLine() : fallbackWidth;
    FormatHtmlToList(list->m_hWnd, html, width, false);
}

std::string LangUtf8(int number)
{
    return Utf16ToUtf8(GetLangStringU16(number));
}

// The assistant's progress text at 0 %: string 17 with the percent and "%".
std::wstring AssistantProgressText()
{
    wchar_t text[256] = {};
    _snwprintf(text, 255, GetLangString(17).c_str(), 0, L"%");
    return text;
}

bool OnShownPage(CDialog& dialog, ISkinable* control)
{
    CSkinForm* page = dialog.FindPage(dialog.m_currentStep);
    for (unsigned i = 0; page != nullptr && control != nullptr && i < page->GetControlCount();
         ++i) {
        if (page->GetControl(i) == control)
            return true;
    }
    return false;
}

// The additional-programs page, when shown, with two programs offered: the third row is hidden.
void FillExtraPrograms(CDialog& dialog)
{
    if (!OnShownPage(dialog, dialog.FindControl(12389)))
        return;
    const wchar_t* const names[] = {L"DirectX End-User Runtime", L"Kelvash Voice Chat"};
    for (int i = 0; i < 3; ++i) {
        const bool present = i < 2;
        ISkinable* box = dialog.FindControl(12389 + i);
        ISkinable* help = dialog.FindControl(12386 + i);
        if (CSkinCheckBox* check = dynamic_cast<CSkinCheckBox*>(box)) {
            if (present) {
                check->SetChecked(i == 0);
                ::SetWindowTextW(check->m_hWnd, names[i]);
            }
        }
        for (ISkinable* control : {box, help}) {
            if (control == nullptr || control->GetWindow() == nullptr)
                continue;
            control->SetVisible(present);
            ::ShowWindow(*control->GetWindow(), present ? SW_SHOWNA : SW_HIDE);
        }
    }
}

// The details shown, as the controller's details switch shows them.
void ShowDetails(CDialog& dialog)
{
    for (int id : kDetailControls) {
        ISkinable* control = dialog.FindControl(id);
        if (control == nullptr || control->GetWindow() == nullptr)
            continue;
        control->SetVisible(true);
        ::ShowWindow(*control->GetWindow(), SW_SHOWNA);
    }
    if (CSkinCheckBox* details = dynamic_cast<CSkinCheckBox*>(dialog.FindControl(kDetailsSwitch)))
        details->SetChecked(true);
}

} // namespace

void FillControllerTexts(CDialog& dialog, bool singlePage, bool details)
{
    // The product's own table of fixed texts, as an install shows them.
    for (const FixedText& text : FixedControlTexts(singlePage, true, rmInstall))
        SetText(dialog, text.id, GetLangString(text.string));
    SetTexts(dialog, std::begin(kPageTexts), std::end(kPageTexts));
    SetText(dialog, 12409, kInstallFolder);
    SetText(dialog, 12365, kInstallFolder);
    SetText(dialog, 12442, kInstallFolder);
    SetText(dialog, 12422, kLastAddress);
    SetText(dialog, 12411, AssistantProgressText());

    const bool german = GetLangString(0) == L"Deutsch";
    // The language combo box and the current language's button.
    if (CSkinComboBox* combo = dynamic_cast<CSkinComboBox*>(dialog.FindControl(12370)))
        FillDemoLanguageCombo(*combo);
    for (int i = 0; i < 8; ++i) {
        ISkinable* control = dialog.FindControl(12371 + i);
        if (CSkinButtonCheck* button = dynamic_cast<CSkinButtonCheck*>(control))
            button->SetSelected(i == (german ? 1 : 0));
    }
    FillList(dialog, 12407, german ? kTermsGerman : kTermsEnglish, 57);
    FillList(dialog, 12404, LangUtf8(21), 45);
    FillList(dialog, 12408, LangUtf8(101), 57);

    FillExtraPrograms(dialog);
    if (singlePage && details)
        ShowDetails(dialog);

    // Single-page main page: install waits for the terms check box.
    CSkinCheckBox* terms = dynamic_cast<CSkinCheckBox*>(dialog.FindControl(12355));
    CSkinButtonTextCommon* install =
        dynamic_cast<CSkinButtonTextCommon*>(dialog.FindControl(12354));
    if (terms != nullptr && install != nullptr) {
        install->SetEnabled(terms->IsChecked());
        SetText(dialog, 12364, GetLangString(terms->IsChecked() ? 66 : 65));
    }
}
