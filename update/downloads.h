// Downloads: fetching each file of the download list as a content-addressed
// blob (base + "blobs/" + digest), proving its size and SHA-256 before it may
// replace anything, several at a time.
//
// A target is only ever replaced by a complete, verified, flushed file: the
// body goes to target + ".part", which is moved over the target at the end;
// every failure deletes the ".part" and leaves the target as it was.
//
// The transfers run on the update worker thread and threads of their own,
// and report progress through UpdateStatus (Downloading, every chunk). The game
// folder, the base URL and the window are the run's (UpdateRun).
#pragma once

#include "update/chunk_patch.h"
#include "update/download_progress.h"
#include "update/file_check.h"
#include "update/install_state.h"
#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <cstdint>
#include <mutex>
#include <string>

// Whether a downloaded file is flushed to disk before it replaces its
// target. Always true in the launcher; the update benchmark clears it to
// measure what the flush costs.
extern bool g_flushDownloads;

// How many downloads DownloadAll runs at once: 0 (the default) lets the run
// find the count its line rewards (transfer_count.h); another number fixes
// it, for the benchmarks that compare and for tests that need one order.
// Measured under Wine with 1,000 files of 4 KB (scripts/bench_update.sh
// delay): against nginx on the same machine 4 to 8 transfers are all about
// 1.5 times faster than one; behind a 20 ms delay before each answer, as on
// a real network, 6 give 5.3 times one and 8 give 6.8 times.
constexpr unsigned kDefaultDownloadTransfers = 8; // what a fixed count was before the control
extern unsigned g_downloadTransfers;

// Below this size a file's download starts over instead of going on from a
// ".part" an earlier run left: the bytes saved would not pay for looking
// for one, two file calls for each of thousands of small files.
constexpr uint64_t kResumedFileBytes = 256u << 10;

// Downloads blob `hash` into `targetPath` through targetPath + ".part" and
// proves `fileSize` bytes with digest `expectedHash` before moving it into
// place, flushed. Creates the missing folders between the game folder and
// the target when the ".part" cannot be made for want of them. Each chunk is added to `progress` (if any),
// scaled to `transferSize` (0: counted in file bytes). A large blob is written and hashed on a second thread
// while the next chunks arrive.
bool DownloadBlob(const UpdateRun& run, const std::wstring& hash, const std::wstring& targetPath,
                  const std::string& expectedHash, uint64_t fileSize, DownloadProgress* progress,
                  UpdateError* error, uint64_t transferSize);

// Moves a proven, flushed `partPath` over `targetPath` with write-through;
// a read-only target is made a plain file and the move tried again.
bool PlaceFile(const std::wstring& partPath, const std::wstring& targetPath);

// Decides how each queued file is fetched: by chunks where the list names a
// chunk index for its new content and PlanPatch finds it worth it, else
// whole (going on from a ".part" an earlier run kept). Sets each plan's
// transfer and the list's total to the bytes that will actually be fetched.
// Publishes CheckingFiles for each file whose index is fetched and whose
// installed copy is read.
void PlanDownloads(const UpdateRun& run, const Manifest& manifest, DownloadList* downloads);

// The margin kept free beyond what the downloads need: 1 % of it and 64 MiB.
uint64_t SpaceMarginFor(uint64_t need);

// Whether the game folder's volume holds what the downloads still need (each
// ".part" grown to its file's size) and the margin. False with
// NotEnoughSpace and the bytes needed. When the system cannot say how much is
// free, the downloads go ahead.
bool EnoughSpaceFor(const UpdateRun& run, const DownloadList& downloads, UpdateError* error);

// Downloads every queued file, several at a time (g_downloadTransfers),
// taking them in list order, from the update server or its mirrors
// (mirrors.h), and records each proven file in `state`. A failure that
// passes is tried again after a wait (retry_schedule.h), from the next
// mirror at once when there is one; a pause stops the transfers and takes
// them up again after it, each file from its ".part" (download_controls.h);
// the speed limit holds every chunk back (speed_limit.h). A failure that
// does not pass, or too many retries, stops new transfers; those in flight
// end, each failure is logged, and `error` holds the first one's reason. A
// closing window ends the run the same way, with "cannot write".
bool DownloadAll(const UpdateRun& run, const DownloadList& downloads, const Manifest& manifest,
                 InstallState* state, UpdateError* error);
