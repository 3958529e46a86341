/*
 * Covers picking a slot in the list of install folders and then filling it. ChooseInstallSlot
 * takes the list, the index at which the folder is already listed or -1, and whether the install
 * is new; it returns a slot or -1. PlaceFolderInSlot writes the folder into that slot, so both
 * have to agree on which entries are free.
 */
#include "assistant/install_slot.h"

#include <gtest/gtest.h>

TEST(AssistantWireSlots, ChoiceTable)
{
    InstallDirEntries empty;
    InstallDirEntries one;
    one[0] = u"D:\\Games\\A";
    InstallDirEntries junk;
    junk[0] = u"D:\\Games\\A";
    junk[1] = u"x";
    junk[2] = u"";
    InstallDirEntries full;
    for (auto& e : full)
        e = u"D:\\Games\\Full";

    struct Row {
        const char* name;
        const InstallDirEntries* entries;
        int listed;
        bool isNew;
        int slot;
    };
    const Row rows[] = {
        {"fresh install takes slot 0", &empty, -1, true, 0},
        {"second install takes slot 1", &one, -1, true, 1},
        {"listed folder keeps its slot", &one, 0, true, 0},
        {"short junk entry is a free slot", &junk, -1, true, 1},
        {"full list has no slot", &full, -1, true, -1},
        {"known slot must be listed", &one, -1, false, -1},
        {"known slot listed", &one, 0, false, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ChooseInstallSlot(*row.entries, row.listed, row.isNew), row.slot) << row.name;
}

TEST(AssistantWireSlots, FolderIsStoredUnderTheSlotItsEntryIsNamedAfter)
{
    InstallDirEntries entries;
    entries[0] = u"D:\\Games\\A";
    entries[1] = u"x"; // a leftover of one or two characters
    int slot = ChooseInstallSlot(entries, -1, true);
    // Slot 1 is chosen although it is not empty; placing must overwrite the leftover there and not
    // move on to the empty slot 2.
    ASSERT_EQ(slot, 1);
    ASSERT_TRUE(PlaceFolderInSlot(entries, u"D:\\Games\\B", slot));
    EXPECT_EQ(entries[1], u"D:\\Games\\B");
    EXPECT_EQ(entries[2], u"");
}

TEST(AssistantWireSlots, PlacingRefusesAnOccupiedSlot)
{
    InstallDirEntries entries;
    entries[0] = u"D:\\Games\\A";
    EXPECT_FALSE(PlaceFolderInSlot(entries, u"D:\\Games\\B", 0));
    // The slot already holds this folder in other letter case, which is no conflict.
    EXPECT_TRUE(PlaceFolderInSlot(entries, u"d:\\games\\a", 0));
    EXPECT_FALSE(PlaceFolderInSlot(entries, u"D:\\Games\\B", 10));
    // The -1 that ChooseInstallSlot returns for no slot is refused here as well.
    EXPECT_FALSE(PlaceFolderInSlot(entries, u"D:\\Games\\B", -1));
}
