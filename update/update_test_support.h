// Shared set-up of the update-engine tests: a fresh fake system and the
// process-wide state a run reads, pointed at one game folder and server.
#pragma once

#include "app/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "update/http_client.h"
#include "update/update_status.h"

#include <string>

inline void ResetUpdateEngineForTest(const std::wstring& gameFolder, const std::wstring& baseUrl) {
    fake::Reset();
    ResetHttpClientForTest();
    g_launcher = LauncherState{};
    g_launcher.language = 0;
    g_launcher.gameFolder = gameFolder;
    g_launcher.updateBaseUrl = baseUrl;
    g_shutdownRequested = false;
    g_workerRunning = false;
    g_fullCheckRequested = false;
    g_status = UpdateStatus{};
}
