// Control ids: one table of func names, ids and log names.
#include "ui/skin/skin_ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(SkinIds, TableIsUniqueAndInRange)
{
    // Left at 0 here and filled in by the call, which returns the table itself. The size check
    // stops the test, since the walk below relies on it.
    size_t count = 0;
    const ControlIdEntry* table = ControlIdTable(count);
    ASSERT_EQ(count, 96u);
    std::set<int32_t> ids;
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_GE(table[i].id, kFirstControlId);
        EXPECT_LE(table[i].id, kLastControlId);
        // 12436 and 12437 lie inside the range but belong to no control, so the table has to step
        // over them.
        EXPECT_NE(table[i].id, 12436);
        EXPECT_NE(table[i].id, 12437);
        EXPECT_TRUE(ids.insert(table[i].id).second) << table[i].id;
        EXPECT_TRUE(names.insert(table[i].func).second) << table[i].func;
        // The ids must rise strictly from entry to entry; the first entry has no predecessor to
        // compare with.
        if (i > 0) {
            EXPECT_LT(table[i - 1].id, table[i].id);
        }
        EXPECT_EQ(FuncNameToId(table[i].func), table[i].id);
    }
    // Every id from the first to the last but the two unused ones.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kLastControlId - kFirstControlId + 1 - 2));
}

TEST(SkinIds, NamesMatchExactly)
{
    struct Case {
        // A std::string instead of a char pointer, so that the name with an embedded NUL keeps its
        // 7 bytes and is not cut to "close", which would be found.
        std::string name;
        int32_t id;
    };
    const Case cases[] = {
        {"close", 12345},
        {"close_uninstall", 12346},
        {"Close", -1},
        {"close ", -1},
        {" close", -1},
        {"closeX", -1},
        {std::string("close\0x", 7), -1},
        {"", -1},
        {"button_lang1", 12371},
        {"button_lang8", 12378},
        {"button_lang9", -1},
        {"button_extapp_help_3", 12388},
        {"checkbox_extapp_1", 12389},
        {"single_install_text_client_parametrs", 12369},
        {"text_wantuninstall_path", 12442},
        {"language", 12370},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FuncNameToId(c.name), c.id) << c.name;
}

TEST(SkinIds, LogNames)
{
    struct Case {
        int32_t id;
        const char* logName;
    };
    // Log names need not be unique: 12345 and 12346 share one. Null stands for an id that has
    // none, whether it is a control (12351), a gap (12436) or outside the range (1).
    const Case cases[] = {
        {12345, "ID_BTN_CAPTION_CLOSE"},
        {12346, "ID_BTN_CAPTION_CLOSE"},
        {12351, nullptr},
        {12353, "ID_BTN_CHANGE_FOLDER"},
        {12370, "ID_CMB_LANGUAGE"},
        {12381, "ID_BTN_CANCEL"},
        {12423, "ID_MBOX_LINK"},
        {12436, nullptr},
        {12442, nullptr},
        {1, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = ControlIdLogName(c.id);
        if (c.logName == nullptr) {
            EXPECT_EQ(name, nullptr) << c.id;
        } else {
            EXPECT_STREQ(name, c.logName) << c.id;
        }
    }
}
