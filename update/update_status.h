// UpdateStatus: the one record through which the update worker and the
// server probe tell the window what is happening, and the three flags that
// steer the worker. Writers change the record under the status mutex and then
// post kMsgStatusChanged; readers copy it whole under the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

enum UpdatePhase : int32_t {
    CheckingForUpdates = 0,
    CheckingFiles = 1,
    Downloading = 2,
    UpToDate = 3,
    Unreachable = 4,
    Failed = 5,
    LauncherReplaced = 6,
};

struct UpdateStatus {
    int32_t phase = CheckingForUpdates;
    std::wstring item;               // file being checked or downloaded; "launcher" for the launcher
    std::wstring error;              // phases 4 and 5: the localized reason
    std::wstring version;            // the accepted file list's version text; kept across runs
    double done = 0;                 // phase 1: 1-based file index; phase 2: transfer bytes done
    double total = 0;                // phase 1: file count; phase 2: transfer bytes in this run
    double speed = 0;                // phase 2: transfer bytes per second of the current download
    int32_t serverState = -1;        // -1 unknown, 0 offline, 1 online (server probe only)
};

extern std::mutex g_statusMutex;
extern UpdateStatus g_status;

extern std::atomic<bool> g_shutdownRequested;   // one-way: the window is closing
extern std::atomic<bool> g_workerRunning;       // an update run exists
extern std::atomic<bool> g_fullCheckRequested;  // "Check and repair files": hash everything next run

// A copy of the whole record taken under the mutex.
UpdateStatus CopyUpdateStatus();

// Tells the main window, if it exists, that the record changed.
void PostStatusChanged();

// Applies `change` to the record under the mutex, then posts the change
// notice once the mutex is released (never post while holding it).
template <class Change>
void PublishStatus(Change change) {
    {
        std::lock_guard guard(g_statusMutex);
        change(g_status);
    }
    PostStatusChanged();
}

// Starts an update run on a detached thread unless one is running. Sets the
// worker-running flag before the thread exists, in one atomic step, so two
// quick requests cannot start two runs.
void StartUpdateRun();
