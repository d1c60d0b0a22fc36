// Shared set-up of the launch tests: a fake system with a game folder, a
// user data folder, the launcher's window, an up-to-date status and empty
// launch state, and helpers to move fake time tick by tick.
#pragma once

#include "app/window_input.h"
#include "core/launcher_state.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "platform/fake/fake_platform.h"
#include "render/ui_state.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
inline const std::wstring kGameExe = kGame + L"Arvenhal.exe";
inline const std::wstring kBootstrapper = kGame + L"start_protected_game.exe";
inline const std::wstring kLaunchLog = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
        fake::PutFile(kGameExe, "MZ");
        fake::SetTick(1000);
        g_launcher = LauncherState{};
        g_launcher.gameFolder = kGame;
        g_launcher.language = 0;
        static const plat::WindowEvents events{};
        g_launcher.mainWindow =
            plat::CreateMainWindow({L"ArvenhalLauncher", L"Arvenhal", 0, 0, 960, 560, 14, &events});
        g_launch = LaunchState{};
        for (PrelaunchSlot& slot : g_slots)
            slot = PrelaunchSlot{};
        g_failedPreparations = 0;
        g_ui = UiState{};
        g_status = UpdateStatus{};
        g_status.phase = UpdatePhase::UpToDate;
        g_shutdownRequested = false;
    }

    // The anti-cheat in the game folder, its service installed or not.
    void InstallAntiCheat(bool serviceInstalled, const std::string& settings = R"({"productid": "abc123"})") {
        fake::PutFile(kBootstrapper, "MZ");
        fake::PutFile(kGame + L"EasyAntiCheat\\Settings.json", settings);
        fake::PutFile(kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe", "MZ");
        if (serviceInstalled) fake::AddService(L"EasyAntiCheat_EOS");
    }

    // `ms` of fake time in 16 ms timer ticks, the window's tick on each.
    void Ticks(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 16) {
            fake::AdvanceTime(16);
            OnTick();
        }
    }
    // Ticks until `done` holds, at most `limitMs`; the time it took.
    template <class Done> uint32_t TicksUntil(Done done, uint32_t limitMs) {
        uint32_t spent = 0;
        while (!done() && spent < limitMs) {
            fake::AdvanceTime(16);
            OnTick();
            spent += 16;
        }
        return spent;
    }

    bool ClosePosted() {
        const std::optional<fake::WindowRecord> window = fake::MainWindow();
        for (uint32_t m : window->posted)
            if (m == plat::kMsgClose) return true;
        return false;
    }

    // The launcher log's messages, without the time and process prefix.
    std::vector<std::string> Log() {
        std::string log;
        fake::GetFile(kLaunchLog, &log);
        std::vector<std::string> lines;
        for (size_t start = 0; start < log.size();) {
            size_t end = log.find("\r\n", start);
            lines.push_back(log.substr(start + 27, end - start - 27)); // after "YYYY-MM-DD hh:mm:ss [5120] "
            start = end + 2;
        }
        return lines;
    }
};
