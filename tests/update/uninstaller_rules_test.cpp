#include <gtest/gtest.h>

#include "update/uninstaller/uninstall_rules.h"

namespace {

TEST(UninstallerRulesTest, PercentRisesFromOneToNinetyNine)
{
    struct Case {
        int64_t deleted, total;
        int32_t percent;
    } cases[] = {{0, 200, 1},    {1, 200, 1},
                 {2, 200, 1},    {100, 200, 50},
                 {199, 200, 99}, {200, 200, 99},
                 {250, 200, 99}, {5, 0, 0},
                 {1, 3, 33},     {3000000000LL, 3000000000LL, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(UninstallPercent(c.deleted, c.total), c.percent) << c.deleted << "/" << c.total;
    int32_t last = 0;
    for (int64_t d = 1; d <= 200; ++d) {
        const int32_t p = UninstallPercent(d, 200);
        EXPECT_GE(p, last);
        last = p;
    }
}

TEST(UninstallerRulesTest, ProgressPacing)
{
    EXPECT_TRUE(ShouldPostProgress(1000, 0, 5)); // first one
    EXPECT_FALSE(ShouldPostProgress(1055, 1000, 5)); // not more than 55 ms later
    EXPECT_TRUE(ShouldPostProgress(1056, 1000, 5));
    EXPECT_TRUE(ShouldPostProgress(1001, 1000, 100)); // 0 and 100 always go
    EXPECT_TRUE(ShouldPostProgress(1001, 1000, 0));
    EXPECT_TRUE(ShouldPostProgress(100, 0xFFFFFFF0u, 5)); // tick counter wrap: 116 ms
    EXPECT_FALSE(ShouldPostProgress(10, 0xFFFFFFF0u, 5));
}

TEST(UninstallerRulesTest, ShortcutNameSuffix)
{
    EXPECT_EQ(ShortcutNameSuffix(u"Kelvash Online", u"Kelvash Online"), u"");
    EXPECT_EQ(ShortcutNameSuffix(u"Kelvash Online (2)", u"Kelvash Online"), u" (2)");
    EXPECT_EQ(ShortcutNameSuffix(u"Kelvash Online Portable (3)", u"Kelvash Online"),
              u" Portable (3)");
    EXPECT_EQ(ShortcutNameSuffix(u"Game (12)", u""), u" (12)");
    EXPECT_EQ(ShortcutNameSuffix(u"Game Portable", u""), u" Portable");
    EXPECT_EQ(ShortcutNameSuffix(u"Game (x)", u""), u"");
}

} // namespace
