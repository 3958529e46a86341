/*
 * Lets the wizard's logic work with controls by number, without knowing their classes or windows.
 * FindControl yields the skin object, whose kind is tested with dynamic_cast, while DialogItem
 * yields the window handle for direct Windows calls. In the methods that test the kind, a missing
 * id or a control of another kind is no error: setters do nothing, and getters fall back to false,
 * 0 or -1. No control is cached here, so the dialog stays the owner of both objects and windows.
 */
#include <windows.h>

#include <commctrl.h>

#include "launcher/wizard/dialog_controls_win.h"

#include <vector>

#include "foundation/wide_text_win.h"
#include "ui/controls/button_check_win.h"
#include "ui/controls/check_box_win.h"
#include "ui/controls/edit_win.h"
#include "ui/controls/progress_win.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"
#include "ui/controls/text_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/skin/skin_form_win.h"
#include "ui/terms/terms_list_win.h"

HWND CDialogControls::Item(int32_t id)
{
    return m_dialog.DialogItem(id);
}

bool CDialogControls::Exists(int32_t id)
{
    return m_dialog.DialogItem(id) != nullptr;
}

bool CDialogControls::IsCheckBox(int32_t id)
{
    return dynamic_cast<CSkinCheckBox*>(m_dialog.FindControl(id)) != nullptr;
}

// False can mean unchecked, missing or not a check box; IsCheckBox tells these apart.
bool CDialogControls::IsChecked(int32_t id)
{
    auto* box = dynamic_cast<CSkinCheckBox*>(m_dialog.FindControl(id));
    return box != nullptr && box->IsChecked();
}

void CDialogControls::SetChecked(int32_t id, bool checked)
{
    if (auto* box = dynamic_cast<CSkinCheckBox*>(m_dialog.FindControl(id)))
        box->SetChecked(checked);
}

// Passes on the box's own result; false also stands for an id that is no check box.
bool CDialogControls::Toggle(int32_t id)
{
    auto* box = dynamic_cast<CSkinCheckBox*>(m_dialog.FindControl(id));
    return box != nullptr && box->Toggle();
}

bool CDialogControls::IsSelected(int32_t id)
{
    auto* button = dynamic_cast<CSkinButtonCheck*>(m_dialog.FindControl(id));
    return button != nullptr && button->IsSelected();
}

// Reports the control's own flag, not whether its window is on screen: a control of another page
// can be visible in this sense.
bool CDialogControls::IsVisible(int32_t id)
{
    ISkinable* control = m_dialog.FindControl(id);
    return control != nullptr && control->IsVisible();
}

void CDialogControls::SetVisible(int32_t id, bool visible)
{
    ISkinable* control = m_dialog.FindControl(id);
    if (control == nullptr)
        return;
    // Stored before the early returns below, so the setting is kept even when there is no window
    // or current page yet.
    control->SetVisible(visible);
    // A control of the page on screen follows at once; the others at their page's turn.
    HWND* window = control->GetWindow();
    CSkinForm* page = m_dialog.FindPage(m_dialog.m_currentStep);
    if (window == nullptr || *window == nullptr || page == nullptr)
        return;
    // Membership is tested by object identity. A control that is not on the current page gets just
    // the flag; showing its window here would draw it over the wrong page.
    for (unsigned i = 0; i < page->GetControlCount(); ++i) {
        if (page->GetControl(i) == control) {
            ::ShowWindow(*window, visible ? SW_SHOWNA : SW_HIDE);
            return;
        }
    }
}

// Acts on text buttons and combo boxes, which keep an enabled state of their own; other kinds are
// left unchanged.
void CDialogControls::SetEnabled(int32_t id, bool enabled)
{
    ISkinable* control = m_dialog.FindControl(id);
    if (auto* button = dynamic_cast<CSkinButtonTextCommon*>(control))
        button->SetEnabled(enabled);
    else if (auto* combo = dynamic_cast<CSkinComboBox*>(control))
        combo->SetEnabled(enabled);
}

// Wider than SetEnabled: for other kinds, such as an edit, the window's own state answers. An id
// needs both a control and a window there, otherwise the result is false.
bool CDialogControls::IsEnabled(int32_t id)
{
    ISkinable* control = m_dialog.FindControl(id);
    if (auto* button = dynamic_cast<CSkinButtonTextCommon*>(control))
        return button->IsEnabled();
    if (auto* combo = dynamic_cast<CSkinComboBox*>(control))
        return combo->IsEnabled();
    HWND item = Item(id);
    return control != nullptr && item != nullptr && ::IsWindowEnabled(item);
}

void CDialogControls::SetText(int32_t id, const std::u16string& text)
{
    m_dialog.SetItemText(id, Wide(text));
}

std::u16string CDialogControls::GetText(int32_t id)
{
    // Buttons and texts keep what they draw themselves.
    ISkinable* control = m_dialog.FindControl(id);
    // Asked before the window, whose text may differ from what such a control draws. The copy goes
    // unit by unit, as wchar_t and char16_t are both 16 bits wide on Windows.
    if (auto* button = dynamic_cast<CSkinButtonTextCommon*>(control))
        return std::u16string(button->Text().begin(), button->Text().end());
    if (auto* text = dynamic_cast<CSkinText*>(control))
        return std::u16string(text->Text().begin(), text->Text().end());
    HWND item = Item(id);
    if (item == nullptr)
        return std::u16string();
    int length = ::GetWindowTextLengthW(item);
    // One more than the length, for the closing zero that GetWindowTextW writes: "abc" has length
    // 3, needs 4 units and returns 3. Empty text still gets a buffer of one unit.
    std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
    int got = ::GetWindowTextW(item, buffer.data(), static_cast<int>(buffer.size()));
    // Built from the count really copied, so the closing zero stays out and a failed call gives
    // empty text.
    return std::u16string(buffer.data(), buffer.data() + (got > 0 ? got : 0));
}

bool CDialogControls::IsEdit(int32_t id)
{
    return dynamic_cast<CSkinEdit*>(m_dialog.FindControl(id)) != nullptr;
}

void CDialogControls::SetFocus(int32_t id)
{
    if (HWND item = Item(id))
        ::SetFocus(item);
}

// Stores the value, then repaints at once. UpdateWindow does not wait for the message loop, so the
// bar moves even while this thread is busy; before the window exists the value is just stored.
void CDialogControls::SetProgress(int32_t id, int32_t percent)
{
    auto* progress = dynamic_cast<CSkinProgress*>(m_dialog.FindControl(id));
    if (progress == nullptr)
        return;
    progress->SetPercent(percent);
    if (progress->m_hWnd != nullptr) {
        ::InvalidateRect(progress->m_hWnd, nullptr, FALSE);
        ::UpdateWindow(progress->m_hWnd);
    }
}

int32_t CDialogControls::ComboSelection(int32_t id)
{
    HWND item = Item(id);
    // The kind is checked as well, since CB_GETCURSEL means something only to a combo box.
    if (item == nullptr || dynamic_cast<CSkinComboBox*>(m_dialog.FindControl(id)) == nullptr)
        return -1;
    LRESULT selection = ::SendMessageW(item, CB_GETCURSEL, 0, 0);
    // CB_ERR also covers a combo box with nothing selected, so -1 does not prove that the id is
    // wrong.
    return selection == CB_ERR ? -1 : static_cast<int32_t>(selection);
}

void CDialogControls::ClearList(int32_t id)
{
    if (dynamic_cast<CSkinListBox*>(m_dialog.FindControl(id)) != nullptr)
        ::SendMessageW(Item(id), LVM_DELETEALLITEMS, 0, 0);
}

void CDialogControls::FillList(int32_t id, const std::string& text, int32_t width, bool logLines)
{
    if (dynamic_cast<CSkinListBox*>(m_dialog.FindControl(id)) != nullptr)
        FormatHtmlToList(Item(id), text, width, logLines);
}

// Adds one row at the end and leaves the existing rows alone. The line goes in as it is, without
// the wrapping width that FillList takes.
void CDialogControls::AppendListLine(int32_t id, const std::u16string& line)
{
    if (dynamic_cast<CSkinListBox*>(m_dialog.FindControl(id)) == nullptr)
        return;
    HWND list = Item(id);
    std::wstring text = Wide(line);
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    // Rows count from 0, so the row count is the index after the last one: with rows 0 to 2 the
    // new row is 3.
    item.iItem = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // LVITEMW wants a writable pointer, but inserting only reads it. The text must live until
    // SendMessageW returns, hence the local string.
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// A result of 0 means there is no such list, so a caller must not divide by it or wrap to it
// unchecked.
int32_t CDialogControls::ListMaxChars(int32_t id)
{
    auto* list = dynamic_cast<CSkinListBox*>(m_dialog.FindControl(id));
    return list != nullptr ? list->GetMaxCharsInLine() : 0;
}

bool CDialogControls::ShowStep(int32_t step, int32_t sizeVariant)
{
    // The handle is tested first, so before the dialog window exists the step is not attempted and
    // the answer is false.
    return m_dialog.m_hWnd != nullptr && m_dialog.ShowStep(step, sizeVariant);
}

int32_t CDialogControls::StepNumberCount()
{
    return static_cast<int32_t>(m_dialog.m_stepNumbers.size());
}

void CDialogControls::SetStepNumber(int32_t step, int32_t number)
{
    m_dialog.SetStepNumber(step, number);
}
