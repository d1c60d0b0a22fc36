// The shared update status and worker flags; see update_status.h.
#include "update/update_status.h"

#include "app/launcher_state.h"
#include "platform/platform.h"

std::mutex g_statusMutex;
UpdateStatus g_status;

std::atomic<bool> g_shutdownRequested{false};
std::atomic<bool> g_workerRunning{false};
std::atomic<bool> g_fullCheckRequested{false};

UpdateStatus CopyUpdateStatus() {
    std::lock_guard guard(g_statusMutex);
    return g_status;
}

void PostStatusChanged() {
    if (g_launcher.mainWindow) plat::PostToWindow(g_launcher.mainWindow, plat::kMsgStatusChanged);
}
