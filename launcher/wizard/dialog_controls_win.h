/*
 * Adapts a CDialog to the IWizardControls interface, so page logic can read and change controls by
 * integer id without holding window handles or knowing the skin classes. The object adds no state
 * of its own beyond the dialog reference: what it is asked for comes from the dialog, which
 * therefore has to be given at construction.
 */
#pragma once
// The page logic's view of the wizard window, over the skinned dialog's controls.
#include <windows.h>

#include "launcher/pages/wizard_controls.h"

class CDialog;

class CDialogControls : public IWizardControls {
public:
    explicit CDialogControls(CDialog& dialog) : m_dialog(dialog) {}

    bool Exists(int32_t id) override;
    bool IsCheckBox(int32_t id) override;
    bool IsChecked(int32_t id) override;
    void SetChecked(int32_t id, bool checked) override;
    bool Toggle(int32_t id) override;
    bool IsSelected(int32_t id) override;
    bool IsVisible(int32_t id) override;
    void SetVisible(int32_t id, bool visible) override;
    void SetEnabled(int32_t id, bool enabled) override;
    bool IsEnabled(int32_t id) override;
    void SetText(int32_t id, const std::u16string& text) override;
    std::u16string GetText(int32_t id) override;
    bool IsEdit(int32_t id) override;
    void SetFocus(int32_t id) override;
    void SetProgress(int32_t id, int32_t percent) override;
    int32_t ComboSelection(int32_t id) override;
    void ClearList(int32_t id) override;
    void FillList(int32_t id, const std::string& text, int32_t width, bool logLines) override;
    void AppendListLine(int32_t id, const std::u16string& line) override;
    int32_t ListMaxChars(int32_t id) override;
    bool ShowStep(int32_t step, int32_t sizeVariant) override;
    int32_t StepNumberCount() override;
    void SetStepNumber(int32_t step, int32_t number) override;

private:
    HWND Item(int32_t id);

    // Not owned: the dialog must outlive this object. Being a reference, it cannot be pointed at
    // another dialog later.
    CDialog& m_dialog;
};
