// PLAY with one game window, and the supervision of that launch until the
// game's window shows: then the launcher closes itself and the game keeps
// running.
//
// The game starts in one of three ways: a prepared instance is shown (it
// runs hidden already), the anti-cheat bootstrapper starts it, or the
// launcher starts it directly. Every tick while the launch is in progress,
// the supervision finds the game behind the bootstrapper, reads the game's
// progress and stage from its launch mapping, and looks for its window. All
// times are unsigned 32-bit tick differences, which survive the counter's
// wrap:
//   3,001 ms  a bootstrapper that ended with an error code and no game
//  15,000 ms  the longest PLAY waits for a bootstrapper of an earlier launch
//  20,000 ms  a shown prepared game whose progress does not move is replaced
//  90,001 ms  a game with no window yet is stopped and the start reported
//             as failed (the start-failure box), as is a bootstrapper with
//             no game by then
#pragma once

#include <cstdint>

constexpr uint32_t kBootstrapperErrorGraceMs = 3001;
constexpr uint32_t kForeignBootstrapperWaitMs = 15000;
constexpr uint32_t kPreparedBootstrapperWaitMs = 59999;
constexpr uint32_t kStallMs = 20000;
constexpr uint32_t kStallLimitMs = 90000;
constexpr uint32_t kLaunchLimitMs = 90001;

// PLAY with a window count of 1, and the tick's retries of a deferred PLAY.
// Acts only in the update phases UpToDate and Unreachable.
void PlaySingle();

// Every tick while a single launch is in progress (after a multi-window
// launch's supervision; see supervision.h).
void SuperviseSingleLaunch();

// The player closes the launcher while the game starts: the window hides,
// the game being started is stopped (game_ownership.h: terminated, or
// found behind the anti-cheat and asked to close through its mapping), and
// the launch ends. Does nothing when no single launch is in progress or the
// launcher closes itself after a successful launch.
void CancelSingleLaunchOnClose();
