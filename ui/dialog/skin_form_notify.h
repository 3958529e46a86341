#pragma once

#include "foundation/iunk.h"

// Receiver of the wizard window's control events (the controller).
struct ISkinFormNotify : IUnk {
    // A button click (BN_CLICKED) with the control's id; IDOK and IDCANCEL arrive as 12345.
    virtual void OnBtnClicked(int id) = 0;
    // A combo box selection change (CBN_SELCHANGE): the whole wParam of the WM_COMMAND.
    virtual void OnCBNSelChange(int wParam) = 0;
};
