// The file check and the download pipeline: which game files differ from the
// accepted file list, fetching each of them as a content-addressed blob
// (base + "blobs/" + digest), proving its size and SHA-256 before it may
// replace anything, and deleting what the list removes.
//
// A target is only ever replaced by a complete, verified, flushed file: the
// body goes to target + ".part", which is moved over the target at the end;
// every failure deletes the ".part" and leaves the target as it was.
//
// Everything runs on the update worker thread and reports progress through
// UpdateStatus (phase 1 per file checked, phase 2 per download and chunk).
// The game folder, the base URL and the window are the run's (UpdateRun).
#pragma once

#include "update/install_state.h"
#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <cstdint>
#include <string>
#include <vector>

// The files to download, in list order, and the bytes they take on the wire.
struct DownloadList {
    std::vector<const ManifestEntry*> entries; // point into the Manifest, which outlives the list
    uint64_t totalTransfer = 0;
};

enum class CheckOutcome {
    Complete,   // every entry examined
    Stopped,    // the shutdown flag was seen
    Unreadable, // a file of the listed size could not be opened for hashing
};

// Whether a downloaded file is flushed to disk before it replaces its
// target. Always true in the launcher; the update benchmark clears it to
// measure what the flush costs.
extern bool g_flushDownloads;

// SHA-256 of a file as 64 lower-case hex characters, read in 1 MiB blocks.
// False when it cannot be opened or the shutdown flag is set when it ends.
bool HashFile(const std::wstring& path, std::string* hexDigest);

// Bytes on the wire for an entry: its gz size when decompression is
// available and the list gives a non-zero one, else its size.
uint64_t TransferSize(const ManifestEntry& entry, const Manifest& manifest);

// Examines every listed file. A missing or resized file is queued without
// being read; a file whose size and last-write time match its install
// record is trusted (unless `fullCheck`); any other is hashed and its record
// replaced, then queued when its digest differs from the list. On
// Unreadable, `unreadablePath` is the full path of the file.
CheckOutcome CheckFiles(const UpdateRun& run, const Manifest& manifest, bool fullCheck, InstallState* state,
                        DownloadList* downloads, std::wstring* unreadablePath);

// Downloads blob `hash` into `targetPath` through targetPath + ".part" and
// proves `fileSize` bytes with digest `expectedHash` before moving it into
// place. Creates the missing folders between the game folder and the
// target. `doneBefore` and `transferSize` only scale the published progress
// (transfer size 0: counted in file bytes).
bool DownloadBlob(const UpdateRun& run, const std::wstring& hash, const std::wstring& targetPath,
                  const std::string& expectedHash, uint64_t fileSize, uint64_t doneBefore, UpdateError* error,
                  uint64_t transferSize);

// Downloads every queued file in order and records each success in `state`.
// Stops at the first failure, which is logged; `error` holds its reason.
bool DownloadAll(const UpdateRun& run, const DownloadList& downloads, const Manifest& manifest,
                 InstallState* state, UpdateError* error);

// Deletes each listed path from the game folder (a missing file is fine;
// folders are never removed) and forgets its install record.
void ApplyRemovals(const UpdateRun& run, const std::vector<std::wstring>& removals, InstallState* state);
