// How often the window's timer ticks. The tick drives the launch's
// supervision (a launch under way, a PLAY that waits, the prepared games'
// upkeep, the games being stopped), keeps the window topmost while a launch
// is busy and draws the frame. Only a launch, a PLAY about to start and the
// stops of a closing window need it every 16 ms whatever the window shows;
// otherwise what the player sees sets the rate: 60 frames a second in the
// foreground, 10 while another program's window is the foreground one, and a
// tick four times a second with nothing drawn while the window is minimised.
// The prepared games' upkeep runs on every tick, whatever its rate: it waits
// 5 s between two preparations and its stops 10 s for a game to close.
#pragma once

#include <cstdint>

constexpr uint32_t kFrameTickMs = 16;       // 60 frames a second, a launch's supervision
constexpr uint32_t kBackgroundTickMs = 100; // 10 frames a second: the embers' steps of six 60ths
constexpr uint32_t kMinimisedTickMs = 250;  // the upkeep alone

// What the rate depends on.
struct TickState {
    bool minimised = false;       // the window is minimised
    bool foreground = true;       // the launcher's window is the foreground one
    bool launchBusy = false;      // PLAY waits, or a launch is in progress (LaunchBusy)
    bool launchStartsNow = false; // the next tick starts a launch (launchNormallyNow)
    bool closing = false;         // the window is hidden, stopping the games the player has not seen
};

// Pure: the timer's interval for that state.
uint32_t TickIntervalFor(const TickState& state);

// What the window procedure reported last, UI thread.
struct WindowActivity {
    bool minimised = false;
    bool foreground = true;
};
extern WindowActivity g_windowActivity;

// The state now, from the launch state and g_windowActivity.
TickState CurrentTickState();
// Sets the launcher window's timer to the interval of the state now, when
// it differs from the interval set last, and traces it.
void ApplyTickRate();
// A new window: the next ApplyTickRate sets its timer whatever it was.
void ResetTickRate();
