// What the window's 16 ms tick, PLAY and closing ask of the game launch:
// the supervision of a launch under way, a PLAY that waits for its turn,
// the upkeep of the prepared instances and of the games being stopped, and
// stopping everything unseen when the player closes the window.
#pragma once

#include <cstdint>

// The longest the launcher stays, hidden, after the player closed it, to
// find and stop games that cannot be terminated.
constexpr uint32_t kCloseStopLimitMs = 10000;

// PLAY: one game window or several, by the window count. Ignored while a
// multi-window launch runs or the launcher is closing.
void Play();

// One timer tick: watches the games being stopped, supervises a
// multi-window launch, then a single launch, runs a PLAY deferred to this
// tick or waiting for its turn, and, unless several windows are starting,
// maintains the prepared instances. Does nothing while closing.
void SuperviseLaunches();

// The window is closing. Every game the launcher holds that the player has
// not seen is stopped: the game being started (not after a successful start,
// closingAfterLaunch, when the games keep running), the multi-window
// launch's windows not shown yet, and every prepared instance. True when
// nothing is left and the window may go now; false when games behind the
// anti-cheat are still being found or asked to close: the window is hidden
// and ContinueStoppingOnClose runs on every tick instead of the supervision.
bool StopLaunchesOnClose();
// True once everything has stopped, or kCloseStopLimitMs after the close
// (what is left is logged and given up): the window may go.
bool ContinueStoppingOnClose();
