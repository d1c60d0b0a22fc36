/*
 * Checks that a click reaches the control drawn under it, by running the real drawing functions
 * against a fake canvas and then asking HitTest about single points. Drawing fills the shared
 * region table, and HitTest reads it together with the UI scale, the language list flag and the
 * settings panel flag. Tests therefore set the state that affects drawing first, draw, and only
 * then query; the scale and the panel flag can change between queries without a new drawing. The
 * last test needs no drawing and pins the numbers behind the control ids.
 */
#include "render/hit_regions.h"

#include "core/launcher_state.h"
#include "launch/launch_state.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/main_screen.h"
#include "render/status_card.h"
#include "render/ui_state.h"
#include "settings/settings_panel.h"

#include <gtest/gtest.h>

namespace {

// Draws the elements that record regions, as a frame does.
void DrawControls(const UpdateStatus& status) {
    // As in DrawFrame, the reset comes first, so regions left by an earlier call cannot satisfy a
    // check.
    ResetHitRegions();
    DrawWindowButtons();
    DrawLanguageToggle();
    // A fixed card top and height stand in for CardGeometryFor, so the expected button positions
    // do not depend on the card's layout.
    DrawPlayButton(status, 382, 100, 0);
    DrawLinkButtons(0);
    DrawLanguageList();
}

class HitTestTest : public ::testing::Test {
  protected:
    // The launcher, UI and launch state and the region table are globals that outlive a test;
    // without this reset the results would depend on the order of the tests.
    void SetUp() override {
        fake::Reset();
        recording::Reset();
        ResetHitRegions();
        g_launcher = LauncherState{};
        g_launcher.language = 0;
        g_ui = UiState{};
        g_launch = LaunchState{};
        g_settingsPanelOpen = false;
        status.phase = UpdatePhase::UpToDate;
    }
    UpdateStatus status;
};

} // namespace

// After the reset every region has zero size and so contains no point, not even (0, 0), where they
// all lie.
TEST_F(HitTestTest, BeforeTheFirstFrameEverythingDrags) {
    EXPECT_EQ(HitTest(700, 420), ControlId::None);
    EXPECT_EQ(HitTest(0, 0), ControlId::None);
}

TEST_F(HitTestTest, ControlsAtScaleOneAndOneAndAHalf) {
    // Drawn once for all cases: regions are kept in logical pixels, so only the scale used by
    // HitTest has to change.
    DrawControls(status);
    struct Case {
        float scale;
        int x, y;
        ControlId id;
    } cases[] = {
        {1.0f, 700, 420, ControlId::Play},
        {1.0f, 800, 420, ControlId::WindowCount}, // the count part, not PLAY
        {1.0f, 785, 420, ControlId::Play},        // 644 + 142 is outside PLAY
        {1.0f, 786, 403, ControlId::WindowCount},
        {1.0f, 846, 6, ControlId::Gear},
        {1.0f, 880, 20, ControlId::None}, // the gear's right edge is outside; minimise starts at 882
        {1.0f, 882, 20, ControlId::Minimise},
        {1.0f, 951, 33, ControlId::Close},
        {1.0f, 37, 530, ControlId::Website},
        {1.0f, 85, 530, ControlId::Community},
        {1.0f, 800, 20, ControlId::LanguageToggle},
        {1.5f, 1300, 20, ControlId::Gear},         // logical (866.7, 13.3)
        {1.5f, 1050, 630, ControlId::Play},        // logical (700, 420)
        {1.5f, 1200, 630, ControlId::WindowCount}, // logical (800, 420)
    };
    for (const Case& c : cases) {
        g_launcher.uiScale = c.scale;
        EXPECT_EQ(HitTest(c.x, c.y), c.id) << c.scale << " " << c.x << "," << c.y;
    }
}

TEST_F(HitTestTest, BusyPlayTakesTheWholeButton) {
    g_launch.singleLaunchInProgress = true;
    DrawControls(status);
    EXPECT_EQ(HitTest(800, 420), ControlId::Play);
    // Zero width means the part was not recorded in this frame, which is why the click at x = 800
    // falls to Play.
    EXPECT_EQ(HitRegionOf(ControlId::WindowCount).width, 0);
    EXPECT_NE(recording::FindText(L"L"), nullptr); // "LAUNCHING..." drawn letter by letter
}

TEST_F(HitTestTest, OpenLanguageListComesFirstAndPanelIsModal) {
    // Has to be set before drawing, because the list's regions are recorded only while it is open.
    g_ui.languageListOpen = true;
    DrawControls(status);
    EXPECT_EQ(HitTest(800, 20), ControlId::LanguageToggle); // the toggle lies outside the list
    EXPECT_EQ(HitTest(700, 60), LanguageRowControl(0));     // first row: (644, 47, 188, 34)
    // Row 12 starts at 47 + 34 * 12 = 455, so this point lies 5 pixels inside it.
    EXPECT_EQ(HitTest(700, 47 + 34 * 12 + 5), LanguageRowControl(12));
    EXPECT_EQ(HitTest(640, 45), ControlId::LanguageList);  // the body's margin
    EXPECT_EQ(HitTest(835, 420), ControlId::LanguageList); // PLAY lies under the body, beside the rows
    // Row 10 spans 387 to 421, so y = 420 is its last whole pixel; with the list closed the same
    // point is PLAY.
    EXPECT_EQ(HitTest(700, 420), LanguageRowControl(10));
    EXPECT_EQ(HitTest(85, 530), ControlId::Community); // outside the list

    g_settingsPanelOpen = true;
    // Filled by hand, so the panel need not be drawn. The two rows overlap on purpose: (15, 15)
    // lies in both, while (45, 45) is past the first, which ends at 30.
    g_settingsRows = {{{SettingsRowKind::SelectTab, nullptr, 0}, 10, 10, 20, 20},
                      {{SettingsRowKind::Close, nullptr, 0}, 10, 10, 40, 40}};
    EXPECT_EQ(HitTest(935, 20), ControlId::SettingsPanel); // the close button is not reachable
    EXPECT_EQ(HitTest(15, 15), SettingsRowControl(0));     // the first row that contains the point
    EXPECT_EQ(HitTest(45, 45), SettingsRowControl(1));
}

TEST_F(HitTestTest, EachFrameRecordsOnlyWhatItDraws) {
    g_ui.languageListOpen = true;
    status.phase = UpdatePhase::Failed; // a Retry link
    DrawControls(status);
    // DrawControls does not draw the status card, so the Retry region is recorded by hand; the
    // second DrawControls has to wipe it.
    SetHitRegion(ControlId::Retry, {120, 450, 96, 22});
    g_ui.languageListOpen = false;
    g_launch.playWaiting = true; // no window-count part
    DrawControls(status);
    // Covers the list's body, all its rows and the Pause button, ids 11 to 25.
    for (int id = static_cast<int>(ControlId::LanguageList); id < kHitRegionCount; ++id)
        EXPECT_EQ(g_hitRegions[id].width, 0) << id;
    EXPECT_EQ(HitRegionOf(ControlId::Retry).width, 0);
    EXPECT_EQ(HitRegionOf(ControlId::WindowCount).width, 0);
    EXPECT_NE(HitRegionOf(ControlId::Play).width, 0);
}

// The Pause button is hit where the card drew it, at every scale, and not
// through the settings panel.
TEST_F(HitTestTest, ThePauseButtonWhileDownloading) {
    // Separate from the fixture's status, which keeps the Play button as it is while the card
    // shows a download.
    UpdateStatus downloading;
    downloading.phase = UpdatePhase::Downloading;
    downloading.item = L"data\\a.pak";
    downloading.done = 1e8, downloading.total = 1e9, downloading.speed = 2e6;
    auto frame = [&] {
        // Must precede the card: it resets the regions and would erase the Pause button's.
        DrawControls(status);
        DrawStatusCard(BuildStatusCardModel(downloading, g_launch, false, 0), downloading, g_launch, false,
                       0);
    };
    frame();
    // A copy, not a reference, since the frame drawn near the end clears the table entry.
    const HitRegion pause = HitRegionOf(ControlId::PauseDownloads);
    ASSERT_GT(pause.width, 0);
    // The centre leaves room for the cast to whole device pixels below.
    const float cx = pause.x + pause.width / 2, cy = pause.y + pause.height / 2;
    for (float scale : {1.0f, 1.5f}) {
        g_launcher.uiScale = scale;
        EXPECT_EQ(HitTest(static_cast<int>(cx * scale), static_cast<int>(cy * scale)),
                  ControlId::PauseDownloads)
            << scale;
    }
    g_launcher.uiScale = 1;
    // Two pixels off the left edge, so the point stays outside after the cast drops the fraction.
    EXPECT_EQ(HitTest(static_cast<int>(pause.x - 2), static_cast<int>(cy)), ControlId::None) << "left of it";
    g_settingsPanelOpen = true;
    EXPECT_EQ(HitTest(static_cast<int>(cx), static_cast<int>(cy)), ControlId::SettingsPanel);
    // Closed again, or the modal panel would answer the last check instead of the missing button.
    g_settingsPanelOpen = false;

    downloading.phase = UpdatePhase::UpToDate; // the next frame has no button
    frame();
    EXPECT_EQ(HitRegionOf(ControlId::PauseDownloads).width, 0);
    // The same point as before, now empty: the region went with the button.
    EXPECT_EQ(HitTest(static_cast<int>(cx), static_cast<int>(cy)), ControlId::None);
}

TEST(ControlIds, RowsAndBack) {
    EXPECT_EQ(kHitRegionCount, 26);
    EXPECT_EQ(static_cast<int>(LanguageRowControl(12)), 24);
    EXPECT_EQ(static_cast<int>(ControlId::PauseDownloads), 25);
    EXPECT_EQ(LanguageOfControl(LanguageRowControl(3)), 3);
    EXPECT_EQ(LanguageOfControl(ControlId::LanguageList), -1);
    // 25 is the first number after the last language row, so it tests the upper limit.
    EXPECT_EQ(LanguageOfControl(static_cast<ControlId>(25)), -1);
    EXPECT_EQ(static_cast<int>(SettingsRowControl(4)), 604);
    EXPECT_EQ(SettingsRowOfControl(SettingsRowControl(4)), 4);
    // 500 - 600 is negative, and any negative difference has to come back as exactly -1.
    EXPECT_EQ(SettingsRowOfControl(ControlId::SettingsPanel), -1);
    EXPECT_EQ(SettingsRowOfControl(ControlId::None), -1);
}
