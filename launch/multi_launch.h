// PLAY with two to four game windows: every window started together,
// prepared instances reused, windows 2 to 4 cascaded below and to the right
// of the first, the launcher closing once the launch is over and a window
// has shown.
#pragma once

// PLAY with a window count of 2 or more.
void PlayMulti();
// Step 1 of every tick while a multi-window launch is in progress.
void SuperviseMultiLaunch();
// The player closes the launcher during a multi-window launch: the windows
// not shown yet are stopped; those shown keep running.
void CancelMultiLaunchOnClose();
