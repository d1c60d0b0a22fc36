/*
 * Checks how the list of screen sizes is filtered, refilled and extended. The first test hands
 * modes straight to DisplayModesFrom, the second feeds them through the fake display into
 * g_displayModes, and the third works on local lists, where each insertion shifts the positions
 * the next expectation counts on.
 */
#include "settings/display_modes.h"

#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

TEST(DisplayModes, ThirtyTwoBitSizesOfAtLeast1024By768OnceEachSorted) {
    struct Case {
        const char* what;
        std::vector<plat::ScreenMode> modes;
        DisplayModeList list;
    } cases[] = {
        {"refresh rates and depths fold",
         {{32, 1920, 1080}, {16, 1920, 1080}, {32, 1920, 1080}},
         {{1920, 1080}}},
        {"by width then height",
         {{32, 1280, 1024}, {32, 1920, 1080}, {32, 1280, 800}, {32, 1024, 768}},
         {{1024, 768}, {1280, 800}, {1280, 1024}, {1920, 1080}}},
        {"too small or not 32 bits",
         {{32, 800, 600}, {32, 1023, 768}, {32, 1024, 767}, {24, 2560, 1440}},
         {}},
        {"none", {}, {}},
        {"huge sizes are unsigned", {{32, 0x80000000u, 768}}, {{INT32_MIN, 768}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayModesFrom(c.modes), c.list) << c.what;
}

TEST(DisplayModes, EnumerateAsksTheDisplayUntilItHasNoMoreModes) {
    fake::Reset();
    fake::SetScreenModes({{32, 1920, 1080}, {32, 1024, 768}, {8, 640, 480}, {32, 1600, 900}});
    // A leftover entry that no mode matches shows that the refill replaces the list instead of
    // adding to it.
    g_displayModes = {{1, 1}};
    EnumerateDisplayModes();
    EXPECT_EQ(g_displayModes, (DisplayModeList{{1024, 768}, {1600, 900}, {1920, 1080}}));
    fake::SetScreenModes({});
    EnumerateDisplayModes();
    EXPECT_TRUE(g_displayModes.empty());
}

TEST(DisplayModes, FindOrInsertKeepsTheOrder) {
    DisplayModeList list = {{1024, 768}, {1280, 800}, {1920, 1080}};
    EXPECT_EQ(FindOrInsertDisplayMode(&list, 1280, 800), 2);
    EXPECT_EQ(list.size(), 3u) << "no duplicate";
    // The 1024 x 768 minimum does not apply to insertion, so this smaller size goes in first and
    // moves 1280 x 800 from 2 to 3.
    EXPECT_EQ(FindOrInsertDisplayMode(&list, 1000, 700), 1);
    EXPECT_EQ(list, (DisplayModeList{{1000, 700}, {1024, 768}, {1280, 800}, {1920, 1080}}));
    EXPECT_EQ(FindOrInsertDisplayMode(&list, 1280, 1024), 4);
    EXPECT_EQ(FindOrInsertDisplayMode(&list, 4000, 3000), 6);
    DisplayModeList empty;
    EXPECT_EQ(FindOrInsertDisplayMode(&empty, 1000, 700), 1);
}
