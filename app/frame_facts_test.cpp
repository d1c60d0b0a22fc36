// The facts each frame is given: the anti-cheat's presence is looked at on
// the disk at most once a second, in fake time, and at once after an update
// run ended.
#include "app/frame_facts.h"

#include "app/main_window.h"
#include "core/launcher_state.h"
#include "core/test_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/window.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kGame = L"C:\\Games\\Arvenhal\\";

class FrameFactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLauncherForTest(kGame);
        fake::PutFolder(kGame);
        fake::SetTick(5000);
        g_status = UpdateStatus{};
        AntiCheatMayHaveChanged();
    }
    void InstallAntiCheat() {
        fake::PutFolder(kGame + L"EasyAntiCheat");
        fake::PutFile(kGame + L"start_protected_game.exe", "MZ");
        fake::PutFile(kGame + L"EasyAntiCheat\\Settings.json", R"({"productid": "abc123"})");
    }
    int Looks() { return fake::CallCount(fake::FakeOp::GetInfo); }
    // `ms` of frames at 60 a second; whether the last showed the anti-cheat.
    bool Frames(uint32_t ms) {
        bool shown = false;
        for (uint32_t t = 0; t < ms; t += 16) {
            fake::AdvanceTime(16);
            shown = FrameInputsNow(true).antiCheatPresent;
        }
        return shown;
    }
};

TEST_F(FrameFactsTest, TheDiskIsAskedAtMostOnceASecond) {
    EXPECT_FALSE(FrameInputsNow(false).antiCheatPresent);
    const int first = Looks();
    EXPECT_GE(first, 1);
    EXPECT_FALSE(Frames(976)); // 61 more frames within the second
    EXPECT_EQ(Looks(), first) << "no look before a second has passed";
    InstallAntiCheat();
    EXPECT_FALSE(Frames(16)) << "992 ms after the look: what the disk said then, still";
    EXPECT_TRUE(Frames(16)) << "the second is over: looked again";
    const int second = Looks();
    EXPECT_TRUE(Frames(10000));
    // Both files are looked at by a look that finds the anti-cheat.
    EXPECT_LE(Looks() - second, 2 * 10);
    EXPECT_GE(Looks() - second, 2 * 9);
}

// The end of an update run may bring or take away the anti-cheat's files:
// the frame after its status message looks again at once.
TEST_F(FrameFactsTest, AnUpdateRunsEndIsShownAtOnce) {
    struct Case {
        UpdatePhase phase;
        bool looksAgain;
    } const cases[] = {
        {UpdatePhase::CheckingForUpdates, false}, {UpdatePhase::CheckingFiles, false},
        {UpdatePhase::Downloading, false},        {UpdatePhase::UpToDate, true},
        {UpdatePhase::Unreachable, true},         {UpdatePhase::Failed, true},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_FALSE(FrameInputsNow(true).antiCheatPresent);
        InstallAntiCheat();
        fake::AdvanceTime(100);
        g_status.phase = c.phase;
        OnWindowAppMessage(plat::kMsgStatusChanged);
        EXPECT_EQ(FrameInputsNow(true).antiCheatPresent, c.looksAgain) << static_cast<int>(c.phase);
    }
}

TEST_F(FrameFactsTest, AFrameCarriesTheTimeAndTheStatus) {
    g_launcher.startTick = 1000;
    g_status.phase = UpdatePhase::Downloading;
    g_status.done = 42;
    const FrameInputs painted = FrameInputsNow(false);
    EXPECT_FLOAT_EQ(painted.t, 4.0f);
    EXPECT_EQ(painted.status.phase, UpdatePhase::Downloading);
    EXPECT_EQ(painted.status.done, 42);
    EXPECT_FALSE(painted.changesOnly) << "a paint the system asked for presents everything";
    EXPECT_TRUE(FrameInputsNow(true).changesOnly) << "the tick's frame only what changed";
}

} // namespace
