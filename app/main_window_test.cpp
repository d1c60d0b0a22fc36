/*
 * Closes the launcher window at awkward moments of a game start and checks what becomes of the
 * games, the window and the log. Each row of a table arranges fake programs and a launch, then a
 * shared loop calls OnWindowClose and ticks the fake clock until the window is destroyed. Elapsed
 * time, process states, the last log lines and open handles are then compared with the row. A
 * separate test destroys the window directly, without a close request before it.
 */
#include "app/main_window.h"

#include "app/window_input.h"
#include "launch/launch_test_support.h"
#include "launch/single_launch.h"
#include "platform/system.h"
#include "settings/settings_panel.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The log is compared as UTF-8 bytes, written as hex escapes. An escape takes in every hex digit
// after it, so a letter from a to f right behind one would need a separate string literal.
const char* const kClosedDuringStart = "lanceur ferm\xC3\xA9 pendant le lancement : jeu arr\xC3\xAAt\xC3\xA9";

// A windowed game whose prepared instances the launcher keeps.
void WindowedGame() {
    // The panel is closed and no update runs, so that the ticks that follow can prepare a game.
    g_settingsPanelOpen = false;
    g_workerRunning = false;
    fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\r\n");
}

// Closing the window leaves no game the player has not seen, and never
// holds the window's thread: games behind the anti-cheat, which cannot be
// terminated, are found and asked to close on the ticks while the window is
// hidden, for 10 s at most.
TEST_F(LaunchTest, ClosingStopsEveryUnseenGameWithoutBlocking) {
    // The arrange functions are lambdas stored as plain function pointers, so they cannot capture
    // anything and reach the fixture only through t. Times are multiples of 16 because the loop
    // below advances in steps of 16 ms: 1008 is 63 steps and 10000 is 625. A time of 0 means that
    // OnWindowClose destroys the window itself, before any tick.
    struct Case {
        const char* name;
        void (*arrange)(LaunchTest& t);   // up to the moment of closing
        std::vector<std::string> logTail; // the last lines, each matched by its start
        size_t terminated;                // games ended by TerminateProcess
        size_t leftRunning;               // games still running once the window is gone
        uint32_t windowGoesAfterMs;       // from the close
    } cases[] = {
        {"direct start, loading",
         [](LaunchTest& t) {
             // The game's window would come only after 30 s, so after 2 s of ticks the player has
             // seen nothing and the game has to go. It is not protected, so it is terminated at
             // once.
             fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 30000});
             PlaySingle();
             t.Ticks(2000);
         },
         {kClosedDuringStart},
         1,
         0,
         0},
        {"prepared game behind the anti-cheat, shown",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             WindowedGame();
             fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 200, .startsGameAfterMs = 100});
             fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 30000,
                                                .windowWaitsForShowEvent = true,
                                                .createsLaunchMapping = true,
                                                .protectedProcess = true});
             // Waits until the slot holds the game itself and not just its bootstrapper. PLAY then
             // takes this prepared game, whose window is still far off when the close comes.
             t.TicksUntil([] { return g_slots[0].gameProcess; }, 10000);
             PlaySingle();
             t.Ticks(500);
         },
         {kClosedDuringStart, "jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture"},
         0,
         0,
         0},
        {"game behind the bootstrapper without a mapping, ending by itself",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             fake::SetProgram(L"start_protected_game.exe", {.startsGameAfterMs = 100});
             // Without a launch mapping the game gets no close request here, and it is protected
             // from termination. The window stays hidden until the game ends by itself, about 3100
             // ms after PLAY, of which some 500 ms pass before the close.
             fake::SetProgram(L"Arvenhal.exe", {.exitAfterMs = 3000, .protectedProcess = true});
             PlaySingle();
             t.Ticks(500);
         },
         {kClosedDuringStart},
         0,
         0,
         2592},
        {"game not there yet when the player closes",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             // The game appears 1500 ms after its bootstrapper, about 1 s after the close, so the
             // hidden window has to wait for it before it can ask it to close.
             fake::SetProgram(L"start_protected_game.exe", {.startsGameAfterMs = 1500});
             fake::SetProgram(L"Arvenhal.exe", {.createsLaunchMapping = true, .protectedProcess = true});
             PlaySingle();
             t.Ticks(500);
         },
         {kClosedDuringStart, "jeu lanc\xC3\xA9 par Easy Anti-Cheat trouv\xC3\xA9",
          "jeu pr\xC3\xA9venu : lancement annul\xC3\xA9"},
         0,
         0,
         1008},
        {"bootstrapper that never starts the game",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             // No game ever appears, so the search runs until the 10 s limit and the window goes
             // without having found one.
             fake::SetProgram(L"start_protected_game.exe", {});
             PlaySingle();
         },
         {kClosedDuringStart, "jeu introuvable : annulation impossible"},
         0,
         0,
         10000},
        {"game that ignores the close request",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             fake::SetProgram(L"start_protected_game.exe", {.startsGameAfterMs = 100});
             // The game is found and asked but stays, so one process is still running when the
             // limit ends the wait.
             fake::SetProgram(
                 L"Arvenhal.exe",
                 {.createsLaunchMapping = true, .protectedProcess = true, .obeysCloseRequest = false});
             PlaySingle();
             t.Ticks(500);
         },
         {kClosedDuringStart, "jeu pr\xC3\xA9venu : lancement annul\xC3\xA9",
          "jeu toujours ouvert malgr\xC3\xA9 la demande de fermeture (pid "},
         0,
         1,
         10000},
        {"two prepared windows behind the anti-cheat, no launch",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             WindowedGame();
             g_launcher.launchWindowCount = 2;
             fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 200, .startsGameAfterMs = 100});
             fake::SetProgram(
                 L"Arvenhal.exe",
                 {.windowWaitsForShowEvent = true, .createsLaunchMapping = true, .protectedProcess = true});
             // Slot 1 is the second of the two windows; once it holds its game, both must be asked
             // to close, which gives two equal log lines.
             t.TicksUntil([] { return g_slots[1].gameProcess; }, 20000);
         },
         {"jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture",
          "jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture"},
         0,
         0,
         0},
        {"prepared game discarded while its bootstrapper was starting it",
         [](LaunchTest& t) {
             t.InstallAntiCheat(true);
             WindowedGame();
             fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 3000, .startsGameAfterMs = 3000});
             fake::SetProgram(
                 L"Arvenhal.exe",
                 {.windowWaitsForShowEvent = true, .createsLaunchMapping = true, .protectedProcess = true});
             // Stops while only the bootstrapper exists. The discard then has no game to ask yet,
             // and the close that follows has to wait until the game turns up 3000 ms after the
             // bootstrapper's start.
             t.TicksUntil([] { return g_slots[0].bootstrapperProcess; }, 10000);
             DiscardAllPreparedInstances(); // as Apply in the settings panel does
         },
         {"jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture"},
         0,
         0,
         3024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one test, so the fixture is set up afresh for each; otherwise processes
        // and log lines of one case would count in the next.
        SetUp();
        c.arrange(*this);
        const uint32_t closed = plat::TickCount();
        OnWindowClose();
        // The clock is the fake platform's, so time that passes during a call shows that the call
        // itself waited.
        uint32_t longestCallMs = plat::TickCount() - closed;
        // The 20 s bound is twice the longest expected wait: a window that never goes fails the
        // checks below instead of hanging the test.
        while (!fake::MainWindow()->destroyed && plat::TickCount() - closed < 20000) {
            fake::AdvanceTime(16);
            const uint32_t before = plat::TickCount();
            OnTick();
            longestCallMs = std::max(longestCallMs, plat::TickCount() - before);
        }
        EXPECT_TRUE(fake::MainWindow()->destroyed);
        EXPECT_EQ(plat::TickCount() - closed, c.windowGoesAfterMs);
        EXPECT_EQ(longestCallMs, 0u) << "nothing waits on the window's thread";
        EXPECT_TRUE(g_shutdownRequested);
        if (c.windowGoesAfterMs > 0) {
            EXPECT_TRUE(fake::MainWindow()->hidden) << "hidden while it finishes";
        }
        size_t terminated = 0, running = 0;
        for (const fake::FakeProcess& p : fake::StartedProcesses()) {
            // Bootstrappers are started processes too, but only games count in the expected
            // numbers.
            if (!p.imagePath.ends_with(L"Arvenhal.exe")) continue;
            terminated += p.terminated ? 1 : 0;
            running += p.running ? 1 : 0;
        }
        EXPECT_EQ(terminated, c.terminated);
        EXPECT_EQ(running, c.leftRunning);
        const std::vector<std::string> log = Log();
        // Without enough lines the unsigned subtraction below would wrap round, so the test stops
        // here.
        ASSERT_GE(log.size(), c.logTail.size());
        for (size_t i = 0; i < c.logTail.size(); ++i)
            EXPECT_TRUE(log[log.size() - c.logTail.size() + i].starts_with(c.logTail[i]))
                << log[log.size() - c.logTail.size() + i] << " / " << c.logTail[i];
        EXPECT_EQ(fake::OpenProcessHandles(), 0);
    }
}

TEST_F(LaunchTest, DestroyingTheWindowEndsThePreparedGame) {
    g_settingsPanelOpen = false;
    g_workerRunning = false;
    fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\r\n");
    TicksUntil([] { return g_slots[0].gameProcess; }, 10000);
    ASSERT_TRUE(g_slots[0].gameProcess);
    // Kept before the call, because discarding the prepared game empties the slot.
    const uint32_t pid = g_slots[0].gameProcessId;
    // Called directly, as happens when a restart destroys the window, so the destroy handler alone
    // has to end the game.
    OnWindowDestroy();
    EXPECT_TRUE(fake::FindProcess(pid)->terminated);
}

} // namespace
