#include "render/hit_regions.h"

#include "app/launcher_state.h"
#include "app/window_input.h"
#include "launch/launch_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_canvas.h"
#include "render/main_screen.h"
#include "settings/settings_panel.h"

#include <gtest/gtest.h>

namespace {

// Draws the elements that record regions, as a frame does.
void DrawControls(const UpdateStatus& status) {
    DrawWindowButtons();
    DrawLanguageToggle();
    DrawPlayButton(status, 382, 100, 0);
    DrawLinkButtons(0);
    DrawLanguageList();
}

class HitTestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        recording::Reset();
        for (HitRegion& r : g_hitRegions) r = {};
        g_launcher = LauncherState{};
        g_launcher.language = 0;
        g_ui = UiState{};
        g_launch = LaunchState{};
        g_settingsPanelOpen = false;
        g_settingsRows.clear();
        status.phase = UpToDate;
    }
    UpdateStatus status;
};

} // namespace

TEST_F(HitTestTest, BeforeTheFirstFrameEverythingDrags) {
    EXPECT_EQ(HitTest(700, 420), kNoControl);
    EXPECT_EQ(HitTest(0, 0), kNoControl);
}

TEST_F(HitTestTest, ControlsAtScaleOneAndOneAndAHalf) {
    DrawControls(status);
    struct Case {
        float scale;
        int x, y;
        int id;
    } cases[] = {
        {1.0f, 700, 420, kPlay},
        {1.0f, 800, 420, kWindowCount},   // the count part, not PLAY
        {1.0f, 785, 420, kPlay},          // 644 + 142 is outside PLAY
        {1.0f, 786, 403, kWindowCount},
        {1.0f, 846, 6, kGear},
        {1.0f, 880, 20, kNoControl},      // the gear's right edge is outside; minimise starts at 882
        {1.0f, 882, 20, kMinimise},
        {1.0f, 951, 33, kClose},
        {1.0f, 37, 530, kWebsite},
        {1.0f, 85, 530, kCommunity},
        {1.0f, 800, 20, kLanguageToggle},
        {1.5f, 1300, 20, kGear},          // logical (866.7, 13.3)
        {1.5f, 1050, 630, kPlay},         // logical (700, 420)
        {1.5f, 1200, 630, kWindowCount},  // logical (800, 420)
    };
    for (const Case& c : cases) {
        g_launcher.uiScale = c.scale;
        EXPECT_EQ(HitTest(c.x, c.y), c.id) << c.scale << " " << c.x << "," << c.y;
    }
}

TEST_F(HitTestTest, BusyPlayTakesTheWholeButton) {
    g_launch.singleLaunchInProgress = true;
    DrawControls(status);
    EXPECT_EQ(HitTest(800, 420), kPlay);
    EXPECT_EQ(g_hitRegions[kWindowCount].width, 0);
    EXPECT_NE(recording::FindText(L"L"), nullptr);  // "LAUNCHING..." drawn letter by letter
}

TEST_F(HitTestTest, OpenLanguageListComesFirstAndPanelIsModal) {
    g_ui.languageListOpen = true;
    DrawControls(status);
    EXPECT_EQ(HitTest(800, 20), kLanguageToggle);   // the toggle lies outside the list
    EXPECT_EQ(HitTest(700, 60), kLanguageRow0);     // first row: (644, 47, 188, 34)
    EXPECT_EQ(HitTest(700, 47 + 34 * 12 + 5), kLanguageRow0 + 12);
    EXPECT_EQ(HitTest(640, 45), kLanguageList);     // the body's margin
    EXPECT_EQ(HitTest(835, 420), kLanguageList);    // PLAY lies under the body, beside the rows
    EXPECT_EQ(HitTest(700, 420), kLanguageRow0 + 10);
    EXPECT_EQ(HitTest(85, 530), kCommunity);        // outside the list

    g_settingsPanelOpen = true;
    g_settingsRows = {{10, 10, 20, 20, SelectTab, 0}, {10, 10, 40, 40, Close, 0}};
    EXPECT_EQ(HitTest(935, 20), kSettingsPanel);    // the close button is not reachable
    EXPECT_EQ(HitTest(15, 15), kSettingsRow0);      // the first row that contains the point
    EXPECT_EQ(HitTest(45, 45), kSettingsRow0 + 1);
}

TEST_F(HitTestTest, ClosedListClearsItsRegions) {
    g_ui.languageListOpen = true;
    DrawControls(status);
    g_ui.languageListOpen = false;
    DrawControls(status);
    for (int id = kLanguageList; id < kHitRegionCount; ++id) EXPECT_EQ(g_hitRegions[id].width, 0) << id;
}
