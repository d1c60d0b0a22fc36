// The state of starting the game, as the window reads and drives it: the
// single launch, the deferred PLAY, the multi-window launch and its records.
// Starting and supervising the game arrives with the game launch; until then
// nothing is ever in progress and the operations below do nothing.
#pragma once

#include <vector>

struct LaunchWindow {
    bool processKnown = false; // its game process has been found
    double progress = 0;       // smoothed loading progress, 0 to 1
    int stage = 0;             // 0 starting, 1 graphics, 2 data, 3 opening
    bool finished = false;     // failed or given up
};

struct LaunchState {
    bool singleLaunchInProgress = false;
    bool playWaiting = false; // a deferred PLAY
    bool closingAfterLaunch = false;
    bool launchNormallyNow = false;
    double progress = 0; // the single launch's smoothed progress
    int stage = 0;
    bool multiLaunchInProgress = false;
    std::vector<LaunchWindow> windows; // the multi-window launch's records
};

extern LaunchState g_launch; // UI thread

// PLAY waits, or a single or multi-window launch is in progress: the window
// stays topmost, PLAY shows as busy and the window-count menu is refused.
bool LaunchBusy(const LaunchState& launch);

bool AntiCheatPresent(); // the bootstrapper is in the game folder
bool PreparedBootstrapperRunning();
void StartSingleLaunch();
void StartMultiLaunch();
void SuperviseSingleLaunch();
void SuperviseMultiLaunch();
void MaintainPreparedInstances();
void DiscardPreparedInstances();
void TerminatePrimaryPreparedInstance();
// Closing the launcher while a game is starting stops that game.
void StopLaunchesOnClose();
// windows.cfg in the user data folder: the count and CR LF.
void SaveWindowCount(int count);
