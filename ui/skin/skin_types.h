#pragma once

#include <cstdint>

// Type codes of skin objects (ISkinable::GetType) and the window each control type gets.
enum SkinControlType : int32_t {
    sctButton = 1,
    sctSprite = 2,
    sctProgress = 3,
    sctStatic = 4, // produced by no element
    sctScrollBar = 5,
    sctEdit = 6,
    sctListBox = 7,
    sctText = 8,
    sctSpriteRange = 9,
    sctComboBox = 10,
};

// Which element makes which control class and type code is the page builder's factory table
// (FindSkinControlClass, ui/skin/skin_factory_win.h).

struct SkinWindowKind {
    const char16_t* className; // the system class the control's window extends
    uint32_t style;
};

// False for a type code outside 1..10 (such a control gets no window).
bool SkinWindowKindOfType(int32_t type, SkinWindowKind& kind);
