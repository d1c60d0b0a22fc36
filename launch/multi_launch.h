// PLAY with two to four game windows: every window started together,
// prepared instances reused, windows 2 to 4 cascaded below and to the right
// of the first, the launcher closing once the launch is over and a window
// has shown.
#pragma once

#include "platform/window.h"

// PLAY with a window count of 2 or more.
void PlayMulti();
// Every tick while a multi-window launch is in progress, first (see
// supervision.h).
void SuperviseMultiLaunch();
// The player closes the launcher during a multi-window launch: the games
// not shown yet are stopped (game_ownership.h), those shown keep running,
// and the launch ends. True when a launch was cancelled: once the stops are
// over, LogMultiLaunchCancelled says how they went.
bool CancelMultiLaunchOnClose();
void LogMultiLaunchCancelled();

// Places window number k (1 to 4) of the launch: window 1's rectangle is the
// cascade's origin; window k goes 40 x (k - 1) screen pixels right of and
// below it, pushed back inside its own monitor's work area, without being
// resized. A fullscreen window is never moved. False only while there is no
// origin yet (tried again on a later tick); true when placed or when there
// is nothing to place.
bool CascadePlacement(plat::WindowHandle window, int k);
