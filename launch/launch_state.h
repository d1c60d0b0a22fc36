// The state of starting the game: the single launch with its flags,
// progress and stage, the deferred PLAY, and the multi-window launch's
// records. The UI thread owns it; the painter reads the flags, progress and
// stage.
#pragma once

#include "platform/processes.h"
#include "platform/window.h"

#include <cstdint>
#include <vector>

// One window of a multi-window launch (record j serves window j + 1).
struct LaunchWindow {
    plat::ProcessHandle bootstrapperProcess; // the anti-cheat bootstrapper started for this window
    uint32_t bootstrapperPid = 0;
    plat::ProcessHandle gameProcess;   // the window's game client
    plat::EventHandle showEvent;       // taken over from a prepared instance
    uint32_t gameProcessId = 0;        // 0 until known
    uint32_t startTick = 0;            // when its process was started or taken over
    plat::MappingView launchView;      // the game's launch mapping, opened lazily
    float progress = 0;                // smoothed, 0 to 1; 1 once shown
    int stage = 0;                     // 0 to 3; 3 once shown
    bool fromPreparedInstance = false; // a prepared game, shown through its event
    bool started = false;              // a process was started or taken over for it
    bool shown = false;                // the game's window appeared
    bool placed = false;               // the cascade placement is done or not needed
    bool finished = false;             // it failed or was given up

    bool processKnown() const { return gameProcessId != 0; }
};

struct LaunchState {
    // --- the single launch -------------------------------------------------
    bool singleLaunchInProgress = false;
    // The game being launched. From a direct start: the creation handle;
    // from a prepared instance: that instance's handle; found behind the
    // bootstrapper: a handle with wait and limited-query rights only.
    plat::ProcessHandle gameProcess;
    uint32_t gameProcessId = 0;              // 0 until the game process is found
    plat::ProcessHandle bootstrapperProcess; // the anti-cheat bootstrapper this launch started
    uint32_t bootstrapperPid = 0;
    plat::MappingView launchView;      // the game's launch mapping, opened lazily
    float progress = 0;                // smoothed, 0 to 1
    int stage = 0;                     // 0 to 3
    bool fromPreparedInstance = false; // the game was a prepared instance: the stall rule applies
    plat::EventHandle shownGameEvent;  // the shown prepared game's event, held until its window shows
    uint32_t launchStartTick = 0;
    bool playWaiting = false;        // PLAY was deferred; the tick retries it
    uint32_t waitStartTick = 0;      // when PLAY started waiting for a foreign bootstrapper
    bool launchNormallyNow = false;  // the next tick starts a normal launch
    bool closingAfterLaunch = false; // the launcher closes itself because a launch succeeded
    bool progressSeen = false;       // stall detection: a value is recorded in lastProgress
    float lastProgress = 0;          // as the game wrote it, whatever its sign
    uint32_t lastProgressChange = 0;
    // --- the multi-window launch -------------------------------------------
    bool multiLaunchInProgress = false;
    std::vector<LaunchWindow> windows;       // its records, one per window
    std::vector<uint32_t> claimedProcessIds; // games that already belong to a window of the launch
    plat::Rect cascadeOrigin;                // window 1's rectangle, screen pixels
    bool cascadeOriginKnown = false;
    // --- the anti-cheat's service setup, while it runs ------------------------
    plat::ProcessHandle serviceSetup;
    uint32_t serviceSetupStartTick = 0;
    // --- closing ---------------------------------------------------------------
    bool stoppingOnClose = false; // the window is hidden; the tick stops what is left, then it goes
    uint32_t closeStartTick = 0;
};

extern LaunchState g_launch; // UI thread

// PLAY waits, or a single or multi-window launch is in progress: the window
// stays topmost, PLAY shows as busy and the window-count menu is refused.
bool LaunchBusy(const LaunchState& launch);

// windows.cfg in the user data folder: the count and CR LF.
void SaveWindowCount(int count);
