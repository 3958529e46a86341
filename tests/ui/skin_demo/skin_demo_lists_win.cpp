/*
 * Fills a demo dialog's lists, texts and language combo box, and drives the list controls with
 * mouse messages as a user would. LoadDemoLanguage comes first: it rebuilds the shared
 * g_demoLanguages, loads the string tables and picks the current language and font slot. The fill
 * functions then read that list and those tables. RunListAction works on its own on a control
 * found by its func name, and prints the outcome of a scroll or a selection so that it can be
 * compared.
 */
#include "tests/ui/skin_demo/skin_demo_lists_win.h"

#include "foundation/utf_text.h"
#include "ui/controls/scroll_geometry.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/fonts/font_slot.h"
#include "ui/lang/language_list.h"
#include "ui/lang/launcher_lang_table.h"
#include "ui/skin/skin_form_win.h"
#include "ui/skin/skin_ids.h"
#include "ui/terms/terms_list_win.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/singleton_ptr.h"

#include <tinyxml2.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

namespace {
// The demo tables' string numbers.
const int kTermsText = 60;
const int kMessageText = 61;

// Control func -> language string, as the controller sets fixed texts.
struct FuncText {
    const char* func;
    int string;
};
const FuncText kFuncTexts[] = {
    {"headline_terms_info", 50},
    {"text_clicklaunch", 51},
    {"next", 52},
    {"back", 53},
};

// Shared by loading and filling: a combo box filled before LoadDemoLanguage has run gets no rows.
LanguageList g_demoLanguages;

std::string ControlFunc(ISkinable* control)
{
    std::string func;
    control->GetFunc(func);
    return func;
}

} // namespace

// The archive's launcher configuration, when it has one with a language list (the sample theme).
bool ReadArchiveLanguages(LanguageList& list)
{
    singleton_ptr<CArchiveHelperRar> store;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // False here or below means only that the archive offers no usable list; LoadDemoLanguage then
    // falls back to its built-in languages.
    if (!store->GetFile("config.xml", &bytes, &size))
        return false;
    tinyxml2::XMLDocument document;
    document.Parse(reinterpret_cast<const char*>(bytes), size);
    // The parser works on its own copy of the text, so the archive's buffer can be released before
    // the document is read.
    CArchiveHelperRar::FreeFile(bytes);
    // Text that fails to parse leaves no root element, and this check keeps ReadLanguageList from
    // being handed a null one.
    return document.RootElement() != nullptr && ReadLanguageList(document.RootElement(), list);
}

bool LoadDemoLanguage(const std::string& code)
{
    // The old table goes first, so after a false return the previous language's strings cannot be
    // relied on.
    FreeLanguageTable();
    g_demoLanguages = LanguageList();
    if (!ReadArchiveLanguages(g_demoLanguages)) {
        // Reset again so that whatever a failed read put into the list does not mix with the two
        // built-in entries.
        g_demoLanguages = LanguageList();
        const char* codes[] = {"en", "de"};
        const char* names[] = {"English", "Deutsch"};
        for (int i = 0; i < 2; ++i) {
            LanguageEntry entry;
            entry.lang = codes[i];
            entry.longName = names[i];
            entry.file = std::string("lang\\") + codes[i] + ".lng";
            entry.icon = i;
            // Icon, index and the codeIndex value all equal the entry's place in the list: "de"
            // gets 1 in each and the file lang\de.lng.
            entry.index = i;
            g_demoLanguages.entries.push_back(entry);
            g_demoLanguages.codeIndex[entry.lang] = i;
        }
        g_demoLanguages.defaultCode = "en";
    }
    // The tables of all entries are loaded before one is made current, and a single failure ends
    // the load.
    for (const LanguageEntry& entry : g_demoLanguages.entries) {
        if (!LoadLanguageFile(entry.file, entry.longName, entry.lang, "", entry.id, nullptr))
            return false;
    }
    if (!ApplyStartLanguage(g_demoLanguages, code))
        return false;
    // The font slot of the language, as the launcher applies it when it marks the language.
    int32_t fontSlot = 0;
    if (!SelectLanguageEntry(g_demoLanguages, g_demoLanguages.IndexOf(code), fontSlot))
        return false;
    // Set only after the steps above have succeeded, so a failed load leaves the previous font
    // slot in place.
    g_fontSlot = fontSlot;
    return true;
}

void FillDemoLanguageCombo(CSkinComboBox& combo)
{
    ::SendMessageW(combo.m_hWnd, CB_RESETCONTENT, 0, 0);
    // Rows are added in entry order because the selection at the end uses an index into these
    // entries.
    for (const LanguageEntry& entry : g_demoLanguages.entries) {
        const std::wstring code(entry.lang.begin(), entry.lang.end());
        ::SendMessageW(combo.m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code.c_str()));
        // The code is both the row's text and the key under which its name, icon and font slot are
        // stored, so the two must stay the same string.
        ComboItem item;
        item.text = std::wstring(entry.longName.begin(), entry.longName.end());
        item.icon = entry.icon;
        item.fontSlot = entry.font;
        combo.SetItem(code, item);
    }
    ::SendMessageW(combo.m_hWnd, CB_SETCURSEL,
                   static_cast<WPARAM>(g_demoLanguages.IndexOf(g_demoLanguages.currentCode)), 0);
}

void FillDemoTexts(CDialog& dialog)
{
    // Without a current page the loop below does not run and nothing is filled.
    CSkinForm* page = dialog.FindPage(dialog.m_currentStep);
    for (unsigned i = 0; page != nullptr && i < page->GetControlCount(); ++i) {
        ISkinable* control = page->GetControl(i);
        const std::string func = ControlFunc(control);
        HWND* window = control->GetWindow();
        // Either the control has no window slot or its window does not exist yet; both are passed
        // over.
        if (window == nullptr || *window == nullptr)
            continue;
        // A control whose func is not in the table keeps the text it has.
        for (const FuncText& text : kFuncTexts) {
            if (func == text.func)
                ::SetWindowTextW(*window, GetLangString(text.string).c_str());
        }
        if (CSkinListBox* list = dynamic_cast<CSkinListBox*>(control)) {
            ::SendMessageW(*window, LVM_DELETEALLITEMS, 0, 0);
            // A list that reports no line width of its own is wrapped at 57 characters.
            const int width = list->GetMaxCharsInLine() > 0 ? list->GetMaxCharsInLine() : 57;
            const int string = func == "terms" ? kTermsText : kMessageText;
            const std::u16string html = GetLangStringU16(string);
            FormatHtmlToList(*window, Utf16ToUtf8(html), width, false);
        }
        if (CSkinComboBox* combo = dynamic_cast<CSkinComboBox*>(control))
            FillDemoLanguageCombo(*combo);
    }
}

bool RunListAction(CDialog& dialog, const std::string& verb, const std::string& rest)
{
    // "terms:3" gives "terms"; without a colon find returns npos and the whole string is the name.
    const std::string func = rest.substr(0, rest.find(':'));
    ISkinable* control = dialog.FindControl(FuncNameToId(func));
    if (control == nullptr)
        return false;
    if (verb == "scrollmid") {
        CSkinListBox* list = dynamic_cast<CSkinListBox*>(control);
        if (list == nullptr || list->ScrollBar() == nullptr)
            return false;
        CSkinScrollBar* bar = list->ScrollBar();
        const ScrollBarImages images = bar->Images();
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_POS;
        ::GetScrollInfo(bar->m_hWnd, SB_CTL, &info);
        // The thumb is placed from the bar's live range and position, so the press lands on it
        // wherever it stands.
        const ScrollRect thumb = ThumbRect(images, ScrollState{info.nMin, info.nMax, info.nPos});
        const int x = images.thumbWidth / 2;
        const int y = thumb.top + images.thumbHeight / 2;
        // The press is at the thumb's centre and the target is the track's centre. With a track of
        // 100 from 16 and a thumb of 20, the target is 16 + 40 + 10 = 66, which puts the thumb's
        // top at 56.
        const int target = TrackRect(images).top + (images.trackHeight - images.thumbHeight) / 2 +
                           images.thumbHeight / 2;
        ::SendMessageW(bar->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageW(bar->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, target));
        ::SendMessageW(bar->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, target));
        // SendMessageW returns after the message is handled, so Top() already reflects the drag;
        // the maximum was read before it.
        std::printf("list %s top %d of %d\n", func.c_str(), list->Top(), info.nMax);
        return true;
    }
    if (verb == "select") {
        CSkinListBox* list = dynamic_cast<CSkinListBox*>(control);
        if (list == nullptr)
            return false;
        // Rows count from 0 at the first shown one. Without a colon, npos + 1 wraps to 0 and atoi
        // reads the name itself, giving row 0 for a name such as "terms".
        const int row = std::atoi(rest.substr(rest.find(':') + 1).c_str());
        // Aims at the middle of the row: row 2 at a line height of 16 gives 32 + 8 = 40.
        const int y = row * list->LineHeight() + list->LineHeight() / 2;
        ::SendMessageW(list->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
        // Searching from -1 includes the first item. The printed number is an index into the whole
        // list, not a shown row, and is -1 when nothing is selected.
        std::printf("list %s selected %d\n", func.c_str(),
                    static_cast<int>(::SendMessageW(list->m_hWnd, LVM_GETNEXTITEM,
                                                    static_cast<WPARAM>(-1), LVNI_SELECTED)));
        return true;
    }
    if (verb == "drop") {
        CSkinComboBox* combo = dynamic_cast<CSkinComboBox*>(control);
        if (combo == nullptr)
            return false;
        ::SendMessageW(combo->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        ::SendMessageW(combo->m_hWnd, CB_SHOWDROPDOWN, TRUE, 0);
        // True says that the messages were sent, not that the list was seen to open.
        return true;
    }
    return false;
}
