#include "assistant/install_slot.h"

#include "assistant/assistant_texts.h"

int ChooseInstallSlot(const InstallDirEntries& entries, int listedIndex, bool isNew)
{
    if (listedIndex >= 0 && listedIndex < static_cast<int>(entries.size()))
        return listedIndex;
    if (!isNew)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].size() < 3)
            return static_cast<int>(i);
    }
    return -1;
}

bool PlaceFolderInSlot(InstallDirEntries& entries, const std::u16string& folder, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(entries.size()))
        return false;
    for (const std::u16string& entry : entries) {
        if (EqualsIgnoreCase(entry, folder))
            return true;
    }
    if (entries[slot].size() >= 3)
        return false;
    entries[slot] = folder;
    return true;
}
