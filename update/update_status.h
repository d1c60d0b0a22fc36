// UpdateStatus: the one record through which the update worker and the
// server probe tell the window what is happening, and the three flags that
// steer the worker. Writers change the record under the status mutex and then
// post kMsgStatusChanged; readers copy it whole under the mutex.
//
// The record carries codes, never texts: the UI thread turns them into the
// current language's words when it draws (ReasonText in render/), so a
// language change never races with a worker, and the engine writes the same
// codes to the log in French (LogReason).
#pragma once

#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

enum class UpdatePhase : int32_t {
    CheckingForUpdates = 0,
    CheckingFiles = 1,
    Downloading = 2,
    UpToDate = 3,
    Unreachable = 4,
    Failed = 5,
    LauncherReplaced = 6,
};

enum class ServerState : int32_t { Unknown = -1, Offline = 0, Online = 1 };

// Why a run ended Unreachable or Failed, or why a download failed.
enum class UpdateErrorKind : int32_t {
    None,
    InvalidAddress,        // the URL could not be taken apart
    ConnectionLost,        // the body stopped midway
    CannotWrite,           // a sink refused a chunk, or the window closed
    Response,              // a status other than 200 (UpdateError::httpStatus)
    ServerUnreachable,     // no connection, or sending or receiving failed
    GameFolderNotWritable, // a ".part" file could not be created
    DamagedFile,           // size or digest of a download differ from the list
    FileInUse,             // the target could not be replaced or read
    UnsignedList,          // the signature does not verify, or the list does not parse
    OlderList,             // the list's serial is below the installed one
    NotEnoughSpace,        // the game folder's volume cannot hold the downloads (UpdateError::bytes)
    ExpiredList,           // the list is past its expiry date: it no longer updates the game
    LinkInGameFolder,      // a folder or file to write or remove is a link leading out of the game folder
};

struct UpdateError {
    UpdateErrorKind kind = UpdateErrorKind::None;
    uint32_t httpStatus = 0;   // Response only
    uint64_t bytes = 0;        // NotEnoughSpace only: the bytes the downloads need
    uint32_t retryAfterMs = 0; // Response 429 or 503: how long the server asked to wait (0: it did not say)

    bool empty() const { return kind == UpdateErrorKind::None; }
    bool operator==(const UpdateError&) const = default;
};

// The reason as the log writes it, in French whatever the window's language:
// "réponse 404", "serveur de mise à jour injoignable"...; empty for None.
std::wstring LogReason(const UpdateError& error);

struct UpdateStatus {
    UpdatePhase phase = UpdatePhase::CheckingForUpdates;
    std::wstring item;           // file being checked or downloaded (relative path)
    bool itemIsLauncher = false; // Downloading: the launcher itself downloads (item empty)
    UpdateError error;           // phases 4 and 5: the reason
    std::wstring version;        // the accepted file list's version text; kept across runs
    double done = 0;             // CheckingFiles: 1-based file index; Downloading: transfer bytes done
    double total = 0;            // CheckingFiles: file count; Downloading: transfer bytes in this run
    double speed = 0;            // Downloading: transfer bytes per second over the last few seconds
    bool paused = false;         // Downloading: the transfers stopped at the player's request
    // Downloading: a transfer failed for a passing reason (the connection
    // lost, a busy server) and waits this many seconds before it tries
    // again, from another server when the list names one; 0: none waits.
    uint32_t retryInSeconds = 0;
    UpdateError retryReason;                        // why, when retryInSeconds is not 0
    ServerState serverState = ServerState::Unknown; // written by the server probe only
};

extern std::mutex g_statusMutex;
extern UpdateStatus g_status; // guarded by g_statusMutex

extern std::atomic<bool> g_shutdownRequested;  // one-way: the window is closing
extern std::atomic<bool> g_workerRunning;      // an update run exists
extern std::atomic<bool> g_fullCheckRequested; // "Check and repair files": hash everything next run

// Set while a kMsgStatusChanged is on its way to the window and not yet
// taken: further changes need no message of their own, since the window
// reads the whole record when it takes that one.
extern std::atomic<bool> g_statusNoticePending;

// A copy of the whole record taken under the mutex.
UpdateStatus CopyUpdateStatus();

// The window calls this on taking a kMsgStatusChanged, before it reads the
// record: a change made after it posts a new message.
void StatusNoticeTaken();

// Applies `change` to the record under the mutex, then, once the mutex is
// released (never post while holding it), tells `window` (if any) that the
// record changed, unless a message saying so is still waiting. A download
// changes the record with every chunk; one message per chunk would load the
// window's queue (and, under Wine, the wineserver the transfers need) for
// nothing.
template <class Change> void PublishStatus(plat::WindowHandle window, Change change) {
    {
        std::lock_guard guard(g_statusMutex);
        change(g_status);
    }
    if (window && !g_statusNoticePending.exchange(true)) plat::PostToWindow(window, plat::kMsgStatusChanged);
}
