// The launch state; see launch_state.h.
#include "launch/launch_state.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/text.h"
#include "core/user_data.h"

LaunchState g_launch;

bool LaunchBusy(const LaunchState& launch) {
    return launch.playWaiting || launch.singleLaunchInProgress || launch.multiLaunchInProgress;
}

void SaveWindowCount(int count) {
    std::wstring folder = ResolveUserDataFolder(g_launcher.gameFolder);
    // With no folder to write to, the count is dropped without a log line.
    if (folder.empty()) return;
    // A count of 3 is stored as three bytes: the digit, CR and LF.
    WriteSmallFile(folder + L"\\windows.cfg", DecimalFromUnsigned(static_cast<uint64_t>(count)) + "\r\n");
}
