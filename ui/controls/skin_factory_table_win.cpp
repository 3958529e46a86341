#include "ui/skin/skin_factory_win.h"

#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"

#include <cstring>

namespace {

// Element name -> control class, for every control a page can hold.
const SkinControlClass kControlClasses[] = {
    SkinControlEntry<CSkinComboBox>("combobox"),
    SkinControlEntry<CSkinListBox>("listbox"),
};

} // namespace

const SkinControlClass* FindSkinControlClass(const char* element)
{
    if (element == nullptr)
        return nullptr;
    for (const SkinControlClass& entry : kControlClasses) {
        if (entry.element != nullptr && std::strcmp(entry.element, element) == 0)
            return &entry;
    }
    return nullptr;
}
