/*
 * Chooses the entry of a font set to use, falling back to entry 0.
 */
#include "ui/fonts/font_slot.h"

int32_t g_fontSlot = 0;

int32_t FontSetEntry(int32_t index, size_t count)
{
    if (count == 0)
        return -1;
    int32_t slot = index < 0 ? g_fontSlot : index;
    if (slot < 0 || static_cast<size_t>(slot) >= count)
        return 0;
    return slot;
}
