// The settings panel as the window procedure drives it: the gear menu opens
// it, clicks land on the rows the last frame drew, a successful Apply also
// discards the prepared games, Escape drops the edits.
#include "app/window_input.h"

#include "core/launcher_state.h"
#include "launch/game_protocol.h"
#include "launch/launch_state.h"
#include "launch/launch_test_support.h"
#include "launch/prepared_instances.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/frame.h"
#include "render/hit_regions.h"
#include "render/ui_state.h"
#include "settings/settings_panel.h"
#include "update/download_controls.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";

// Calls the window handlers directly, with no message loop, on a fake platform. Clicks are
// resolved against the regions and g_settingsRows left by the last DrawFrame, so a test must draw
// a frame after whatever changes the panel before it clicks or counts rows again.
class SettingsClickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        recording::Reset();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(kUser);
        fake::PutFile(kGame + L"Arvenhal.exe", "MZ");
        // The game folder's file is only read: WINDOWED 1 gives windowMode 0. Apply writes to the
        // user folder, which starts without a karnis.cfg, so a file found there later comes from
        // an Apply.
        fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\r\n");
        g_launcher = LauncherState{};
        g_launcher.gameFolder = kGame;
        g_launcher.language = 0;
        // Static because the window is given a pointer to it, which has to stay valid after SetUp
        // returns.
        static const plat::WindowEvents events{};
        g_launcher.mainWindow =
            plat::CreateMainWindow({L"ArvenhalLauncher", L"Arvenhal", 0, 0, 960, 560, 14, &events});
        g_ui = UiState{};
        ResetLaunchForTest();
        g_settingsPanelOpen = false;
        g_status = UpdateStatus{};
        g_status.phase = UpdatePhase::UpToDate;
        SetDownloadSpeedLimit(0);
        // The first click needs regions to hit, so one frame is drawn before the test body runs.
        Frame();
    }
    void TearDown() override { SetDownloadSpeedLimit(0); } // the engine's, shared by every test
    static void Frame() {
        FrameInputs in;
        in.status = g_status;
        DrawFrame({}, 960, 560, in);
    }
    // Press and release at the centre of settings row i, then a frame.
    static void ClickRow(int i) {
        // The centre is computed before the press because r refers into g_settingsRows, which
        // later frames refill. at() throws on a row that does not exist, which fails the test
        // instead of clicking at random.
        const SettingsRow& r = g_settingsRows.at(i);
        const int x = static_cast<int>(r.left + r.width / 2), y = static_cast<int>(r.top + r.height / 2);
        OnButtonDown(x, y);
        OnButtonUp(x, y);
        Frame();
    }
    static void OpenFromTheGearMenu() {
        // The menu's answer is queued before the click, since the handlers ask for it while they
        // process the press and release.
        fake::SetNextMenuCommand(kCommandGameSettings);
        OnButtonDown(860, 20);
        OnButtonUp(860, 20);
        Frame();
    }
    // Fills slot 0 by hand with a running fake game, as if it had been prepared in language 0. The
    // pid is returned so that a test can still find the process once the slot has been emptied.
    static uint32_t PrepareAGame() {
        fake::SetProgram(L"Arvenhal.exe", {});
        plat::StartedProcess started;
        EXPECT_TRUE(plat::StartProcess(kGame + L"Arvenhal.exe",
                                       L"\"Arvenhal.exe\" --lang=en --prelaunch=5120", kGame,
                                       plat::Priority::BelowNormal, &started));
        g_slots[0].gameProcess = started.process;
        g_slots[0].gameProcessId = started.pid;
        // The event's name is made from the pid, so it can only be created after the process has
        // started.
        g_slots[0].showEvent = plat::CreateNamedEvent(ShowEventName(started.pid));
        g_slots[0].language = 0;
        return started.pid;
    }
    static std::string File(const std::wstring& path) {
        std::string bytes;
        fake::GetFile(path, &bytes);
        return bytes;
    }
};

} // namespace

TEST_F(SettingsClickTest, TheGearMenuOpensThePanelWhichIsModal) {
    g_ui.languageListOpen = true;
    const int repaints = fake::MainWindow()->repaints;
    OpenFromTheGearMenu();
    EXPECT_TRUE(g_settingsPanelOpen);
    EXPECT_FALSE(g_ui.languageListOpen);
    EXPECT_GT(fake::MainWindow()->repaints, repaints);
    EXPECT_EQ(g_editedSettings.windowMode, 0) << "read from the game folder's karnis.cfg";
    // Rows 0 to 17 on the tab that opens first. The last two are Cancel (16) and Apply (17),
    // numbers the tests below use only while this tab is showing.
    EXPECT_EQ(g_settingsRows.size(), 18u);
    EXPECT_EQ(HitTest(930, 20), ControlId::SettingsPanel) << "the window's close button is covered";
    EXPECT_EQ(HitTest(750, 40), SettingsRowControl(0));
    EXPECT_FALSE(OnHitTestCaption(100, 100)) << "no dragging while the panel is open";
    OnMouseMove(100, 100);
    EXPECT_FALSE(fake::HandCursor());
    OnMouseMove(750, 40);
    EXPECT_TRUE(fake::HandCursor());
}

TEST_F(SettingsClickTest, ChoicesNeedPressAndReleaseOnTheSamePill) {
    OpenFromTheGearMenu();
    // Copies, so the positions do not depend on the vector staying as it is.
    const SettingsRow borderless = g_settingsRows[6], fullscreen = g_settingsRows[7];
    OnButtonDown(static_cast<int>(borderless.left + 5), static_cast<int>(borderless.top + 5));
    OnButtonUp(static_cast<int>(fullscreen.left + 5), static_cast<int>(fullscreen.top + 5));
    EXPECT_EQ(g_editedSettings.windowMode, 0);
    ClickRow(7);
    EXPECT_EQ(g_editedSettings.windowMode, 2);
    ClickRow(2); // the Graphics tab
    EXPECT_EQ(g_settingsTab, SettingsTab::Graphics);
    // Each tab has its own number of rows, so an index past the tabs means something else after a
    // switch. ClickRow has already drawn the new tab here.
    EXPECT_EQ(g_settingsRows.size(), 39u);
}

TEST_F(SettingsClickTest, ASuccessfulApplyDiscardsThePreparedGames) {
    const uint32_t pid = PrepareAGame();
    OpenFromTheGearMenu();
    ClickRow(7);  // fullscreen
    ClickRow(17); // Apply
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_TRUE(g_settingsRows.empty());
    // Fullscreen is windowMode 2 in the panel but WINDOWED 0 in the file, the reverse sense of the
    // 1 that was read as windowMode 0.
    EXPECT_NE(File(kUser + L"\\karnis.cfg").find("WINDOWED                0\r\n"), std::string::npos);
    EXPECT_TRUE(SlotEmpty(g_slots[0]));
    EXPECT_TRUE(fake::FindProcess(pid)->terminated) << "the next PLAY starts a game that reads the new file";
}

TEST_F(SettingsClickTest, AFailedApplyKeepsThePreparedGamesAndThePanel) {
    const uint32_t pid = PrepareAGame();
    OpenFromTheGearMenu();
    ClickRow(7);
    // A folder occupying the temporary file's name keeps Apply from writing it, so karnis.cfg
    // cannot be replaced.
    fake::PutFolder(kUser + L"\\karnis.cfg.tmp");
    ClickRow(17);
    EXPECT_TRUE(g_settingsPanelOpen);
    // The edit survives the failure, so the player can try again without choosing anew.
    EXPECT_EQ(g_editedSettings.windowMode, 2);
    EXPECT_EQ(fake::WarningsShown().size(), 1u);
    EXPECT_FALSE(fake::FindProcess(pid)->terminated);
    EXPECT_EQ(g_slots[0].gameProcessId, pid);
}

TEST_F(SettingsClickTest, EscapeAndCancelDropTheEdits) {
    OpenFromTheGearMenu();
    ClickRow(7);
    EXPECT_TRUE(OnEscape());
    // OnEscape only closes the panel; the rows and hit regions stay those of the old frame until
    // another is drawn.
    Frame();
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_EQ(g_editedSettings.windowMode, 0);
    EXPECT_TRUE(g_settingsRows.empty());
    EXPECT_EQ(HitTest(930, 20), ControlId::Close);
    EXPECT_FALSE(OnEscape()) << "nothing open any more";

    OpenFromTheGearMenu();
    ClickRow(7);
    ClickRow(16); // Cancel
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_EQ(g_editedSettings.windowMode, 0);
    // Neither Escape nor Cancel wrote anything.
    EXPECT_FALSE(fake::Exists(kUser + L"\\karnis.cfg"));
}

// The Downloads tab's pills change the edited limit only; Apply writes
// downloads.cfg and puts the limit in force at once, also when karnis.cfg
// refuses the rest; Cancel leaves the limit in force as it was.
TEST_F(SettingsClickTest, ApplyPutsTheDownloadLimitInForceAndCancelDoesNot) {
    const std::wstring downloads = kUser + L"\\downloads.cfg";
    // Finds a pill by the setting it targets and its value, so the Downloads tab must be the one
    // last drawn. When none matches, the failure is recorded and row 0 returned, which keeps the
    // index valid for the click that follows.
    auto pill = [](int32_t megabytes) {
        for (size_t i = 0; i < g_settingsRows.size(); ++i)
            if (g_settingsRows[i].target == &GameSettings::downloadSpeedLimit &&
                g_settingsRows[i].value == megabytes)
                return static_cast<int>(i);
        ADD_FAILURE() << "no pill for " << megabytes;
        return 0;
    };
    // Counted from the end, because Apply is last and Cancel just before it whatever the tab's
    // length.
    auto apply = [] { ClickRow(static_cast<int>(g_settingsRows.size()) - 1); };
    auto cancel = [] { ClickRow(static_cast<int>(g_settingsRows.size()) - 2); };
    OpenFromTheGearMenu();
    ClickRow(4); // the Downloads tab
    // Stops the test here if the tab did not change, since the pills looked up below exist only on
    // this one.
    ASSERT_EQ(g_settingsTab, SettingsTab::Downloads);
    ClickRow(pill(5));
    EXPECT_EQ(g_editedSettings.downloadSpeedLimit, 5);
    EXPECT_EQ(DownloadSpeedLimit(), 0u) << "not before Apply";
    cancel();
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_EQ(DownloadSpeedLimit(), 0u);
    EXPECT_FALSE(fake::Exists(downloads));

    OpenFromTheGearMenu();
    ClickRow(4);
    ClickRow(pill(10));
    apply();
    EXPECT_FALSE(g_settingsPanelOpen);
    // A megabyte is a decimal million here: pill 10 becomes 10,000,000, while downloads.cfg keeps
    // the plain 10.
    EXPECT_EQ(DownloadSpeedLimit(), 10'000'000u);
    EXPECT_EQ(File(downloads), "10\r\n");

    OpenFromTheGearMenu();
    EXPECT_EQ(g_editedSettings.downloadSpeedLimit, 10) << "read back from downloads.cfg";
    ClickRow(4);
    ClickRow(pill(20));
    fake::PutFolder(kUser + L"\\karnis.cfg.tmp"); // karnis.cfg cannot be replaced
    apply();
    EXPECT_TRUE(g_settingsPanelOpen);
    EXPECT_EQ(fake::WarningsShown().size(), 1u);
    EXPECT_EQ(DownloadSpeedLimit(), 20'000'000u) << "the launcher's own setting went through";
    EXPECT_EQ(File(downloads), "20\r\n");
    cancel();
    // Cancel after the half-failed Apply does not roll the limit back to 10; the saved settings
    // already hold 20, so that is what the edits are dropped to.
    EXPECT_EQ(DownloadSpeedLimit(), 20'000'000u);
    EXPECT_EQ(g_savedSettings.downloadSpeedLimit, 20);

    OpenFromTheGearMenu();
    ClickRow(0); // the close button drops the edits as Cancel does
    // Replaces the stored 20 with text that is no number, to tell what the panel reads from the
    // file apart from the limit in force.
    fake::PutFile(downloads, "abc");
    OpenFromTheGearMenu();
    ClickRow(4);
    EXPECT_EQ(g_editedSettings.downloadSpeedLimit, 0) << "unreadable: no limit";
    EXPECT_EQ(DownloadSpeedLimit(), 20'000'000u) << "opening changes nothing in force";
}
