// Patching a large file by chunks. When the file list names a chunk index
// for a file's new content ("chunks" lines, chunk_index.h) and the game folder
// holds an older copy of the file, the launcher fetches the index, cuts the
// old copy the way the publisher cut the new one, and fetches only the chunks
// it does not already hold, several at once, from base + "chunks/" + digest
// (deflated where the index says so). A chunk whose index entry lists its
// pieces is built instead from the pieces of the old copy's unused chunks
// and the other pieces fetched by range from the whole blob, when those
// cost fewer bytes than the stored chunk; if that fails, the stored chunk
// is fetched. It builds the new file in its ".part"
// in file order: each chunk proven by its digest before it is written, the
// whole file then proven by its size and digest as any download, flushed and
// moved into place.
//
// A ".part" that an earlier run left (the window closed, the process killed,
// the power cut) is kept where its bytes prove themselves chunk by chunk, so
// a patch or an install by chunks goes on from there. The chunks are written
// in file order, so a cut loses the chunks in flight and those fetched ahead
// of the one being written (at most kPatchWindow).
//
// Anything that goes wrong (an index refused, a chunk that fails its digest
// twice, a chunk that cannot be fetched) ends the patch; the caller then
// fetches the file whole, as a launcher that knows no chunk index does.
#pragma once

#include "core/chunk_index.h"
#include "update/download_progress.h"
#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Chunks fetched at once for one file, and how far ahead of the chunk being
// written they may be (so that memory stays bounded however large the file).
constexpr unsigned kPatchFetchers = 8;
constexpr size_t kPatchWindow = 32;

// A patch is worth it only while it fetches less than this share of what the
// whole blob would cost; otherwise one request for the blob is better.
constexpr double kPatchWorthShare = 0.75;

// A first install of a large file that the server keeps only whole (no gzip
// form, so its ranges cost what the blob costs) is fetched by ranges of the
// blob, each a run of consecutive chunks of at most kRangeRunBytes, several
// at once: one file alone still fills the line, each chunk is proven as it
// arrives and written at its place, and a cut (a pause, a closed window, a
// lost connection) keeps every proven chunk for the next try.
constexpr uint64_t kRangedInstallFrom = 16ull << 20;
constexpr uint64_t kRangeRunBytes = 4ull << 20;

// How many fetchers of one file fetch at once (for a file fetched by ranges,
// the transfers the run's count leaves free; the download scheduler keeps
// `allowed` up to date), and how many beyond the first fetch right now.
struct FetcherShare {
    std::atomic<unsigned> allowed{kPatchFetchers};
    std::atomic<unsigned> fetching{0};
    std::atomic<uint64_t> proven{0}; // bytes of chunks proven and written by this try
};

// Where a chunk of the new file comes from.
constexpr uint64_t kNotHeld = UINT64_MAX; // fetched (or copied from earlier in the new file)

struct PatchPlan {
    ChunkIndex index;
    uint64_t indexBytes = 0;                  // the index's size, fetched while planning
    std::vector<uint64_t> oldOffsets;         // per chunk: its offset in the installed file, or kNotHeld
    std::vector<uint32_t> firstOf;            // per chunk: the first chunk of the new file with its bytes
    std::map<size_t, PieceRoute> pieceRoutes; // chunks to fetch that are built from pieces
    uint64_t partBytes = 0;                   // a ".part" left by an earlier run, proven when applied
    uint64_t fetchBytes = 0;                  // bytes to fetch: stored chunks and pieces
    size_t fetchCount = 0;                    // chunks to fetch
    size_t fetchRequests = 0; // requests for them (one per stored chunk, one per run of pieces or of chunks)
    bool byRanges = false;    // the chunks to fetch come from the whole blob, in runs of consecutive chunks
};

// Decides whether `entry` is built by chunks. Needs the list's index for its
// content, and an installed older copy or a ".part" of an earlier run, or a
// first install of a large file kept only whole (fetched by ranges); other
// fresh installs fetch whole blobs. Fetches the index and proves it (its
// digest and size as the list names them, then ParseChunkIndex; a refused
// one is logged), cuts the installed copy and notes each chunk it already
// holds. False when the file is better fetched whole: no index, nothing held,
// a refused index, or a patch that would fetch most of the file anyway.
bool PlanPatch(const UpdateRun& run, const ManifestEntry& entry, const ChunkIndexRef& ref,
               uint64_t wholeTransfer, PatchPlan* plan);

// PlanPatch with the index already fetched and proven (`indexBytes` its
// size): cuts the installed copy and plans. Also what a benchmark times.
bool PlanPatchFrom(const UpdateRun& run, const ManifestEntry& entry, ChunkIndex index, uint64_t indexBytes,
                   uint64_t wholeTransfer, PatchPlan* plan);

// Builds the file of `entry` from `plan` and moves it into place. False with
// `error` when it could not; the caller then fetches the whole blob (the
// ".part" is deleted first, unless the window is closing: then it is kept for
// the next run).
// `share`, when given, says how many fetchers may fetch at once.
bool ApplyPatch(const UpdateRun& run, const ManifestEntry& entry, const PatchPlan& plan,
                DownloadProgress* progress, UpdateError* error, FetcherShare* share = nullptr);

// The SHA-256 of bytes in memory, through the platform.
bool DigestOf(const void* data, size_t size, ChunkDigest* digest);
