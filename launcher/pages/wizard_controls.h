#pragma once

// What the page logic needs of the wizard window. The window's side implements it over the
// skinned dialog; tests use a fake. Every operation on a control the skin does not have does
// nothing (getters answer false, -1 or empty).
#include <cstdint>
#include <string>

class IWizardControls {
public:
    virtual ~IWizardControls() = default;

    // The dialog item exists (page controls and the shared ones).
    virtual bool Exists(int32_t id) = 0;
    // Check boxes.
    virtual bool IsCheckBox(int32_t id) = 0;
    virtual bool IsChecked(int32_t id) = 0;
    virtual void SetChecked(int32_t id, bool checked) = 0;
    // The new state; false when id is no check box.
    virtual bool Toggle(int32_t id) = 0;
    // Language buttons: the marked one.
    virtual bool IsSelected(int32_t id) = 0;
    virtual bool IsVisible(int32_t id) = 0;
    virtual void SetVisible(int32_t id, bool visible) = 0;
    // Buttons and the combo box (which closes its drop list).
    virtual void SetEnabled(int32_t id, bool enabled) = 0;
    virtual bool IsEnabled(int32_t id) = 0;
    virtual void SetText(int32_t id, const std::u16string& text) = 0;
    virtual std::u16string GetText(int32_t id) = 0;
    virtual bool IsEdit(int32_t id) = 0;
    virtual void SetFocus(int32_t id) = 0;
    // Sets a progress bar and repaints it.
    virtual void SetProgress(int32_t id, int32_t percent) = 0;
    // The combo box's selected item, -1 for none.
    virtual int32_t ComboSelection(int32_t id) = 0;
    // List views: emptied, filled with a word-wrapped text (UTF-8), one line added at the end.
    virtual void ClearList(int32_t id) = 0;
    virtual void FillList(int32_t id, const std::string& text, int32_t width, bool logLines) = 0;
    virtual void AppendListLine(int32_t id, const std::u16string& line) = 0;
    // The list's characters per line, 0 when it has no such setting.
    virtual int32_t ListMaxChars(int32_t id) = 0;
    // Pages.
    virtual bool ShowStep(int32_t step, int32_t sizeVariant) = 0;
    virtual int32_t StepNumberCount() = 0;
    virtual void SetStepNumber(int32_t step, int32_t number) = 0;
};
