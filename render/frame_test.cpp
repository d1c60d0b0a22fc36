/*
 * Checks the ember animation and the frame as a whole against a recording canvas. The ember tests
 * drive DrawEmbers with chosen times and read the particles back through Embers, calling
 * ResetEmbers first because the particles outlive a test. The frame test resets the shared
 * launcher, launch and window state, draws whole frames, and then inspects the recorded layer
 * builds, hit regions and texts.
 */
#include "render/frame.h"

#include "app/window_input.h"
#include "core/launcher_state.h"
#include "launch/launch_state.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/hit_regions.h"
#include "render/ui_state.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the particles, since Embers points at the live array that the next DrawEmbers changes.
std::vector<Ember> Snapshot() {
    return std::vector<Ember>(Embers(), Embers() + kEmberCount);
}

} // namespace

TEST(Frame, EmbersStartStillAndAdvanceAtMostFourTicks) {
    recording::Reset();
    ResetEmbers();
    DrawEmbers(10.0f);
    std::vector<Ember> first = Snapshot();
    DrawEmbers(10.0f); // dt = 0
    for (int i = 0; i < kEmberCount; ++i) {
        EXPECT_FLOAT_EQ(Embers()[i].y, first[i].y);
        EXPECT_FLOAT_EQ(Embers()[i].age, 0);
    }
    DrawEmbers(20.0f); // a 10 s stall counts as 4 ticks
    for (int i = 0; i < kEmberCount; ++i) {
        // A respawn resets age and position, so such an ember cannot be compared with its
        // snapshot.
        if (Embers()[i].age == 0) continue; // respawned
        EXPECT_FLOAT_EQ(Embers()[i].age, 4);
        EXPECT_NEAR(Embers()[i].y, first[i].y + first[i].vy * 4, 1e-3);
    }
    for (int i = 0; i < kEmberCount; ++i) {
        EXPECT_GE(Embers()[i].size, 0.6f);
        EXPECT_LT(Embers()[i].size, 2.6f);
        EXPECT_LE(Embers()[i].vy, -0.35f);
        EXPECT_GE(Embers()[i].life, 400);
    }
}

// Each step is 4/60 s, which is the cap of 4 ticks, so 200 frames come to about 800 ticks.
TEST(Frame, EmbersRespawnBelowTheWindow) {
    ResetEmbers();
    DrawEmbers(0);
    // About 200 frames of 4 ticks: every ember outlives or outflies its first life.
    for (int frame = 1; frame <= 200; ++frame)
        DrawEmbers(static_cast<float>(frame) * 4 / 60);
    int respawned = 0;
    for (int i = 0; i < kEmberCount; ++i)
        respawned += Embers()[i].age < 800;
    EXPECT_GT(respawned, 0);
    for (int i = 0; i < kEmberCount; ++i)
        EXPECT_GE(Embers()[i].y, -20 - 4 * 1.25f);
}

TEST(Frame, StaticLayerIsRebuiltOnlyWhenTheSizeChanges) {
    fake::Reset();
    recording::Reset();
    g_launcher = LauncherState{};
    g_launcher.language = 0;
    g_launch = LaunchState{};
    g_ui = UiState{};
    DrawFrame({}, 960, 560, {});
    DrawFrame({}, 960, 560, {});
    EXPECT_EQ(recording::StaticLayerBuilds(), 1);
    g_launcher.uiScale = 1.5f;
    DrawFrame({}, 1440, 840, {});
    EXPECT_EQ(recording::StaticLayerBuilds(), 2);
    // A full frame records the controls drawn every frame.
    EXPECT_EQ(HitRegionOf(ControlId::Gear).x, 846);
    EXPECT_EQ(HitRegionOf(ControlId::Play).y, 403);
    EXPECT_NE(recording::FindText(L"Checking for updates…"), nullptr);
}
