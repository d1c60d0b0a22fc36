// Every game the launcher starts has one owner until it is shown, told to
// close or ended: a prepared slot, the single launch, a record of the
// multi-window launch, or, once none of those wants it any more, the list of
// games being stopped here. A bootstrapper's game belongs to whoever holds
// that bootstrapper, so a game is never taken by the wrong owner: a search
// skips the games held already and, where the process list names a game's
// parent, the games another held bootstrapper started.
//
// Stopping never waits long on the UI thread. A game whose handle may
// terminate it is terminated; a game behind the anti-cheat cannot be, so it
// is asked to close through its launch mapping and watched here, tick after
// tick, until it ends. A discarded bootstrapper is watched until its game
// appears, which is then asked to close.
#pragma once

#include "launch/anti_cheat.h"
#include "platform/processes.h"

#include <cstdint>
#include <optional>

// Why a game is stopped; it chooses the log lines.
enum class StopReason {
    Discarded,        // a prepared game nobody needs any more
    LaunchCancelled,  // the player closed the launcher while the game started
    WindowsCancelled, // the same during a multi-window launch
};

// Games and bootstrappers held by any owner, for a search to skip.
HeldProcesses HeldGameProcesses();

// The game that bootstrapper `bootstrapperPid`, started at `startTick`,
// started, and that nobody holds yet.
std::optional<FoundGame> FindGameOfBootstrapper(uint32_t startTick, uint32_t bootstrapperPid);

// Stops a game the caller owned (its handle is taken over): terminated and
// released when the handle allows it, else asked to close and watched until
// it ends.
void StopGame(plat::ProcessHandle game, uint32_t pid, StopReason reason);
// A bootstrapper whose game nobody waits for any more (its handle is taken
// over): the game it starts is looked for and stopped.
void StopGameOfBootstrapper(plat::ProcessHandle bootstrapper, uint32_t bootstrapperPid, uint32_t startTick,
                            StopReason reason);

// Every tick: games found, asked again while their mapping is missing,
// released once ended. A game still there 10 s after it was asked, and a
// bootstrapper that ended without a game or is 60 s old, are given up with
// a log line. True when nothing is left to stop.
bool WatchGamesToStop();
// The launcher is going: whatever is left is given up, each with its log
// line.
void GiveUpGamesToStop();
// How many stops for `reason` were given up: games still running, or never
// found.
int GamesNotStopped(StopReason reason);
// The list is empty and nothing counted (a test's reset).
void ForgetGamesToStop();
