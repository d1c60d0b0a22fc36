// The launch's part of PLAY, of the tick and of closing; see supervision.h.
#include "launch/supervision.h"

#include "core/launcher_state.h"
#include "launch/game_ownership.h"
#include "launch/launch_state.h"
#include "launch/multi_launch.h"
#include "launch/prepared_instances.h"
#include "launch/single_launch.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

bool g_multiLaunchCancelled = false; // UI thread, while closing

void FinishStopping() {
    GiveUpGamesToStop();
    if (g_multiLaunchCancelled) LogMultiLaunchCancelled();
    g_multiLaunchCancelled = false;
}

} // namespace

void Play() {
    if (g_launch.multiLaunchInProgress || g_launch.stoppingOnClose) return;
    g_launch.claimedProcessIds.clear();
    if (g_launcher.launchWindowCount < 2) {
        PlaySingle();
    } else {
        PlayMulti();
    }
}

void SuperviseLaunches() {
    if (g_launch.stoppingOnClose) return;
    WatchGamesToStop();
    if (g_launch.multiLaunchInProgress) SuperviseMultiLaunch();
    if (g_launch.singleLaunchInProgress) SuperviseSingleLaunch();
    if (g_launch.launchNormallyNow) {
        g_launch.launchNormallyNow = false;
        PlaySingle();
    }
    // The deferred PLAY, retried every tick until it starts or gives up. Not
    // while slot 0 is behind its bootstrapper: Maintain settles it first.
    if (g_launch.playWaiting && !SlotZeroBehindBootstrapper() && !g_launch.singleLaunchInProgress) Play();
    if (!g_launch.multiLaunchInProgress) MaintainPreparedInstances();
}

bool StopLaunchesOnClose() {
    CancelSingleLaunchOnClose();
    g_multiLaunchCancelled = CancelMultiLaunchOnClose();
    g_launch.playWaiting = false;
    DiscardAllPreparedInstances();
    if (WatchGamesToStop()) {
        FinishStopping();
        return true;
    }
    plat::HideWindow(g_launcher.mainWindow);
    g_launch.stoppingOnClose = true;
    g_launch.closeStartTick = plat::TickCount();
    return false;
}

bool ContinueStoppingOnClose() {
    if (!WatchGamesToStop() && plat::TickCount() - g_launch.closeStartTick < kCloseStopLimitMs) return false;
    FinishStopping();
    return true;
}
