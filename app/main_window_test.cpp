#include "app/main_window.h"

#include "launch/launch_test_support.h"
#include "launch/single_launch.h"
#include "settings/settings_panel.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

namespace {

// The window's own part of closing: the launch stops what it must
// (launch/ tests say what), then the window goes and the workers are told.
TEST_F(LaunchTest, ClosingTheWindowDuringAStartStopsTheGameAndEndsTheLauncher) {
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 30000});
    PlaySingle();
    Ticks(2000);
    const uint32_t pid = g_launch.gameProcessId;
    OnWindowClose();
    EXPECT_TRUE(fake::FindProcess(pid)->terminated);
    EXPECT_TRUE(fake::MainWindow()->destroyed);
    EXPECT_TRUE(g_shutdownRequested);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "lanceur ferm\xC3\xA9 pendant le lancement : jeu arr\xC3\xAAt\xC3\xA9"}));
}

TEST_F(LaunchTest, DestroyingTheWindowEndsThePreparedGame) {
    g_settingsPanelOpen = false;
    g_workerRunning = false;
    fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\r\n");
    TicksUntil([] { return g_slots[0].gameProcess; }, 10000);
    ASSERT_TRUE(g_slots[0].gameProcess);
    const uint32_t pid = g_slots[0].gameProcessId;
    OnWindowDestroy();
    EXPECT_TRUE(fake::FindProcess(pid)->terminated);
}

} // namespace
