/*
 * Drives the launcher's input handlers against a fake platform and checks what comes out: state in
 * g_ui and g_launcher, shell openings, menus, written files, log lines and repaints. Clicks are
 * given as coordinates, so they reach DispatchClick through the hit regions that drawing
 * registers, and a frame must have been drawn before a click can land on a control. The handlers
 * work on globals, which the fixture puts back to a known state before a test starts. Menu answers
 * are queued in the fake ahead of the click, because the popup call returns its command inside the
 * click itself.
 */
#include "app/window_input.h"

#include "app/main_window.h"
#include "core/launcher_state.h"
#include "core/test_support.h"
#include "launch/launch_state.h"
#include "launch/launch_test_support.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "platform/window.h"
#include "render/hit_regions.h"
#include "render/main_screen.h"
#include "render/status_card.h"
#include "render/ui_state.h"
#include "settings/settings_panel.h"
#include "update/download_controls.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

namespace {

// Has to be the LOCALAPPDATA value set in SetUp plus the launcher's own folder, since the tests
// look for lang.cfg, windows.cfg and launcher.log here.
const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";

class WindowInputTest : public ::testing::Test {
  protected:
    // The order matters: the fakes are emptied before the environment and folder are put in, the
    // fresh LauncherState is assigned before mainWindow is stored in it, and Frame comes last
    // because it draws from this state.
    void SetUp() override {
        fake::Reset();
        recording::Reset();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(kUser);
        g_launcher = LauncherState{};
        g_launcher.gameFolder = L"C:\\Games\\Arvenhal\\";
        // Language 0 gives the English labels that the menu and button checks compare with.
        g_launcher.language = 0;
        g_launcher.mainWindow =
            plat::CreateMainWindow({L"ArvenhalLauncher", L"Arvenhal", 0, 0, 960, 560, 14});
        g_ui = UiState{};
        ResetLaunchForTest();
        g_status = UpdateStatus{}; // checking for updates: PLAY acts on nothing
        g_settingsPanelOpen = false;
        g_workerRunning = false;
        g_fullCheckRequested = false;
        SetDownloadsPaused(false);
        Frame();
    }
    void TearDown() override { SetDownloadsPaused(false); } // the engine's, shared by every test
    // Draws the controls and so registers their hit regions. The status is a local one, so PLAY is
    // drawn as for an up-to-date game whatever g_status holds. The status card is not drawn here,
    // so a test that needs its buttons draws it itself.
    void Frame() {
        UpdateStatus status;
        status.phase = UpdatePhase::UpToDate;
        ResetHitRegions();
        DrawWindowButtons();
        DrawLanguageToggle();
        DrawPlayButton(status, 382, 100, 0);
        DrawLinkButtons(0);
        DrawLanguageList();
    }
    // Redraws after the release, so the next click meets the regions of the new state, such as the
    // rows of a language list that this click opened.
    void Click(int x, int y) {
        OnButtonDown(x, y);
        OnButtonUp(x, y);
        Frame();
    }
    std::string File(const std::wstring& path) {
        std::string bytes;
        fake::GetFile(path, &bytes);
        return bytes;
    }
};

} // namespace

TEST_F(WindowInputTest, PressAndReleaseMustMatch) {
    OnButtonDown(700, 420); // PLAY
    OnButtonUp(85, 530);    // released on the community button
    EXPECT_TRUE(fake::OpenedWithShell().empty());
    // The press overwrites g_ui.pressed, which still holds PLAY from the mismatched pair above.
    Click(85, 530);
    ASSERT_EQ(fake::OpenedWithShell().size(), 1u);
    EXPECT_EQ(fake::OpenedWithShell()[0], L"https://community.arvenhal.example/invite");
}

TEST_F(WindowInputTest, HoverSetsCursorAndRepaints) {
    // OnMouseMove repaints when the hovered control changes, so the count is taken before the
    // first move onto PLAY.
    int repaints = fake::MainWindow()->repaints;
    OnMouseMove(700, 420);
    EXPECT_EQ(g_ui.hovered, ControlId::Play);
    EXPECT_TRUE(fake::HandCursor());
    EXPECT_GT(fake::MainWindow()->repaints, repaints);
    OnMouseMove(400, 300);
    EXPECT_FALSE(fake::HandCursor());
    EXPECT_TRUE(OnHitTestCaption(400, 300)) << "empty spots drag the window";
    EXPECT_FALSE(OnHitTestCaption(700, 420));
    OnMouseMove(700, 420);
    OnMouseLeave();
    EXPECT_EQ(g_ui.hovered, ControlId::None);
}

TEST_F(WindowInputTest, LanguageListOpenPickAndClose) {
    Click(800, 20); // the toggle
    EXPECT_TRUE(g_ui.languageListOpen);
    // The list's own background is a control that DispatchClick returns on early, before the code
    // that closes the list for clicks elsewhere.
    Click(640, 45); // an empty spot of the list
    EXPECT_TRUE(g_ui.languageListOpen);
    // Rows start at y 47 and are 34 high, so y = 47 + 68 + 10 = 125 falls 10 into the third row,
    // which is language 2.
    Click(700, 47 + 34 * 2 + 10); // Deutsch
    EXPECT_FALSE(g_ui.languageListOpen);
    EXPECT_EQ(g_launcher.language, 2);
    EXPECT_EQ(File(kUser + L"\\lang.cfg"), "de\r\n");
    EXPECT_NE(File(kUser + L"\\launcher.log").find("langue : de\r\n"), std::string::npos);

    Click(800, 20);
    EXPECT_TRUE(OnEscape());
    EXPECT_FALSE(g_ui.languageListOpen);
    EXPECT_FALSE(OnEscape()) << "nothing open: default processing";

    Click(800, 20);
    Click(37, 530); // the website button outside the list: closes it and opens the site
    EXPECT_FALSE(g_ui.languageListOpen);
    EXPECT_EQ(fake::OpenedWithShell().back(), L"https://www.arvenhal.example/");

    Click(800, 20);
    OnDeactivate();
    EXPECT_FALSE(g_ui.languageListOpen);
}

TEST_F(WindowInputTest, GearMenuGreysCheckAndRepairWhileARunGoes) {
    g_workerRunning = true;
    fake::SetNextMenuCommand(kCommandCheckAndRepair);
    Click(860, 20);
    ASSERT_EQ(fake::MenusShown().size(), 1u);
    const auto menu = fake::MenusShown()[0];
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].text, L"Game settings");
    EXPECT_EQ(menu.items[1].text, L"Check and repair files");
    EXPECT_TRUE(menu.items[1].grayed);
    EXPECT_EQ(menu.items[2].text, L"Open the game folder");
    // The menu hangs from the gear region's left and bottom edges, not from the click at (860,
    // 20).
    EXPECT_EQ(menu.x, 846);
    EXPECT_EQ(menu.y, 34);
    EXPECT_FALSE(g_fullCheckRequested) << "a greyed item cannot be chosen";

    g_workerRunning = false;
    fake::SetNextMenuCommand(kCommandOpenFolder);
    Click(860, 20);
    EXPECT_EQ(fake::OpenedWithShell().back(), L"C:\\Games\\Arvenhal\\");
}

TEST_F(WindowInputTest, WindowCountMenu) {
    // Command 11 + 2 = 13 maps back to 13 - 11 + 1 = 3 windows.
    fake::SetNextMenuCommand(kCommandWindowCount1 + 2);
    Click(800, 420);
    ASSERT_EQ(fake::MenusShown().size(), 1u);
    const auto items = fake::MenusShown()[0].items;
    // Four counts, the separator and the greyed note make six.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].text, L"Windows : 2");
    // The items were built before the choice was applied, so the tick is still on one window
    // although the count is 3 afterwards.
    EXPECT_TRUE(items[0].checked);
    EXPECT_TRUE(items[4].text.empty()); // separator
    EXPECT_TRUE(items[5].grayed);
    EXPECT_EQ(g_launcher.launchWindowCount, 3);
    EXPECT_EQ(File(kUser + L"\\windows.cfg"), "3\r\n");
    EXPECT_NE(File(kUser + L"\\launcher.log").find("fenêtres : 3\r\n"), std::string::npos);

    // The point (800, 420) lies inside the region set below, 786 to 840 across and 403 to 461
    // down, so the click does reach ShowWindowCountMenu and it is the LaunchBusy test there that
    // stops it.
    g_launch.playWaiting = true;
    SetHitRegion(ControlId::WindowCount, {786, 403, 54, 58}); // as the last idle frame left it
    OnButtonDown(800, 420);
    OnButtonUp(800, 420);
    EXPECT_EQ(fake::MenusShown().size(), 1u) << "no menu during a launch";
}

TEST_F(WindowInputTest, CloseMinimiseAndTopmost) {
    // Close posts a message instead of destroying the window, so the same window can still be
    // minimised next.
    Click(930, 20);
    EXPECT_EQ(fake::MainWindow()->posted.back(), plat::kMsgClose);
    Click(895, 20);
    EXPECT_TRUE(fake::MainWindow()->minimised);

    g_launch.playWaiting = true;
    OnTick();
    EXPECT_TRUE(fake::MainWindow()->topmost);
    // The second tick finds g_ui.topmost already equal to the busy state and leaves the window
    // alone, hence one change after two ticks.
    OnTick();
    EXPECT_EQ(fake::MainWindow()->topmostChanges, 1);
    g_launch.playWaiting = false;
    OnTick();
    EXPECT_FALSE(fake::MainWindow()->topmost);
}

// One Escape closes one layer: OnEscape returns after reverting the panel, so the list stays open
// until the second call.
TEST_F(WindowInputTest, EscapeRevertsTheSettingsPanelFirst) {
    g_settingsPanelOpen = true;
    g_ui.languageListOpen = true;
    EXPECT_TRUE(OnEscape());
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_TRUE(g_ui.languageListOpen);
    EXPECT_TRUE(OnEscape());
    EXPECT_FALSE(g_ui.languageListOpen);
}

// The status card's Pause button while downloading: a click pauses, the next
// resumes. It does what it says: "Resume" resumes also while the worker still
// reports the pause it has not left yet, and once the run no longer
// downloads a click can only lift a pause.
TEST_F(WindowInputTest, ThePauseButtonPausesAndResumesTheDownloads) {
    g_status.phase = UpdatePhase::Downloading;
    g_status.item = L"data\\maps\\field.dat";
    g_status.done = 1e8, g_status.total = 1e9, g_status.speed = 2e6;
    // Frame resets the hit regions, so the card is drawn after it to register the Pause button.
    // The recording is cleared in between, which leaves just the card's texts to search.
    auto frame = [this] {
        Frame();
        recording::Reset();
        const UpdateStatus status = CopyUpdateStatus();
        DrawStatusCard(BuildStatusCardModel(status, g_launch, false, 0, DownloadsPaused()), status, g_launch,
                       false, 0);
    };
    frame();
    const HitRegion r = HitRegionOf(ControlId::PauseDownloads);
    ASSERT_GT(r.width, 0);
    const int x = static_cast<int>(r.x + r.width / 2), y = static_cast<int>(r.y + r.height / 2);
    // The fixture's Click would redraw without the card and lose the button's region.
    auto click = [&] {
        OnButtonDown(x, y);
        OnButtonUp(x, y);
        frame();
    };
    OnMouseMove(x, y);
    EXPECT_EQ(g_ui.hovered, ControlId::PauseDownloads);
    EXPECT_TRUE(fake::HandCursor());
    EXPECT_FALSE(OnHitTestCaption(x, y)) << "a button, not a place to drag the window";

    // Taken after the hover above, which repaints by itself.
    const int repaints = fake::MainWindow()->repaints;
    click();
    EXPECT_TRUE(DownloadsPaused());
    EXPECT_GT(fake::MainWindow()->repaints, repaints);
    EXPECT_NE(recording::FindText(L"Resume"), nullptr);
    EXPECT_NE(recording::FindText(L"Download paused"), nullptr) << "at once, before the worker stops";
    // Without this the texts left by the click's own frame would satisfy the two checks after the
    // paint.
    recording::Reset();
    OnWindowPaint({}, 960, 560); // the window's own paint hands the pause to the frame
    EXPECT_NE(recording::FindText(L"Download paused"), nullptr);
    EXPECT_NE(recording::FindText(L"Resume"), nullptr);
    click();
    EXPECT_FALSE(DownloadsPaused());
    EXPECT_NE(recording::FindText(L"Pause"), nullptr);

    // The third and fifth cases tell the rule from a plain toggle. With the worker still paused
    // but the request already lifted, the button reads Resume, so the click leaves the request at
    // false where a toggle would pause again. Once the phase is UpToDate the result is false
    // whatever the request was.
    struct Case {
        const char* what;
        UpdatePhase phase;
        bool workerPaused, pausedBefore, pausedAfter;
    } cases[] = {
        {"running", UpdatePhase::Downloading, false, false, true},
        {"paused", UpdatePhase::Downloading, true, true, false},
        {"resumed, the worker not yet", UpdatePhase::Downloading, true, false, false},
        {"the run moved on, paused", UpdatePhase::UpToDate, false, true, false},
        {"the run moved on", UpdatePhase::UpToDate, false, false, false},
    };
    for (const Case& c : cases) {
        frame(); // the button as the last frame drew it while downloading
        g_status.phase = c.phase;
        g_status.paused = c.workerPaused;
        SetDownloadsPaused(c.pausedBefore);
        OnButtonDown(x, y);
        OnButtonUp(x, y);
        EXPECT_EQ(DownloadsPaused(), c.pausedAfter) << c.what;
        // The next round's frame draws the button from this state, so the phase must be
        // Downloading again before it.
        g_status.phase = UpdatePhase::Downloading;
        g_status.paused = false;
        SetDownloadsPaused(false);
    }
    const std::vector<std::string> log = LogMessages();
    // The clicks in the loop log as well, so this is a lower bound; the first two entries belong
    // to the first pause and resume.
    ASSERT_GE(log.size(), 2u);
    // The literal is split because a hex escape takes in every hex digit that follows: the c of
    // "chargements" would otherwise become part of \xA9. The two bytes C3 A9 are é in UTF-8.
    EXPECT_EQ(log[0], "t\xC3\xA9l\xC3\xA9"
                      "chargements en pause");
    EXPECT_EQ(log[1], "t\xC3\xA9l\xC3\xA9"
                      "chargements repris");
}
