// The tick's rate; see tick_rate.h.
#include "app/tick_rate.h"

#include "core/launcher_state.h"
#include "core/trace.h"
#include "launch/launch_state.h"
#include "platform/window.h"

#include <string>

WindowActivity g_windowActivity;

namespace {

uint32_t g_tickMs = 0; // what the window's timer was last set to (0: not known), UI thread

} // namespace

uint32_t TickIntervalFor(const TickState& state) {
    // Tested before the minimised state, so that a launch or a closing window keeps the 16 ms tick
    // even when nothing is visible.
    if (state.closing || state.launchBusy || state.launchStartsNow) return kFrameTickMs;
    if (state.minimised) return kMinimisedTickMs;
    return state.foreground ? kFrameTickMs : kBackgroundTickMs;
}

TickState CurrentTickState() {
    TickState state;
    state.minimised = g_windowActivity.minimised;
    state.foreground = g_windowActivity.foreground;
    state.launchBusy = LaunchBusy(g_launch);
    state.launchStartsNow = g_launch.launchNormallyNow;
    state.closing = g_launch.stoppingOnClose;
    return state;
}

void ApplyTickRate() {
    // Returns before g_tickMs is touched: recording an interval that no timer received would make
    // the next call skip setting it.
    if (!g_launcher.mainWindow) return;
    const uint32_t ms = TickIntervalFor(CurrentTickState());
    if (ms == g_tickMs) return;
    g_tickMs = ms;
    plat::SetTickInterval(g_launcher.mainWindow, ms);
    if (Tracing()) Trace(L"tick every " + std::to_wstring(ms) + L" ms");
}

void ResetTickRate() {
    // No interval is 0, so the comparison in ApplyTickRate can't match and the new window's timer
    // gets set.
    g_tickMs = 0;
}
