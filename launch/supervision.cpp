// The launch's part of the tick and of closing; see supervision.h.
#include "launch/supervision.h"

#include "launch/launch_state.h"
#include "launch/multi_launch.h"
#include "launch/prepared_instances.h"
#include "launch/single_launch.h"

void SuperviseLaunches() {
    if (g_launch.multiLaunchInProgress) SuperviseMultiLaunch();
    if (g_launch.singleLaunchInProgress) SuperviseSingleLaunch();
    if (g_launch.launchNormallyNow) {
        g_launch.launchNormallyNow = false;
        PlaySingle();
    }
    // The deferred PLAY: retried every tick until it starts or gives up.
    if (g_launch.playWaiting && !PreparedBootstrapperRunning() && !g_launch.singleLaunchInProgress)
        PlaySingle();
    if (!g_launch.multiLaunchInProgress) MaintainPreparedInstances();
}

void StopLaunchesOnClose() {
    CancelSingleLaunchOnClose();
    CancelMultiLaunchOnClose();
}
