/*
 * Runs the multi-window launch against the fake platform: scripted programs show windows, exit or
 * start games after set delays, and fake time moves in 16 ms ticks. Most tests press PLAY through
 * PlayAndStart, change what one process will do, tick on until the launch posts its close or ends,
 * then check window positions, process states and the log. The cascade's arithmetic is tested
 * apart, by direct calls to CascadePlacement. Exact time bounds rest on the tick length: a limit
 * is noticed on the first multiple of 16 ms that reaches it.
 */
#include "launch/multi_launch.h"

#include "app/main_window.h"
#include "launch/game_protocol.h"
#include "launch/launch_test_support.h"
#include "platform/system.h"
#include "render/status_card.h"

#include <algorithm>

namespace {

// The expected lines are spelled as UTF-8 bytes, the form in which Log() returns messages written
// as wide strings.
const char* const kTogether = "JOUER : plusieurs fen\xC3\xAAtres en m\xC3\xAAme temps";
const char* const kStarted = "plusieurs fen\xC3\xAAtres : jeu lanc\xC3\xA9";
// The literal is cut before the last letter because a hex escape takes in every hex digit that
// follows: "\xA9e" would be read as one escape.
const char* const kShown = "plusieurs fen\xC3\xAAtres : fen\xC3\xAAtre affich\xC3\xA9"
                           "e";

class MultiTest : public LaunchTest {
  protected:
    // The base set-up comes first, since it resets the launcher and would undo the window count.
    // Three windows, each shown after 2 s, are the default that tests then change.
    void SetUp() override {
        LaunchTest::SetUp();
        g_launcher.launchWindowCount = 3;
        fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 2000, .createsLaunchMapping = true});
    }
    // PLAY, then the first tick, which starts the windows; their processes.
    std::vector<fake::FakeProcess> PlayAndStart() {
        // PlayMulti starts no process itself; SuperviseMultiLaunch does so on the tick. The list
        // returned is a snapshot: later states are read again by pid.
        PlayMulti();
        Ticks(16);
        return fake::StartedProcesses();
    }
    // An unknown pid gives an empty rectangle, so a test fails on its numbers instead of reading
    // an empty optional.
    plat::Rect WindowOf(uint32_t pid) {
        const std::optional<fake::FakeProcess> p = fake::FindProcess(pid);
        return p ? p->windowRect : plat::Rect{};
    }
    size_t Count(const std::string& line) {
        const std::vector<std::string> log = Log();
        return static_cast<size_t>(std::count(log.begin(), log.end(), line));
    }
};

// The default rectangle is 640 x 360 at (100, 100), small enough to be cascaded without touching
// the work area's edges.
fake::FakeProgram ShowsAfter(uint32_t ms, plat::Rect rect = {100, 100, 740, 460}) {
    return {.windowAfterMs = ms, .windowRect = rect};
}

} // namespace

TEST_F(MultiTest, ThreeWindowsStartInOneTickAndCascade) {
    const std::vector<fake::FakeProcess> games = PlayAndStart();
    ASSERT_EQ(games.size(), 3u);
    // Window 1 gets no cascade argument; the others get their index counted from 0, so window 2
    // has 1.
    EXPECT_EQ(games[0].commandLine, L"\"" + kGameExe + L"\" --lang=en");
    EXPECT_EQ(games[1].commandLine, L"\"" + kGameExe + L"\" --lang=en --cascade=1");
    EXPECT_EQ(games[2].commandLine, L"\"" + kGameExe + L"\" --lang=en --cascade=2");
    EXPECT_EQ(Log(), (std::vector<std::string>{kTogether, kStarted, kStarted, kStarted}));
    EXPECT_TRUE(g_launch.multiLaunchInProgress);
    EXPECT_EQ(g_launch.claimedProcessIds.size(), 3u);
    const CardGeometry card = CardGeometryFor(g_launch);
    EXPECT_EQ(card.height, 26 * 3 + 76);

    // Windows 2 and 3 show first and wait, unplaced, for window 1.
    fake::ChangeProgram(games[0].pid, ShowsAfter(5000));
    Ticks(3000);
    EXPECT_TRUE(g_launch.windows[1].shown && g_launch.windows[2].shown);
    EXPECT_FALSE(g_launch.windows[1].placed || g_launch.windows[2].placed);
    EXPECT_EQ(WindowOf(games[1].pid).left, 100) << "not moved yet";
    EXPECT_FALSE(ClosePosted());
    TicksUntil([&] { return ClosePosted(); }, 5000);
    EXPECT_TRUE(ClosePosted()) << "every window shown and placed";
    EXPECT_EQ(WindowOf(games[0].pid).left, 100);
    // 100 + 40 x 1 for window 2 and 100 + 40 x 2 for window 3, although both were shown before
    // window 1.
    EXPECT_EQ(WindowOf(games[1].pid).left, 140);
    EXPECT_EQ(WindowOf(games[1].pid).top, 140);
    EXPECT_EQ(WindowOf(games[2].pid).left, 180);
    EXPECT_EQ(WindowOf(games[2].pid).right - WindowOf(games[2].pid).left, 640) << "moved, not resized";
    EXPECT_EQ(Count(kShown), 3u);
    EXPECT_FALSE(g_launch.multiLaunchInProgress);
    // The launch closes its handles when it ends, while the games themselves go on.
    EXPECT_EQ(fake::OpenProcessHandles(), 0);
    // The launch is already over here, so closing the launcher has nothing to cancel and must
    // leave the shown games alone.
    StopLaunchesOnClose();
    for (const fake::FakeProcess& g : games)
        EXPECT_TRUE(fake::FindProcess(g.pid)->running) << "the games keep running";
}

TEST(CascadeArithmetic, PushedBackInsideTheWorkAreaAndNeverMovingAFullscreenOrigin) {
    // Near the edges, 1250 + 40 = 1290 is cut to 1920 - 640 = 1280, and 660 + 40 = 700 to 1040 -
    // 360 = 680. The too large window is 1980 x 1090: its limits are -60 and -50, both raised to
    // 0.
    struct Case {
        const char* name;
        plat::Rect first, other;
        int k;
        int x, y; // where `other` lands
    } cases[] = {
        {"plain +40", {100, 100, 740, 460}, {500, 500, 1140, 860}, 2, 140, 140},
        {"window 4 at +120", {100, 100, 740, 460}, {0, 0, 640, 360}, 4, 220, 220},
        // Window 1 near the right and bottom edges: right and bottom edges on
        // the work area's (1920 x 1040).
        {"near the edges", {1250, 660, 1890, 1020}, {0, 0, 640, 360}, 2, 1280, 680},
        // A window larger than the work area keeps its left and top inside.
        {"too large", {0, 0, 1500, 900}, {10, 10, 1990, 1100}, 3, 0, 0},
    };
    for (const Case& c : cases) {
        fake::Reset();
        // Each case must start without an origin, or the first check below would find the one of
        // the case before.
        g_launch = LaunchState{};
        plat::StartedProcess one, two;
        fake::SetProgram(L"one.exe", {.windowAfterMs = 0, .windowRect = c.first});
        fake::SetProgram(L"two.exe", {.windowAfterMs = 0, .windowRect = c.other});
        ASSERT_TRUE(plat::StartProcess(L"C:\\one.exe", L"one", L"", plat::Priority::Normal, &one));
        ASSERT_TRUE(plat::StartProcess(L"C:\\two.exe", L"two", L"", plat::Priority::Normal, &two));
        // The other window is tried before window 1 on purpose: the refusal must leave it free to
        // be placed once the origin is known.
        EXPECT_FALSE(CascadePlacement(plat::FindVisibleWindowOfProcess(two.pid), c.k)) << "no origin yet";
        EXPECT_TRUE(CascadePlacement(plat::FindVisibleWindowOfProcess(one.pid), 1)) << c.name;
        EXPECT_TRUE(CascadePlacement(plat::FindVisibleWindowOfProcess(two.pid), c.k)) << c.name;
        const plat::Rect moved = fake::FindProcess(two.pid)->windowRect;
        EXPECT_EQ(moved.left, c.x) << c.name;
        EXPECT_EQ(moved.top, c.y) << c.name;
        plat::CloseProcess(one.process);
        plat::CloseProcess(two.process);
    }
    // A fullscreen window is placed where it is, and takes no origin.
    fake::Reset();
    g_launch = LaunchState{};
    plat::StartedProcess full;
    // Covers the whole fake monitor, not just its work area of 1920 x 1040, and so counts as
    // fullscreen.
    fake::SetProgram(L"full.exe", {.windowAfterMs = 0, .windowRect = {0, 0, 1920, 1080}});
    ASSERT_TRUE(plat::StartProcess(L"C:\\full.exe", L"full", L"", plat::Priority::Normal, &full));
    EXPECT_TRUE(CascadePlacement(plat::FindVisibleWindowOfProcess(full.pid), 1));
    EXPECT_FALSE(g_launch.cascadeOriginKnown);
    EXPECT_TRUE(CascadePlacement({}, 2)) << "no window: nothing to place";
    plat::CloseProcess(full.process);
}

TEST_F(MultiTest, AFullscreenFirstWindowMovesNothing) {
    const std::vector<fake::FakeProcess> games = PlayAndStart();
    // Window 1 is shown after 1 s but gives no origin. When the others show at 2 s, the completion
    // step sees that none will come and accepts them where they are, instead of waiting until 150
    // s.
    fake::ChangeProgram(games[0].pid, ShowsAfter(1000, {0, 0, 1920, 1080}));
    TicksUntil([&] { return ClosePosted(); }, 5000);
    EXPECT_TRUE(ClosePosted());
    EXPECT_EQ(WindowOf(games[1].pid).left, 100);
    EXPECT_EQ(WindowOf(games[2].pid).left, 100);
}

TEST_F(MultiTest, AFirstWindowThatEndsLeavesTheOthersWhereTheyShow) {
    const std::vector<fake::FakeProcess> games = PlayAndStart();
    // The process ends before it has a window, so record 0 is finished without being shown, and
    // the other two have nothing to cascade from.
    fake::ChangeProgram(games[0].pid, {.exitAfterMs = 1000});
    TicksUntil([&] { return ClosePosted(); }, 5000);
    EXPECT_TRUE(ClosePosted()) << "one shown is enough";
    EXPECT_EQ(WindowOf(games[1].pid).left, 100);
    EXPECT_EQ(Count("plusieurs fen\xC3\xAAtres : jeu arr\xC3\xAAt\xC3\xA9 avant de s'afficher"), 1u);
    EXPECT_EQ(Count(kShown), 2u);
}

TEST_F(MultiTest, NoWindowEverShowingGivesUpAfterTwoMinutesAndTheLauncherStays) {
    // An empty program runs on without ever showing a window.
    fake::SetProgram(L"Arvenhal.exe", {});
    PlayAndStart();
    const uint32_t start = g_launch.launchStartTick;
    TicksUntil([] { return !g_launch.multiLaunchInProgress; }, 200000);
    // The games start on the first tick, 16 ms after PLAY, and are given up at 120016 ms, the
    // first multiple of 16 to reach 120001. That makes 120032 ms in all, well before the 150 s
    // limit.
    EXPECT_GE(plat::TickCount() - start, 120001u);
    EXPECT_LE(plat::TickCount() - start, 120050u);
    EXPECT_EQ(Count("plusieurs fen\xC3\xAAtres : jeu jamais affich\xC3\xA9 (2 min)"), 3u);
    EXPECT_EQ(Log().back(), "plusieurs fen\xC3\xAAtres : aucune affich\xC3\xA9"
                            "e");
    EXPECT_FALSE(ClosePosted());
    EXPECT_TRUE(g_launch.windows.empty());
    EXPECT_EQ(fake::OpenProcessHandles(), 0);
}

TEST_F(MultiTest, WithTheAntiCheatOneBootstrapperAtATimeAndTheWholeLaunchEndsAt150Seconds) {
    // The service is already installed, so PLAY goes straight on to the launch instead of waiting
    // for a set-up.
    InstallAntiCheat(true);
    g_launcher.launchWindowCount = 2;
    // Each bootstrapper takes 80 s to start its game and ends then.
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 80000, .startsGameAfterMs = 80000});
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 1000});
    PlayAndStart();
    EXPECT_EQ(fake::StartedProcesses().size(), 1u) << "one bootstrapper at a time";
    EXPECT_EQ(fake::StartedProcesses()[0].commandLine, L"\"" + kBootstrapper + L"\" --lang=en");
    const StatusCardModel card = BuildStatusCardModel(g_status, g_launch, true, 0);
    EXPECT_EQ(card.title, L"Starting the game");
    Ticks(79000);
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
    // The three processes are window 1's bootstrapper, the game it started and window 2's
    // bootstrapper, hence index 2 below.
    TicksUntil([] { return fake::StartedProcesses().size() == 3; }, 5000);
    EXPECT_EQ(fake::StartedProcesses()[2].commandLine, L"\"" + kBootstrapper + L"\" --lang=en --cascade=1")
        << "window 2's bootstrapper once window 1's game was found";
    // Window 2's game would come at 160 s: the launch ends at 150 s.
    TicksUntil([&] { return ClosePosted(); }, 80000);
    // Window 1 is shown, window 2 neither shown nor finished: the overall limit ends the launch,
    // and one shown window is enough for the close. 150000 is a multiple of 16, so the limit can
    // be met exactly.
    EXPECT_GE(plat::TickCount() - g_launch.launchStartTick, 150000u);
    EXPECT_LE(plat::TickCount() - g_launch.launchStartTick, 150016u);
    EXPECT_TRUE(fake::StartedProcesses()[2].running) << "a pending bootstrapper is just released";
}

TEST_F(MultiTest, PreparedInstancesOfTheLanguageBecomeTheFirstWindows) {
    // The window comes only after the show event, so a prepared game stays hidden until PLAY
    // signals it.
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 300, .windowWaitsForShowEvent = true});
    for (int k = 0; k < 2; ++k) {
        plat::StartedProcess started;
        ASSERT_TRUE(plat::StartProcess(kGameExe, GameCommandLine(kGameExe, "en", k, 5120), kGame,
                                       plat::Priority::BelowNormal, &started));
        // The slot takes the process handle and the event, as a real preparation would leave them;
        // PlayMulti then moves both into the records.
        g_slots[k].gameProcess = started.process;
        g_slots[k].gameProcessId = started.pid;
        g_slots[k].showEvent = plat::CreateNamedEvent(ShowEventName(started.pid));
        // Must equal the launcher's current language, or PlayMulti would discard the slot instead
        // of using it.
        g_slots[k].language = 0;
    }
    const std::vector<fake::FakeProcess> prepared = fake::StartedProcesses();
    // Prepared games are shown by PlayMulti itself, so the event and the raised priority are
    // checked before any tick.
    PlayMulti();
    for (const fake::FakeProcess& p : prepared) {
        EXPECT_TRUE(fake::EventSignalled(ShowEventName(p.pid)));
        EXPECT_EQ(fake::FindProcess(p.pid)->priority, plat::Priority::Normal);
        EXPECT_TRUE(fake::FindProcess(p.pid)->running) << "taken, not discarded";
    }
    Ticks(16);
    const std::vector<fake::FakeProcess> started = fake::StartedProcesses();
    ASSERT_EQ(started.size(), 3u) << "only window 3 starts";
    // Window 3 keeps its own cascade index although it is the first process this launch starts.
    EXPECT_EQ(started[2].commandLine, L"\"" + kGameExe + L"\" --lang=en --cascade=2");
    EXPECT_EQ(Count("plusieurs fen\xC3\xAAtres : jeu pr\xC3\xA9par\xC3\xA9 montr\xC3\xA9"), 2u);
    EXPECT_TRUE(SlotEmpty(g_slots[0]) && SlotEmpty(g_slots[1]));
}

TEST_F(MultiTest, ClosingStopsOnlyTheWindowsNotShownYet) {
    const std::vector<fake::FakeProcess> games = PlayAndStart();
    fake::ChangeProgram(games[2].pid, {}); // never shows
    // Long enough for windows 1 and 2 to show at 2 s. Window 3 keeps the launch in progress, so
    // the close below is a cancellation.
    Ticks(3000);
    StopLaunchesOnClose();
    EXPECT_TRUE(fake::FindProcess(games[0].pid)->running);
    EXPECT_TRUE(fake::FindProcess(games[1].pid)->running);
    EXPECT_TRUE(fake::FindProcess(games[2].pid)->terminated);
    EXPECT_EQ(Log().back(),
              "lanceur ferm\xC3\xA9 pendant un lancement de plusieurs fen\xC3\xAAtres : jeux pas encore "
              "affich\xC3\xA9s arr\xC3\xAAt\xC3\xA9s");
}

TEST_F(MultiTest, ACountBelowTwoOrAFailedStartIsHandled) {
    g_launcher.launchWindowCount = 9; // clamped to 4
    // The second of the four starts fails: record 1 is finished at once and not retried, while the
    // other three start in the same tick.
    fake::FailNth(fake::FakeOp::ProcessStart, 2, 2);
    PlayAndStart();
    EXPECT_EQ(g_launch.windows.size(), 4u);
    EXPECT_EQ(fake::StartedProcesses().size(), 3u);
    EXPECT_TRUE(g_launch.windows[1].finished);
    EXPECT_EQ(Count("plusieurs fen\xC3\xAAtres : lancement impossible"), 1u);
    // A record given up counts as complete, so the launch ends as soon as the three started
    // windows are shown and placed.
    TicksUntil([&] { return ClosePosted(); }, 5000);
    EXPECT_TRUE(ClosePosted());
}

TEST_F(MultiTest, ABootstrapperThatNeverProducesItsGameGivesUpAfter90001Ms) {
    InstallAntiCheat(true);
    g_launcher.launchWindowCount = 2;
    fake::SetProgram(L"start_protected_game.exe", {}); // runs on, starting nothing
    PlayAndStart();
    const std::string gaveUp =
        "plusieurs fen\xC3\xAAtres : lanceur Easy Anti-Cheat arr\xC3\xAAt\xC3\xA9 sans jeu";
    TicksUntil([&] { return Count(gaveUp) == 1; }, 100000);
    // Time since the start grows by 16 ms: 90000 is a multiple of 16 but below the limit, so the
    // limit is seen at 90016, which is 90001 + 15.
    EXPECT_EQ(plat::TickCount() - g_launch.windows[0].startTick, 90001u + 15u);
    EXPECT_TRUE(g_launch.windows[0].finished);
    // Window 2 waits while that bootstrapper still runs; at 150 s the launch
    // is over with no window shown.
    TicksUntil([] { return !g_launch.multiLaunchInProgress; }, 70000);
    // Record 0 no longer counts as pending once finished; it is the check for a running
    // bootstrapper that holds window 2 back.
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
    EXPECT_EQ(Log().back(), "plusieurs fen\xC3\xAAtres : aucune affich\xC3\xA9"
                            "e");
    EXPECT_FALSE(ClosePosted());
}

// A bootstrapper that fails ends its window's turn: the next window's
// bootstrapper starts, and the launch ends once both have failed, not at
// 150 s.
TEST_F(MultiTest, WithTheAntiCheatAFailedBootstrapperLetsTheNextWindowStart) {
    InstallAntiCheat(true);
    g_launcher.launchWindowCount = 2;
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 500, .exitCode = 1});
    PlayAndStart();
    TicksUntil([] { return fake::StartedProcesses().size() == 2; }, 10000);
    ASSERT_EQ(fake::StartedProcesses().size(), 2u);
    EXPECT_EQ(fake::StartedProcesses()[1].commandLine, L"\"" + kBootstrapper + L"\" --lang=en --cascade=1");
    // Started at 16 ms, window 1 is given up 3008 ms later, at 3024. The pending flag was computed
    // at the start of that tick, so window 2 starts on the next one, at 3040.
    EXPECT_LE(plat::TickCount() - g_launch.launchStartTick, 3100u) << "right after window 1 was given up";
    TicksUntil([] { return !g_launch.multiLaunchInProgress; }, 10000);
    // Window 2 fails the same way, 3008 ms after 3040, which gives 6048 ms.
    EXPECT_LE(plat::TickCount() - g_launch.launchStartTick, 6200u);
    EXPECT_EQ(Log().back(), "plusieurs fen\xC3\xAAtres : aucune affich\xC3\xA9"
                            "e");
}

// Closing during a multi-window launch with the anti-cheat: a window whose
// game has not appeared is looked for, and the log tells how many games
// could not be stopped instead of claiming they all were.
TEST_F(MultiTest, ClosingLooksForTheGamesBehindBootstrappersAndSaysWhatItCouldNotStop) {
    InstallAntiCheat(true);
    g_launcher.launchWindowCount = 2;
    fake::SetProgram(L"start_protected_game.exe", {}); // runs on, starting nothing
    PlayAndStart();
    Ticks(1000);
    // False means that stopping is not over. The launch has ended all the same, and
    // ContinueStoppingOnClose carries the search on.
    EXPECT_FALSE(StopLaunchesOnClose()) << "its game may still come: looked for on the ticks";
    EXPECT_FALSE(g_launch.multiLaunchInProgress);
    TicksUntil([] { return ContinueStoppingOnClose(); }, 20000);
    const std::vector<std::string> log = Log();
    // Guards the index below, which reads the line before the last.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "jeu introuvable derri\xC3\xA8re Easy Anti-Cheat : arr\xC3\xAAt impossible");
    // One game, not two: window 2 was still waiting for its turn, so no bootstrapper of its own
    // had been started.
    EXPECT_EQ(log.back(),
              "lanceur ferm\xC3\xA9 pendant un lancement de plusieurs fen\xC3\xAAtres : 1 jeu(x) pas "
              "encore affich\xC3\xA9(s) toujours l\xC3\xA0");
}
