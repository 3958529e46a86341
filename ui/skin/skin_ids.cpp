/*
 * Maps the `func` names a skin gives its controls to numeric ids, and ids to the text logged for
 * them, from one constant table. FuncNameToId serves the creation of control windows,
 * ControlIdLogName goes the other way from an id, and ControlIdTable hands out the table itself.
 * Both lookups scan from the top and return the first match, so a row repeating an earlier name or
 * id would never be found by it. Nothing here changes at run time, so the calls need no order.
 */
#include "ui/skin/skin_ids.h"

#include <cstring>

namespace {

// Ids rise through the table but have a gap: 12435 is followed by 12438. An id therefore cannot be
// turned into an index by subtraction: 12438 - 12345 is 93, while that row has index 91. Each row
// needs a func, because FuncNameToId takes its length without a null check; logName may be null,
// and several ids may share one, as the cancel buttons do.
const ControlIdEntry kControlIds[] = {
    {12345, "close", "ID_BTN_CAPTION_CLOSE"},
    {12346, "close_uninstall", "ID_BTN_CAPTION_CLOSE"},
    {12347, "disagree", "ID_BTN_DISAGREE"},
    {12348, "agree", "ID_BTN_AGREE"},
    {12349, "back", "ID_BTN_BACK"},
    {12350, "next", "ID_BTN_NEXT"},
    {12351, "single_install_button_cancel_update", nullptr},
    {12352, "single_install_button_cancel", nullptr},
    {12353, "single_install_button_browse", "ID_BTN_CHANGE_FOLDER"},
    {12354, "single_install_button_install", "ID_SINGLEPAGEINSTALL_BTN_INSTALL"},
    {12355, "single_install_checkbox_terms", "ID_SINGLEPAGEINSTALL_BTN_CHECKBOX_TERMS"},
    {12356, "single_install_checkbox_details", "ID_SINGLEPAGEINSTALL_BTN_CHECKBOX_DETAILS"},
    {12357, "single_install_checkbox_guest", "ID_SINGLEPAGEINSTALL_BTN_CHECKBOX_GUEST"},
    {12358, "single_install_checkbox_icon_desktop",
     "ID_SINGLEPAGEINSTALL_BTN_CHECKBOX_ICON_DESKTOP"},
    {12359, "single_install_checkbox_icon_programs",
     "ID_SINGLEPAGEINSTALL_BTN_CHECKBOX_ICON_PROGRAMS"},
    {12360, "single_install_checkbox_icon_startmenu",
     "ID_SINGLEPAGEINSTALL_BTN_CHECKBOX_ICON_STARTMENU"},
    {12361, "single_install_button_guest", "ID_BTN_PORTABLE_HELP"},
    {12362, "single_install_button_terms", nullptr},
    {12363, "single_install_progress", nullptr},
    {12364, "single_install_text_progress_info", nullptr},
    {12365, "single_install_text_folder", nullptr},
    {12366, "single_install_sprite_hide", nullptr},
    {12367, "single_install_spriterange_wait", nullptr},
    {12368, "single_install_text_create_shortcuts", nullptr},
    {12369, "single_install_text_client_parametrs", nullptr},
    {12370, "language", "ID_CMB_LANGUAGE"},
    {12371, "button_lang1", nullptr},
    {12372, "button_lang2", nullptr},
    {12373, "button_lang3", nullptr},
    {12374, "button_lang4", nullptr},
    {12375, "button_lang5", nullptr},
    {12376, "button_lang6", nullptr},
    {12377, "button_lang7", nullptr},
    {12378, "button_lang8", nullptr},
    {12379, "back_icons", "ID_BTN_BACK_ICONS"},
    {12380, "next_icons", "ID_BTN_NEXT_ICONS"},
    {12381, "cancel_icons", "ID_BTN_CANCEL"},
    {12382, "portable_help", "ID_BTN_PORTABLE_HELP"},
    {12383, "back_extapp", "ID_BTN_BACK_EXTAPP"},
    {12384, "next_extapp", "ID_BTN_NEXT_EXTAPP"},
    {12385, "cancel_extapp", "ID_BTN_CANCEL"},
    {12386, "button_extapp_help_1", nullptr},
    {12387, "button_extapp_help_2", nullptr},
    {12388, "button_extapp_help_3", nullptr},
    {12389, "checkbox_extapp_1", nullptr},
    {12390, "checkbox_extapp_2", nullptr},
    {12391, "checkbox_extapp_3", nullptr},
    {12392, "cancel_destfolder", "ID_BTN_CANCEL"},
    {12393, "cancel_download", "ID_BTN_CANCEL"},
    {12394, "cancel_progress", "ID_BTN_CANCEL"},
    {12395, "cancel_firstpage", "ID_BTN_CANCEL"},
    {12396, "change_folder", "ID_BTN_CHANGE_FOLDER"},
    {12397, "checkbox_guest", "ID_BTN_CHECKBOX_GUEST"},
    {12398, "launch", "ID_BTN_LAUNCH"},
    {12399, "uninstall", "ID_BTN_UNINSTALL"},
    {12400, "cancelUninstall", "ID_BTN_CANCEL_UNINSTALL"},
    {12401, "checkbox_icon_desktop", "ID_BTN_CHECKBOX_ICON_DESKTOP"},
    {12402, "checkbox_icon_programs", "ID_BTN_CHECKBOX_ICON_PROGRAMS"},
    {12403, "checkbox_icon_startmenu", "ID_BTN_CHECKBOX_ICON_STARTMENU"},
    {12404, "mblistbox", nullptr},
    {12405, "mblistbox_error", nullptr},
    {12406, "mblistbox_sprite_error", nullptr},
    {12407, "terms", nullptr},
    {12408, "errors", nullptr},
    {12409, "folder", nullptr},
    {12410, "download_info", nullptr},
    {12411, "progress_info", nullptr},
    {12412, "download_progress", nullptr},
    {12413, "progress_progress", nullptr},
    {12414, "applyupdate_info", nullptr},
    {12415, "launching_info", nullptr},
    {12416, "firstpage_info", nullptr},
    {12417, "mbox_yes", "ID_MBOX_BTN_YES"},
    {12418, "mbox_no", "ID_MBOX_BTN_NO"},
    {12419, "mbox_ok", "ID_MBOX_BTN_OK"},
    {12420, "mbox_retry", "ID_MBOX_BTN_RETRY"},
    {12421, "mbox_cancel", "ID_MBOX_BTN_CANCEL"},
    {12422, "mbox_edit", nullptr},
    {12423, "mbox_link", "ID_MBOX_LINK"},
    {12424, "mbox_text_edit_caption", nullptr},
    {12425, "caption", nullptr},
    {12426, "headline_terms_info", nullptr},
    {12427, "headline_icons_info", nullptr},
    {12428, "headline_dest_info", nullptr},
    {12429, "headline_download_info", nullptr},
    {12430, "headline_download_launch_info", nullptr},
    {12431, "headline_uninstall_info", nullptr},
    {12432, "headline_uninstall_close_info", nullptr},
    {12433, "headline_progress_info", nullptr},
    {12434, "headline_extapp_info", nullptr},
    {12435, "headline_firstpage_info", nullptr},
    {12438, "text_clicklaunch", nullptr},
    {12439, "text_downloadcompleted", nullptr},
    {12440, "text_programwill", nullptr},
    {12441, "text_wantuninstall", nullptr},
    {12442, "text_wantuninstall_path", nullptr},
};

// Taken from the array, so a new row is counted by itself. It is 96 here, while the id range 12345
// to 12442 spans 98 numbers because of the gap.
const size_t kControlIdCount = sizeof(kControlIds) / sizeof(kControlIds[0]);

} // namespace

int32_t FuncNameToId(const std::string& name)
{
    // A control without a `func` ends here, and CreateControlWindows then passes -1 on as its
    // window id.
    if (name.empty())
        return -1;
    for (const ControlIdEntry& entry : kControlIds) {
        // Characters are compared only when the lengths agree, so `back` is not taken for
        // `back_icons`. Case counts as well: `cancelUninstall` gives 12400, `canceluninstall`
        // gives -1.
        if (name.size() == std::strlen(entry.func) && name == entry.func)
            return entry.id;
    }
    return -1;
}

// Null has two meanings: 12351 is in the table without a log name, 12436 is not in the table at
// all. A caller that must tell them apart has to walk ControlIdTable.
const char* ControlIdLogName(int32_t id)
{
    for (const ControlIdEntry& entry : kControlIds) {
        if (entry.id == id)
            return entry.logName;
    }
    return nullptr;
}

const ControlIdEntry* ControlIdTable(size_t& count)
{
    // The pointer refers to static data: it stays valid while the program runs and must not be
    // freed.
    count = kControlIdCount;
    return kControlIds;
}
