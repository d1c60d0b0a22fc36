// Shared set-up of the launch tests: a fake system with a game folder, a
// user data folder, the launcher's window, an up-to-date status and empty
// launch state, and helpers to move fake time tick by tick.
#pragma once

#include "core/launcher_state.h"
#include "core/test_support.h"
#include "launch/game_ownership.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "launch/supervision.h"
#include "platform/fake/fake_crypto.h"
#include "platform/fake/fake_platform.h"
#include "update/list_fetch.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
inline const std::wstring kGameExe = kGame + L"Arvenhal.exe";
inline const std::wstring kBootstrapper = kGame + L"start_protected_game.exe";

// The launch's state at its start values: no launch, no prepared instance.
inline void ResetLaunchForTest() {
    g_launch = LaunchState{};
    for (PrelaunchSlot& slot : g_slots)
        slot = PrelaunchSlot{};
    g_failedPreparations = 0;
    g_lastPreparationAttempt = 0;
    ForgetGamesToStop();
}

// The file list a launcher kept after accepting it, naming one file of
// `content` at `path`; `badSignature` spoils its signature.
inline void KeepListNaming(const std::string& content, const std::string& path, bool badSignature = false) {
    const std::string list = "version 1\nserial 1\nfile " + fake::Sha256Hex(content) + " " +
                             std::to_string(content.size()) + " " + path + "\n";
    std::string signature = fake::SignP256(ARVENHAL_SOURCE_DIR "/tests/keys/test-signing-private.pem", list);
    if (badSignature) signature[10] ^= 1;
    FetchedFileList kept;
    kept.list = list;
    kept.signature = signature;
    KeepFileList(kGame, kept);
}

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLauncherForTest(kGame);
        fake::PutFile(kGameExe, "MZ");
        fake::SetTick(1000);
        static const plat::WindowEvents events{};
        g_launcher.mainWindow =
            plat::CreateMainWindow({L"ArvenhalLauncher", L"Arvenhal", 0, 0, 960, 560, 14, &events});
        ResetLaunchForTest();
        g_status = UpdateStatus{};
        g_status.phase = UpdatePhase::UpToDate;
        g_shutdownRequested = false;
    }

  public: // also for tables of cases that arrange a launch
    // The anti-cheat in the game folder, its service installed or not, and
    // the accepted file list that names its setup program.
    void InstallAntiCheat(bool serviceInstalled, const std::string& settings = R"({"productid": "abc123"})",
                          const std::string& setup = "MZ setup") {
        fake::PutFile(kBootstrapper, "MZ");
        fake::PutFile(kGame + L"EasyAntiCheat\\Settings.json", settings);
        fake::PutFile(kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe", setup);
        KeepListNaming(setup, "EasyAntiCheat/EasyAntiCheat_EOS_Setup.exe");
        if (serviceInstalled) fake::AddService(L"EasyAntiCheat_EOS");
    }

    // `ms` of fake time in 16 ms timer ticks, the launch's part of the
    // window's tick on each.
    void Ticks(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 16) {
            fake::AdvanceTime(16);
            SuperviseLaunches();
        }
    }
    // Ticks until `done` holds, at most `limitMs`; the time it took.
    template <class Done> uint32_t TicksUntil(Done done, uint32_t limitMs) {
        uint32_t spent = 0;
        while (!done() && spent < limitMs) {
            fake::AdvanceTime(16);
            SuperviseLaunches();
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

    std::vector<std::string> Log() { return LogMessages(); }
};
