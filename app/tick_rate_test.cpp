// The tick's rate: the rule as a table, then in fake time with the window's
// real tick (OnTick) driven at whatever interval the window's timer was set
// to, so that what the tick drives is seen to keep working at each rate.
#include "app/tick_rate.h"

#include "app/main_window.h"
#include "app/window_input.h"
#include "launch/launch_test_support.h"
#include "launch/single_launch.h"
#include "platform/system.h"
#include "settings/settings_panel.h"

#include <gtest/gtest.h>

namespace {

TEST(TickRate, OnlyALaunchOrTheStopsOfAClosingWindowKeepTheFullRateUnseen) {
    struct Case {
        const char* name;
        TickState state;
        uint32_t ms;
    } const cases[] = {
        {"foreground", {}, kFrameTickMs},
        {"another program in the foreground", {.foreground = false}, kBackgroundTickMs},
        {"minimised", {.minimised = true}, kMinimisedTickMs},
        {"minimised, last seen in the foreground", {.minimised = true, .foreground = true}, kMinimisedTickMs},
        {"minimised and behind", {.minimised = true, .foreground = false}, kMinimisedTickMs},
        {"a launch, minimised", {.minimised = true, .launchBusy = true}, kFrameTickMs},
        {"a launch, behind", {.foreground = false, .launchBusy = true}, kFrameTickMs},
        {"a launch starts next tick, minimised", {.minimised = true, .launchStartsNow = true}, kFrameTickMs},
        {"closing, minimised", {.minimised = true, .closing = true}, kFrameTickMs},
        {"closing, behind", {.foreground = false, .closing = true}, kFrameTickMs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickIntervalFor(c.state), c.ms) << c.name;
    EXPECT_EQ(kFrameTickMs, 16u);
    EXPECT_LE(kMinimisedTickMs, 1000u) << "the prepared games are looked after within a second";
}

// The launch fixture's window, its tick driven at the timer's interval.
class TickRateTest : public LaunchTest {
  protected:
    void SetUp() override {
        LaunchTest::SetUp();
        g_windowActivity = WindowActivity{};
        ResetTickRate();
        g_settingsPanelOpen = false;
        g_workerRunning = false;
    }
    void TearDown() override {
        g_windowActivity = WindowActivity{};
        ResetTickRate();
    }
    uint32_t TimerMs() { return fake::MainWindow()->tickMs; }
    // `ms` of fake time, one OnTick per tick of the window's timer; the ticks.
    int Run(uint32_t ms) {
        int ticks = 0;
        for (uint32_t spent = 0; spent < ms; ++ticks) {
            const uint32_t step = TimerMs();
            fake::AdvanceTime(step);
            spent += step;
            OnTick();
        }
        return ticks;
    }
    void Minimise() {
        plat::MinimiseWindow(g_launcher.mainWindow);
        OnWindowMinimised(true); // as the window procedure reports it
    }
    void Restore() {
        fake::RestoreMainWindow();
        OnWindowMinimised(false);
    }
};

// Minimised with nothing to supervise, the tick comes four times a second and
// draws nothing; shown again, it is back at 16 ms at once, before any tick.
TEST_F(TickRateTest, MinimisedTheTimerSlowsAndNoFrameIsDrawn) {
    EXPECT_EQ(Run(1000), 63);
    EXPECT_EQ(fake::MainWindow()->framesNow, 63) << "a frame each tick in the foreground";
    Minimise();
    EXPECT_EQ(TimerMs(), kMinimisedTickMs);
    EXPECT_EQ(Run(10000), 40);
    EXPECT_EQ(fake::MainWindow()->framesNow, 63) << "nothing drawn minimised";
    Restore();
    EXPECT_EQ(TimerMs(), kFrameTickMs);
    EXPECT_EQ(Run(1000), 63);
    EXPECT_EQ(fake::MainWindow()->framesNow, 126);
    EXPECT_EQ(fake::MainWindow()->tickChanges, 3)
        << "set for the new window, then only when the rate changes";
}

// Behind another program's window the embers move at 10 frames a second.
TEST_F(TickRateTest, BehindAnotherWindowTheFramesComeTenTimesASecond) {
    OnWindowForeground(false);
    EXPECT_EQ(TimerMs(), kBackgroundTickMs);
    EXPECT_EQ(Run(1000), 10);
    EXPECT_EQ(fake::MainWindow()->framesNow, 10);
    OnWindowForeground(true);
    EXPECT_EQ(TimerMs(), kFrameTickMs);
}

// The prepared game's upkeep goes on at the slow tick: slot 0 is prepared
// once the 5 s between attempts have passed, within a tick of it.
TEST_F(TickRateTest, MinimisedTheGameIsPreparedOnTheSlowTick) {
    fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\r\n");
    fake::SetProgram(L"Arvenhal.exe", {.windowWaitsForShowEvent = true, .createsLaunchMapping = true});
    Minimise();
    g_lastPreparationAttempt = plat::TickCount(); // an attempt just now
    int ticks = 0;
    while (!g_slots[0].gameProcess && ticks < 100) {
        Run(1);
        ++ticks;
    }
    EXPECT_TRUE(g_slots[0].gameProcess);
    EXPECT_EQ(ticks, 20) << "5 s at 250 ms a tick";
    EXPECT_EQ(TimerMs(), kMinimisedTickMs) << "a prepared game needs no fast tick";
}

// A launch under way keeps the 16 ms tick while the window is minimised, and
// ends as in the foreground: the launcher closes once the game's window shows.
TEST_F(TickRateTest, ALaunchKeepsTheFullRateMinimised) {
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 3000});
    PlaySingle();
    Minimise();
    EXPECT_EQ(TimerMs(), kFrameTickMs);
    Run(2900);
    EXPECT_FALSE(ClosePosted());
    EXPECT_TRUE(fake::MainWindow()->topmost) << "topmost while the game starts";
    const uint32_t started = plat::TickCount();
    while (!ClosePosted() && plat::TickCount() - started < 1000)
        Run(1);
    EXPECT_TRUE(ClosePosted());
    EXPECT_LE(plat::TickCount() - started, 200u);
    EXPECT_FALSE(fake::MainWindow()->topmost);
    EXPECT_EQ(TimerMs(), kMinimisedTickMs) << "back to the slow tick once the launch is over";
}

// A PLAY waiting for the bootstrapper of an earlier start keeps the 16 ms
// tick, also minimised, and starts on the tick after that bootstrapper went.
TEST_F(TickRateTest, AWaitingPlayIsRetriedAtTheFullRate) {
    InstallAntiCheat(true);
    fake::AddProcess({.pid = 900, .imagePath = kBootstrapper, .creationTime = 0});
    fake::SetProgram(L"start_protected_game.exe", {});
    PlaySingle();
    ASSERT_TRUE(g_launch.playWaiting);
    Minimise();
    EXPECT_EQ(TimerMs(), kFrameTickMs);
    Run(3000);
    EXPECT_TRUE(fake::StartedProcesses().empty());
    EXPECT_EQ(TimerMs(), kFrameTickMs);
    fake::EndProcess(900, 0);
    Run(16);
    EXPECT_EQ(fake::StartedProcesses().size(), 1u) << "started on the tick after it went";
    EXPECT_FALSE(g_launch.playWaiting);
    EXPECT_EQ(TimerMs(), kFrameTickMs) << "the launch under way";
}

// Closing hides the window; its stops of games behind the anti-cheat go on at
// 16 ms, minimised or not, so that the window goes as soon as they are done.
TEST_F(TickRateTest, ClosingStopsAtTheFullRate) {
    Minimise();
    g_launch.stoppingOnClose = true;
    g_launch.closeStartTick = plat::TickCount();
    Run(1);
    EXPECT_EQ(TimerMs(), kFrameTickMs);
    EXPECT_TRUE(fake::MainWindow()->destroyed) << "nothing was left to stop";
}

} // namespace
