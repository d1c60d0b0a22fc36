// The file check: which game files differ from the accepted file list. A
// file whose size and last-write time match what the install state
// remembers is trusted; any other is hashed. What differs becomes the
// download list (downloads.h).
//
// Runs on the update worker thread and reports each file checked through
// UpdateStatus (CheckingFiles). The game folder and the window are the run's
// (UpdateRun).
#pragma once

#include "platform/files.h"
#include "update/install_state.h"
#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PatchPlan;

// How one file of the download list is fetched (downloads.h).
struct DownloadPlan {
    uint64_t transfer = 0;                  // bytes expected on the wire
    uint64_t diskNeed = 0;                  // bytes its ".part" still has to grow by
    std::shared_ptr<const PatchPlan> patch; // set: built by chunks (chunk_patch.h)
};

// The files to download, in list order, and the bytes they take on the wire.
struct DownloadList {
    std::vector<const ManifestEntry*> entries; // point into the Manifest, which outlives the list
    uint64_t totalTransfer = 0;
    std::vector<DownloadPlan> plans; // one per entry once planned (PlanDownloads); empty: every file whole
};

enum class CheckOutcome {
    Complete,   // every entry examined
    Stopped,    // the shutdown flag was seen
    Unreadable, // a file of the listed size could not be opened for hashing
};

// A hashing buffer of kHashBlockBytes, 32-byte aligned, lent for the
// lease's life and kept for the next one.
constexpr uint32_t kHashBlockBytes = 1048576;
class HashBlockLease {
  public:
    HashBlockLease();
    ~HashBlockLease();
    HashBlockLease(const HashBlockLease&) = delete;
    HashBlockLease& operator=(const HashBlockLease&) = delete;
    char* bytes() const { return bytes_; }

  private:
    char* bytes_;
};

// SHA-256 of a file as 64 lower-case hex characters, read in 1 MiB blocks.
// False when it cannot be opened or the shutdown flag is set when it ends.
bool HashFile(const std::wstring& path, std::string* hexDigest);
// The same for a file the caller holds open, read from its current position.
bool HashOpenFile(plat::FileHandle file, std::string* hexDigest);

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
