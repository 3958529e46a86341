/*
 * Picks the system window class and style for a control's type code in one switch, where some
 * codes share a result. `kind` is written only on a match; after false it still holds what the
 * caller put there.
 */
#include "ui/skin/skin_types.h"

bool SkinWindowKindOfType(int32_t type, SkinWindowKind& kind)
{
    switch (type) {
    case sctButton:
        kind = {u"BUTTON", 0x5001000B};
        return true;
    case sctSprite:
    case sctText:
    case sctSpriteRange:
        kind = {u"STATIC", 0x50000000};
        return true;
    case sctProgress:
    case sctStatic:
        kind = {u"STATIC", 0x50000001};
        return true;
    case sctScrollBar:
        kind = {u"SCROLLBAR", 0x50020001};
        return true;
    case sctEdit:
        kind = {u"EDIT", 0x50011080};
        return true;
    case sctListBox:
        kind = {u"SysListView32", 0x50000000};
        return true;
    case sctComboBox:
        kind = {u"COMBOBOX", 0x50000223};
        return true;
    default:
        return false;
    }
}
