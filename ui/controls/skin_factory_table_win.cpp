/*
 * Finds the control class for an element name of a skin page in one constant table. The search
 * runs from the top, compares names exactly, case included, and returns a pointer into the table,
 * or null for a null or unknown name. The table lasts as long as the program, so a caller may keep
 * the pointer and must not free it.
 */
#include "ui/skin/skin_factory_win.h"

#include "ui/controls/button_check_win.h"
#include "ui/controls/button_common_win.h"
#include "ui/controls/check_box_win.h"
#include "ui/controls/edit_win.h"
#include "ui/controls/icon_button_win.h"
#include "ui/controls/progress_win.h"
#include "ui/controls/sprite_range_win.h"
#include "ui/controls/sprite_win.h"
#include "ui/controls/text_win.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"

#include <cstring>

namespace {

// Element name -> control class, for every control a page can hold.
const SkinControlClass kControlClasses[] = {
    SkinControlEntry<CSkinButton>("button"),
    SkinControlEntry<CSkinButtonText>("buttontext"),
    SkinControlEntry<CSkinButtonCheck>("buttoncheck"),
    SkinControlEntry<CSkinCheckBox>("checkbox"),
    SkinControlEntry<CSkinIconButtonText>("buttonicontext"),
    SkinControlEntry<CSkinEdit>("edit"),
    SkinControlEntry<CSkinText>("text"),
    SkinControlEntry<CSkinSprite>("sprite"),
    SkinControlEntry<CSkinSpriteRange>("spriteRange"),
    SkinControlEntry<CSkinProgress>("progress"),
    SkinControlEntry<CSkinComboBox>("combobox"),
    SkinControlEntry<CSkinListBox>("listbox"),
};

} // namespace

const SkinControlClass* FindSkinControlClass(const char* element)
{
    if (element == nullptr)
        return nullptr;
    // The first match ends the search, so a second entry under the same name would not be reached.
    for (const SkinControlClass& entry : kControlClasses) {
        if (entry.element != nullptr && std::strcmp(entry.element, element) == 0)
            return &entry;
    }
    return nullptr;
}
