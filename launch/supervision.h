// What the window's 16 ms tick and its closing ask of the game launch: the
// supervision of a launch under way, a PLAY that waits for its turn, the
// upkeep of the prepared instances, and stopping a launch that the player
// closes the window on.
#pragma once

// One timer tick: supervises a multi-window launch, then a single launch,
// runs a PLAY deferred to this tick or waiting for an earlier bootstrapper,
// and, unless several windows are starting, maintains the prepared instances.
void SuperviseLaunches();

// The window is closing: a game still starting is stopped (a multi-window
// launch stops each game not yet shown). After a successful start
// (closingAfterLaunch) nothing is stopped and the games keep running.
void StopLaunchesOnClose();
