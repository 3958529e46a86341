// Which theme archive entries are private fonts, and which names may be created.
#include "ui/fonts/font_entry_rules.h"
#include "ui/fonts/font_slot.h"

#include <gtest/gtest.h>

#include <string>

TEST(FontEntries, EntriesUnderTheFontsFolder)
{
    const std::string prefix = "theme\\fonts\\";
    struct Case {
        const char* path;
        bool entry;
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"theme\\fonts\\DejaVuSans.ttf", true, "DejaVuSans.ttf", true},
        // Listed, but its sub-folder does not exist: never created.
        {"theme\\fonts\\sub\\a.ttf", true, "sub\\a.ttf", false},
        {"theme\\fonts\\..\\..\\evil.dll", true, "..\\..\\evil.dll", false},
        {"theme\\fonts\\c:evil.ttf", true, "c:evil.ttf", false},
        {"theme\\fonts\\..", true, "..", false},
        {"theme\\fonts\\a.ttf.", true, "a.ttf.", false},
        {"theme\\fonts\\a/b.ttf", true, "a/b.ttf", false},
        {"theme\\Fonts\\a.ttf", false, "", false},
        {"theme\\config.xml", false, "", false},
        {"other\\fonts\\a.ttf", false, "", false},
        {"\\", false, "", false},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(IsFontEntry(c.path, prefix, name), c.entry) << c.path;
        if (!c.entry)
            continue;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(IsPlainFontFileName(name), c.plain) << c.path;
    }
    EXPECT_FALSE(IsPlainFontFileName(""));
    EXPECT_FALSE(IsPlainFontFileName(std::string("a\x01.ttf")));
}

TEST(FontEntries, SlotChoice)
{
    struct Case {
        int slot;
        int index;
        size_t count;
        int entry;
    };
    const Case cases[] = {
        {2, -1, 2, 0}, // slot 2 with two fonts: the first
        {1, -1, 2, 1}, {0, -1, 0, -1}, // empty set
        {5, 1, 3, 1}, // an explicit index wins over the slot
        {0, 7, 3, 0}, // past the end: entry 0
    };
    for (const Case& c : cases) {
        g_fontSlot = c.slot;
        EXPECT_EQ(FontSetEntry(c.index, c.count), c.entry) << c.slot << " " << c.index;
    }
    g_fontSlot = 0;
}
