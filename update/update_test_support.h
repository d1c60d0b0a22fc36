// Shared set-up of the update-engine tests: a fresh fake system and the run
// the tests hand to the engine, pointed at one game folder and server.
#pragma once

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "update/file_check.h"
#include "update/http_client.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <string>

// The run the engine works on in a test; its window is none unless the test
// creates one.
inline UpdateRun g_testRun;

inline void ResetUpdateEngineForTest(const std::wstring& gameFolder, const std::wstring& baseUrl) {
    fake::Reset();
    ResetHttpClientForTest();
    g_launcher = LauncherState{};
    g_launcher.language = 0;
    g_testRun = UpdateRun{gameFolder, baseUrl, {}, 0}; // English reasons in the log
    g_shutdownRequested = false;
    g_workerRunning = false;
    g_fullCheckRequested = false;
    g_statusNoticePending = false;
    g_status = UpdateStatus{};
    g_downloadTransfers = kDefaultDownloadTransfers;
}

// A reason as the player reads it in English.
inline std::wstring EnglishText(const UpdateError& error) {
    return UpdateErrorText(error, 0);
}
