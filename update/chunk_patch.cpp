// Patching by chunks; see chunk_patch.h.
//
// Contents: the index | cutting the installed copy | planning | fetching
// chunks | building the new file.
#include "update/chunk_patch.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "update/downloads.h"
#include "update/http_client.h"
#include "update/retry_schedule.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace {

constexpr uint32_t kReadBlock = 1 << 20;
// Far above any real index (20 GB in 64 KiB chunks is 13 MB), so that a
// hostile list cannot make the launcher hold gigabytes.
constexpr uint64_t kMaxIndexBytes = 256ull << 20;

// A sink that keeps at most `limit` bytes in memory and refuses more.
struct Capped {
    std::string* bytes;
    uint64_t limit;
};

bool AppendCapped(void* context, const void* data, uint32_t size) {
    auto* c = static_cast<Capped*>(context);
    if (c->bytes->size() + size > c->limit) return false;
    c->bytes->append(static_cast<const char*>(data), size);
    return true;
}

bool ReadFully(plat::FileHandle file, char* data, uint32_t size) {
    while (size > 0) {
        uint32_t got = 0;
        if (!plat::ReadFile(file, data, size, &got) || got == 0) return false;
        data += got;
        size -= got;
    }
    return true;
}

bool WriteFully(plat::FileHandle file, const char* data, uint32_t size) {
    uint32_t written = 0;
    return plat::WriteFile(file, data, size, &written) && written == size;
}

// ---------------------------------------------------------------- [Index]

// The index as the list names it, fetched and proven. False with the reason
// in `why` (for the log) when it cannot be used.
bool FetchIndex(const UpdateRun& run, uint64_t fileSize, const ChunkIndexRef& ref, ChunkIndex* index,
                std::wstring* why) {
    if (ref.size > kMaxIndexBytes) {
        *why = L"index trop grand";
        return false;
    }
    std::string bytes;
    Capped sink{&bytes, ref.size};
    UpdateError error;
    if (!FetchUrl(run.baseUrl + L"indexes/" + WideFromAscii(ref.hash), AppendCapped, &sink, &error)) {
        *why = LogReason(error);
        return false;
    }
    ChunkDigest digest;
    if (bytes.size() != ref.size || !DigestOf(bytes.data(), bytes.size(), &digest) ||
        HexFromChunkDigest(digest) != ref.hash) {
        *why = L"taille ou empreinte diff\u00E9rente de la liste";
        return false;
    }
    switch (ParseChunkIndex(bytes, fileSize, index)) {
    case ChunkIndexFault::None:
        return true;
    case ChunkIndexFault::Malformed:
        *why = L"mal form\u00E9";
        break;
    case ChunkIndexFault::BadSizes:
        *why = L"tailles de d\u00E9coupe refus\u00E9es";
        break;
    case ChunkIndexFault::TooManyChunks:
        *why = L"trop de morceaux";
        break;
    case ChunkIndexFault::BadChunkSize:
        *why = L"taille de morceau refus\u00E9e";
        break;
    case ChunkIndexFault::BadStoredSize:
        *why = L"taille stock\u00E9e refus\u00E9e";
        break;
    case ChunkIndexFault::SizesDiffer:
        *why = L"morceaux et taille du fichier discordants";
        break;
    case ChunkIndexFault::BadPieces:
        *why = L"pi\u00E8ces et morceau discordants";
        break;
    }
    return false;
}

// ---------------------------------------------- [Cutting the installed copy]

// The chunks of the new file by digest, to look up the installed copy's.
struct NeededChunks {
    std::vector<std::pair<ChunkDigest, size_t>> byDigest; // (digest, chunk position), sorted
};

NeededChunks NeededFrom(const ChunkIndex& index) {
    NeededChunks needed;
    needed.byDigest.reserve(index.chunks.size());
    for (size_t i = 0; i < index.chunks.size(); ++i)
        needed.byDigest.emplace_back(index.chunks[i].digest, i);
    std::sort(needed.byDigest.begin(), needed.byDigest.end());
    return needed;
}

// A chunk of the installed copy that the new file does not use.
struct UnusedChunk {
    uint64_t offset;
    uint32_t size;
};

// Cuts the installed copy with the index's sizes and records, for every
// chunk of the new file, where the copy holds the same bytes, and the
// copy's chunks that no chunk of the new file uses. A copy that cannot be
// read holds nothing.
void FindHeldChunks(const std::wstring& path, const ChunkIndex& index, std::vector<uint64_t>* offsets,
                    std::vector<UnusedChunk>* unused) {
    offsets->assign(index.chunks.size(), kNotHeld);
    unused->clear();
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadSequential, plat::kShareRead);
    if (!file) return;
    const NeededChunks needed = NeededFrom(index);
    const size_t maxChunk = index.sizes.maxSize;
    std::vector<uint8_t> buffer(maxChunk + kReadBlock);
    size_t filled = 0, start = 0;
    uint64_t offset = 0;
    bool ended = false;
    for (;;) {
        // Keep at least one whole chunk ahead of `start` unless the file ended.
        if (!ended && filled - start < maxChunk) {
            std::memmove(buffer.data(), buffer.data() + start, filled - start);
            filled -= start;
            start = 0;
            while (!ended && filled < buffer.size()) {
                uint32_t got = 0;
                const uint32_t want =
                    static_cast<uint32_t>(std::min<size_t>(kReadBlock, buffer.size() - filled));
                if (!plat::ReadFile(file, buffer.data() + filled, want, &got) || got == 0)
                    ended = true;
                else
                    filled += got;
                if (TransfersMustStop()) break;
            }
        }
        if (start == filled || TransfersMustStop()) break;
        const size_t length = NextChunkLength(buffer.data() + start, filled - start, index.sizes);
        ChunkDigest digest;
        if (DigestOf(buffer.data() + start, length, &digest)) {
            auto range = std::equal_range(needed.byDigest.begin(), needed.byDigest.end(),
                                          std::make_pair(digest, size_t{0}),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
            bool used = false;
            for (auto it = range.first; it != range.second; ++it)
                if (index.chunks[it->second].size == length) {
                    (*offsets)[it->second] = offset;
                    used = true;
                }
            if (!used) unused->push_back({offset, static_cast<uint32_t>(length)});
        }
        start += length;
        offset += length;
    }
    plat::CloseFile(file);
}

// The pieces of the installed copy's unused chunks, each cut from its
// chunk's start as the publisher cut the new chunks, sorted for
// RoutePieces.
std::vector<HeldPiece> FindHeldPieces(const std::wstring& path, const std::vector<UnusedChunk>& unused,
                                      const ChunkSizes& pieceSizes) {
    std::vector<HeldPiece> held;
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadExisting, plat::kShareRead);
    if (!file) return held;
    std::vector<ChunkPiece> pieces;
    std::string bytes;
    for (const UnusedChunk& c : unused) {
        bytes.resize(c.size);
        if (TransfersMustStop() || !plat::SeekFile(file, c.offset) || !ReadFully(file, bytes.data(), c.size))
            break;
        pieces.clear();
        CutPieces(reinterpret_cast<const uint8_t*>(bytes.data()), c.size, pieceSizes, &pieces);
        uint64_t at = c.offset;
        for (const ChunkPiece& p : pieces) {
            held.push_back({p.hash, p.size, at});
            at += p.size;
        }
    }
    plat::CloseFile(file);
    std::sort(held.begin(), held.end());
    return held;
}

// Per chunk, the first chunk of the new file with the same bytes: the chunk
// itself, or an earlier one it is copied from once written.
std::vector<uint32_t> FirstOccurrences(const ChunkIndex& index) {
    std::vector<uint32_t> order(index.chunks.size()), first(index.chunks.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto key = [&](uint32_t i) { return std::tie(index.chunks[i].digest, index.chunks[i].size); };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    for (size_t k = 0; k < order.size(); ++k)
        first[order[k]] = k > 0 && key(order[k - 1]) == key(order[k]) ? first[order[k - 1]] : order[k];
    return first;
}

// The chunks to fetch: those neither in the ".part" (`inPart`), nor held by
// the installed copy, nor the same as an earlier chunk of the new file
// (copied from the ".part" once written there).
std::vector<size_t> ChunksToFetch(const PatchPlan& plan, const std::vector<uint64_t>& offsets,
                                  const std::vector<uint8_t>& inPart) {
    std::vector<size_t> fetch;
    for (size_t i = 0; i < plan.index.chunks.size(); ++i)
        if (!inPart[i] && offsets[i] == kNotHeld && plan.firstOf[i] == i) fetch.push_back(i);
    return fetch;
}

// The chunks to fetch (positions in the index, in file order) as runs of
// neighbours in the file, each of at most kRangeRunBytes: (first entry of
// `fetch`, entries).
std::vector<std::pair<size_t, size_t>> RangeRuns(const ChunkIndex& index, const std::vector<size_t>& fetch) {
    std::vector<std::pair<size_t, size_t>> runs;
    uint64_t runBytes = 0;
    for (size_t k = 0; k < fetch.size(); ++k) {
        const ChunkEntry& c = index.chunks[fetch[k]];
        const bool follows =
            !runs.empty() && k > 0 &&
            index.chunks[fetch[k - 1]].offset + index.chunks[fetch[k - 1]].size == c.offset &&
            runBytes + c.size <= kRangeRunBytes;
        if (follows) {
            ++runs.back().second;
            runBytes += c.size;
        } else {
            runs.push_back({k, 1});
            runBytes = c.size;
        }
    }
    return runs;
}

} // namespace

bool DigestOf(const void* data, size_t size, ChunkDigest* digest) {
    plat::HashHandle hash = plat::Sha256Begin();
    if (!hash) return false;
    bool added = true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const uint32_t part = static_cast<uint32_t>(std::min<size_t>(size, 1u << 30));
        added = plat::Sha256Add(hash, bytes, part) && added;
        bytes += part;
        size -= part;
    }
    return plat::Sha256Finish(hash, digest->data()) && added;
}

// ------------------------------------------------------------- [Planning]

namespace {

// An installed copy of `entry`'s file and a ".part" an earlier run left, as
// far as they can be used.
struct Local {
    bool haveOld = false, havePart = false;
    uint64_t partBytes = 0;
};

Local LocalCopies(const UpdateRun& run, const ManifestEntry& entry) {
    const std::wstring target = run.gameFolder + entry.path;
    plat::FileInfo old, part;
    Local local;
    local.haveOld = plat::GetFileInfo(target, &old) && !(old.attributes & plat::kAttrDirectory);
    local.havePart = plat::GetFileInfo(target + L".part", &part) &&
                     !(part.attributes & plat::kAttrDirectory) && part.size > 0 && part.size <= entry.size;
    local.partBytes = local.havePart ? part.size : 0;
    return local;
}

// A file with no installed copy, large and kept only whole on the server:
// its ranges cost what the blob costs, and several at once fill the line.
bool ByRanges(const ManifestEntry& entry, uint64_t wholeTransfer, const Local& local) {
    return !local.haveOld && wholeTransfer == entry.size && entry.size >= kRangedInstallFrom;
}

} // namespace

bool PlanPatch(const UpdateRun& run, const ManifestEntry& entry, const ChunkIndexRef& ref,
               uint64_t wholeTransfer, PatchPlan* plan) {
    *plan = PatchPlan{};
    const Local local = LocalCopies(run, entry);
    if (!local.haveOld && !local.havePart && !ByRanges(entry, wholeTransfer, local))
        return false; // a fresh install: whole blobs are as good and fewer requests
    std::wstring why;
    ChunkIndex index;
    if (!FetchIndex(run, entry.size, ref, &index, &why)) {
        WriteLog(L"index des morceaux refus\u00E9 (" + entry.path + L") : " + why +
                 L" ; fichier t\u00E9l\u00E9charg\u00E9 en entier");
        return false;
    }
    return PlanPatchFrom(run, entry, std::move(index), ref.size, wholeTransfer, plan);
}

bool PlanPatchFrom(const UpdateRun& run, const ManifestEntry& entry, ChunkIndex index, uint64_t indexBytes,
                   uint64_t wholeTransfer, PatchPlan* plan) {
    *plan = PatchPlan{};
    const std::wstring target = run.gameFolder + entry.path;
    const Local local = LocalCopies(run, entry);
    const bool haveOld = local.haveOld, havePart = local.havePart;
    plan->byRanges = ByRanges(entry, wholeTransfer, local);
    if (!haveOld && !havePart && !plan->byRanges) return false;
    plan->index = std::move(index);
    plan->indexBytes = indexBytes;
    std::vector<UnusedChunk> unused;
    if (haveOld)
        FindHeldChunks(target, plan->index, &plan->oldOffsets, &unused);
    else
        plan->oldOffsets.assign(plan->index.chunks.size(), kNotHeld);
    plan->firstOf = FirstOccurrences(plan->index);
    // The .part's whole chunks count as held until it is read and proven.
    std::vector<uint8_t> inPart(plan->index.chunks.size(), 0);
    if (havePart) {
        plan->partBytes = local.partBytes;
        for (size_t i = 0; i < inPart.size(); ++i)
            inPart[i] = plan->index.chunks[i].offset + plan->index.chunks[i].size <= local.partBytes;
    }
    const std::vector<size_t> fetch = ChunksToFetch(*plan, plan->oldOffsets, inPart);
    std::vector<HeldPiece> pieces;
    if (!unused.empty() && std::any_of(fetch.begin(), fetch.end(),
                                       [&](size_t i) { return plan->index.chunks[i].pieceCount > 0; }))
        pieces = FindHeldPieces(target, unused, plan->index.pieceSizes);
    if (plan->byRanges) {
        // Runs of chunks from the blob, as ApplyPatch will ask for them.
        for (const std::pair<size_t, size_t>& run : RangeRuns(plan->index, fetch))
            for (size_t k = run.first; k < run.first + run.second; ++k)
                plan->fetchBytes += plan->index.chunks[fetch[k]].size;
        plan->fetchCount = fetch.size();
        plan->fetchRequests = RangeRuns(plan->index, fetch).size();
        return true;
    }
    for (size_t i : fetch) {
        const ChunkEntry& c = plan->index.chunks[i];
        PieceRoute route;
        if (RoutePieces(plan->index, c, pieces, &route)) {
            plan->fetchBytes += route.fetchBytes;
            plan->fetchRequests += route.ranges;
            plan->pieceRoutes.emplace(i, std::move(route));
        } else {
            plan->fetchBytes += c.storedSize;
            ++plan->fetchRequests;
        }
        ++plan->fetchCount;
    }
    // Resuming what an earlier run began by chunks always goes on by chunks.
    return havePart || static_cast<double>(plan->fetchBytes + plan->indexBytes) <=
                           kPatchWorthShare * static_cast<double>(wholeTransfer);
}

// ------------------------------------------------------- [Fetching chunks]

namespace {

// The chunks being fetched for one file: a few at once, no further ahead of
// the chunk being written than kPatchWindow fetches.
struct Fetches {
    const UpdateRun* run;
    const PatchPlan* plan;
    const ChunkIndex* index;
    std::wstring blobUrl; // the whole blob, for pieces by range
    std::wstring oldPath; // the installed copy, for the pieces it holds
    uint64_t fileSize = 0;
    bool oldReadable = false;
    std::atomic<bool> noRanges{false}; // the server answered a range with the whole blob: no more pieces
    plat::FileHandle part{};           // the ".part": each proven chunk is written there at once
    std::mutex* partLock = nullptr;    // its position is shared with the writer
    DownloadProgress* progress;
    std::vector<size_t> chunks; // positions in the index, in file order
    // What one fetch takes: (first entry of `chunks`, entries); one entry a
    // fetch, or runs of neighbours when the plan fetches by ranges.
    std::vector<std::pair<size_t, size_t>> items;
    FetcherShare* share = nullptr; // how many fetchers may fetch at once; none: all
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;                // the next entry of `items` to take
    size_t window = kPatchWindow;   // how far ahead of the writer an item may start, in entries
    size_t written = 0;             // entries of `chunks` the writer has used
    std::vector<std::string> ready; // per entry: the chunk's bytes once proven
    std::vector<uint8_t> done;      // per entry: 1 fetched and proven, 2 failed
    bool stopping = false;
    UpdateError firstError;
};

// A sink that fills a buffer of a known size and refuses more.
struct Filling {
    char* at;
    uint64_t left;
};

bool FillBuffer(void* context, const void* data, uint32_t size) {
    auto* f = static_cast<Filling*>(context);
    if (size > f->left) return false;
    std::memcpy(f->at, data, size);
    f->at += size;
    f->left -= size;
    return true;
}

// Chunk `c` built by `route`: its held pieces read from the installed copy,
// the others fetched by range from the whole blob, the whole chunk proven.
bool BuildFromPieces(Fetches* f, const ChunkEntry& c, const PieceRoute& route, std::string* bytes) {
    bytes->assign(c.size, '\0');
    plat::FileHandle old{};
    const bool anyHeld = std::any_of(route.heldAt.begin(), route.heldAt.end(),
                                     [](uint64_t at) { return at != kPieceNotHeld; });
    if (anyHeld) {
        if (!f->oldReadable) return false;
        old = plat::OpenFile(f->oldPath, plat::FileOpen::ReadExisting, plat::kShareRead);
        if (!old) return false;
    }
    bool ok = true;
    uint64_t within = 0;
    for (uint32_t k = 0; ok && k < c.pieceCount && !TransfersMustStop();) {
        const uint32_t size = f->index->pieces[c.firstPiece + k].size;
        if (route.heldAt[k] != kPieceNotHeld) {
            ok = plat::SeekFile(old, route.heldAt[k]) && ReadFully(old, bytes->data() + within, size);
            within += size;
            ++k;
            continue;
        }
        uint64_t length = 0; // a run of pieces to fetch, side by side
        for (; k < c.pieceCount && route.heldAt[k] == kPieceNotHeld; ++k)
            length += f->index->pieces[c.firstPiece + k].size;
        Filling sink{bytes->data() + within, length};
        UpdateError error;
        ok = FetchUrlRange(f->blobUrl, c.offset + within, length, f->fileSize, FillBuffer, &sink, &error) &&
             sink.left == 0;
        if (error.kind == UpdateErrorKind::Response && error.httpStatus == 200) f->noRanges = true;
        within += length;
    }
    if (old) plat::CloseFile(old);
    ChunkDigest digest;
    if (!ok || TransfersMustStop() || !DigestOf(bytes->data(), bytes->size(), &digest) || digest != c.digest)
        return false;
    if (f->progress) f->progress->Add(static_cast<double>(route.fetchBytes));
    return true;
}

// One chunk fetched and proven: from its pieces where the plan says so,
// else (or when that fails) stored; a stored chunk is fetched again once
// when its bytes fail.
bool FetchChunk(Fetches* f, size_t position, std::string* bytes, UpdateError* error) {
    const ChunkEntry& c = f->index->chunks[position];
    const auto route = f->plan->pieceRoutes.find(position);
    if (route != f->plan->pieceRoutes.end() && !f->noRanges && BuildFromPieces(f, c, route->second, bytes))
        return true;
    const std::wstring url = f->run->baseUrl + L"chunks/" + WideFromAscii(HexFromChunkDigest(c.digest));
    for (int attempt = 0; attempt < 2 && !TransfersMustStop(); ++attempt) {
        std::string stored;
        Capped sink{&stored, c.storedSize};
        *error = {};
        if (!FetchUrl(url, AppendCapped, &sink, error)) {
            if (error->kind == UpdateErrorKind::CannotWrite)
                *error = {UpdateErrorKind::DamagedFile}; // too long
            continue;
        }
        if (stored.size() != c.storedSize) {
            *error = {UpdateErrorKind::DamagedFile};
            continue;
        }
        bytes->assign(c.size, '\0');
        if (c.storedSize < c.size) {
            uLongf length = c.size;
            if (uncompress(reinterpret_cast<Bytef*>(bytes->data()), &length,
                           reinterpret_cast<const Bytef*>(stored.data()), stored.size()) != Z_OK ||
                length != c.size) {
                *error = {UpdateErrorKind::DamagedFile};
                continue;
            }
        } else {
            *bytes = std::move(stored);
        }
        ChunkDigest digest;
        if (!DigestOf(bytes->data(), bytes->size(), &digest) || digest != c.digest) {
            *error = {UpdateErrorKind::DamagedFile};
            continue;
        }
        if (f->progress) f->progress->Add(static_cast<double>(c.storedSize));
        return true;
    }
    if (TransfersMustStop() && error->empty()) *error = {UpdateErrorKind::CannotWrite};
    return false;
}

// A run of neighbouring chunks by one range of the whole blob: each chunk
// proven as soon as its bytes are in, written at its place and handed to
// the writer; false at the first that fails (those before it stay done).
struct RunSink {
    Fetches* f;
    size_t entry, end; // the entry of `chunks` being filled, and the run's end
    std::string bytes; // that chunk's bytes so far
    UpdateError error;
};

bool TakeRunBytes(void* context, const void* data, uint32_t size) {
    auto* r = static_cast<RunSink*>(context);
    Fetches* f = r->f;
    const char* at = static_cast<const char*>(data);
    if (f->progress) f->progress->Add(static_cast<double>(size));
    while (size > 0) {
        if (r->entry == r->end) return false; // more than asked for
        const ChunkEntry& c = f->index->chunks[f->chunks[r->entry]];
        const uint32_t take = std::min<uint32_t>(size, static_cast<uint32_t>(c.size - r->bytes.size()));
        r->bytes.append(at, take);
        at += take;
        size -= take;
        if (r->bytes.size() < c.size) continue;
        ChunkDigest digest;
        if (!DigestOf(r->bytes.data(), c.size, &digest) || digest != c.digest) {
            r->error = {UpdateErrorKind::DamagedFile};
            return false;
        }
        {
            std::lock_guard g(*f->partLock);
            if (!plat::SeekFile(f->part, c.offset) ||
                !WriteFully(f->part, r->bytes.data(), static_cast<uint32_t>(c.size))) {
                r->error = {UpdateErrorKind::CannotWrite};
                return false;
            }
        }
        if (f->share) f->share->proven += c.size;
        std::lock_guard g(f->lock);
        f->ready[r->entry] = std::move(r->bytes);
        f->done[r->entry] = 1;
        f->changed.notify_all();
        r->bytes.clear();
        ++r->entry;
    }
    return true;
}

bool FetchRun(Fetches* f, size_t first, size_t count, UpdateError* error) {
    const ChunkEntry& start = f->index->chunks[f->chunks[first]];
    const ChunkEntry& last = f->index->chunks[f->chunks[first + count - 1]];
    RunSink sink{f, first, first + count, {}, {}};
    const bool fetched = FetchUrlRange(f->blobUrl, start.offset, last.offset + last.size - start.offset,
                                       f->fileSize, TakeRunBytes, &sink, error);
    if (!sink.error.empty()) *error = sink.error;
    return fetched && sink.entry == first + count;
}

// Waits while this fetcher is beyond what the share allows; false when the
// fetches stop meanwhile.
bool MayFetch(Fetches* f, unsigned fetcher) {
    std::unique_lock g(f->lock);
    while (f->share && fetcher >= f->share->allowed && !f->stopping && !TransfersMustStop())
        f->changed.wait_for(g, std::chrono::milliseconds(50));
    // A pause or a closing window starts no new fetch: what a request would
    // bring before it was cut would only fill the connection's buffers.
    return !f->stopping && !TransfersMustStop();
}

// The fetches stop for a pause or a closing window: the writer, which may
// wait for an entry no fetcher will bring, is told.
void StopFetches(Fetches* f) {
    std::lock_guard g(f->lock);
    if (!f->stopping && f->firstError.empty()) f->firstError = {UpdateErrorKind::CannotWrite};
    f->stopping = true;
    f->changed.notify_all();
}

void RunFetcher(Fetches* f, unsigned fetcher) {
    for (;;) {
        if (!MayFetch(f, fetcher)) return StopFetches(f);
        size_t item;
        {
            std::unique_lock g(f->lock);
            // No further ahead of the writer than the window.
            f->changed.wait(g, [&] {
                return f->stopping || f->next >= f->items.size() ||
                       f->items[f->next].first < f->written + f->window;
            });
            if (f->stopping || f->next >= f->items.size()) return;
            if (TransfersMustStop()) {
                g.unlock();
                return StopFetches(f);
            }
            item = f->next++;
        }
        const auto [first, count] = f->items[item];
        if (f->plan->byRanges) {
            if (f->share && fetcher > 0) f->share->fetching++;
            UpdateError error;
            const bool ok = FetchRun(f, first, count, &error);
            if (f->share && fetcher > 0) f->share->fetching--;
            std::lock_guard g(f->lock);
            if (!ok) {
                for (size_t k = first; k < first + count; ++k)
                    if (f->done[k] == 0) f->done[k] = 2;
                if (f->firstError.empty())
                    f->firstError = error.empty() ? UpdateError{UpdateErrorKind::CannotWrite} : error;
                f->stopping = true;
            }
            f->changed.notify_all();
            continue;
        }
        const size_t k = first;
        std::string bytes;
        UpdateError error;
        bool ok = FetchChunk(f, f->chunks[k], &bytes, &error);
        if (ok) {
            // Written at once, in whatever order chunks arrive: a cut then
            // loses only the chunks in flight.
            std::lock_guard g(*f->partLock);
            ok = plat::SeekFile(f->part, f->index->chunks[f->chunks[k]].offset) &&
                 WriteFully(f->part, bytes.data(), static_cast<uint32_t>(bytes.size()));
            if (!ok) error = {UpdateErrorKind::CannotWrite};
        }
        std::lock_guard g(f->lock);
        if (ok) {
            f->ready[k] = std::move(bytes);
            f->done[k] = 1;
        } else {
            f->done[k] = 2;
            if (f->firstError.empty()) f->firstError = error;
            f->stopping = true;
        }
        f->changed.notify_all();
    }
}

} // namespace

// ---------------------------------------------------- [Building the file]

namespace {

// Everything ApplyPatch holds, released however it ends.
struct Build {
    plat::FileHandle part, old;
    std::mutex partLock;
    plat::HashHandle whole;
    Fetches fetches;
    std::vector<std::thread> fetchers;
    ~Build() {
        {
            std::lock_guard g(fetches.lock);
            fetches.stopping = true;
            fetches.changed.notify_all();
        }
        for (std::thread& t : fetchers)
            t.join();
        if (part) plat::CloseFile(part);
        if (old) plat::CloseFile(old);
        if (whole) {
            uint8_t unused[32];
            plat::Sha256Finish(whole, unused);
        }
    }
};

// Reads the ".part" an earlier run left and marks in `inPart` each chunk
// that lies wholly in it and proves itself there, in any order (chunks are
// written as they arrive). The proven chunks from the start on go into the
// whole file's digest; returns how many those are.
size_t ProvePart(Build* b, const ChunkIndex& index, uint64_t partBytes, std::vector<uint8_t>* inPart) {
    inPart->assign(index.chunks.size(), 0);
    size_t leading = 0;
    bool inOrder = true;
    std::string bytes;
    plat::SeekFile(b->part, 0);
    for (size_t i = 0; i < index.chunks.size() && !TransfersMustStop(); ++i) {
        const ChunkEntry& c = index.chunks[i];
        if (c.offset + c.size > partBytes) break;
        bytes.resize(c.size);
        ChunkDigest digest;
        const bool proven = ReadFully(b->part, bytes.data(), c.size) &&
                            DigestOf(bytes.data(), c.size, &digest) && digest == c.digest;
        (*inPart)[i] = proven;
        inOrder = inOrder && proven;
        if (inOrder) {
            plat::Sha256Add(b->whole, bytes.data(), c.size);
            ++leading;
        }
    }
    return leading;
}

} // namespace

bool ApplyPatch(const UpdateRun& run, const ManifestEntry& entry, const PatchPlan& plan,
                DownloadProgress* progress, UpdateError* error, FetcherShare* share) {
    const ChunkIndex& index = plan.index;
    const std::wstring target = run.gameFolder + entry.path, partPath = target + L".part";
    CreateFoldersFor(run.gameFolder, target);
    if (progress) progress->Add(static_cast<double>(plan.indexBytes)); // fetched while planning

    bool built = false;
    {
        Build b;
        b.whole = plat::Sha256Begin();
        if (plan.partBytes > 0)
            b.part = plat::OpenFile(partPath, plat::FileOpen::UpdateExisting, plat::kShareNone);
        const bool resumed = static_cast<bool>(b.part);
        if (!b.part) {
            // Created empty, then opened to read as well: a chunk that repeats
            // earlier in the file is copied from what was written.
            plat::FileHandle created =
                plat::OpenFile(partPath, plat::FileOpen::CreateAlways, plat::kShareNone);
            if (created) {
                plat::CloseFile(created);
                b.part = plat::OpenFile(partPath, plat::FileOpen::UpdateExisting, plat::kShareNone);
            }
        }
        if (!b.part || !b.whole) {
            *error = {UpdateErrorKind::GameFolderNotWritable};
            return false;
        }
        std::vector<uint8_t> inPart(index.chunks.size(), 0);
        const size_t first = resumed ? ProvePart(&b, index, plan.partBytes, &inPart) : 0;
        if (!plan.pieceRoutes.empty() || std::any_of(plan.oldOffsets.begin(), plan.oldOffsets.end(),
                                                     [](uint64_t o) { return o != kNotHeld; }))
            b.old = plat::OpenFile(target, plat::FileOpen::ReadExisting, plat::kShareRead);

        Fetches& f = b.fetches;
        f.run = &run;
        f.plan = &plan;
        f.index = &index;
        f.blobUrl = run.baseUrl + L"blobs/" + WideFromAscii(entry.hash);
        f.oldPath = target;
        f.fileSize = entry.size;
        f.oldReadable = static_cast<bool>(b.old);
        f.part = b.part;
        f.partLock = &b.partLock;
        f.progress = progress;
        f.chunks = ChunksToFetch(
            plan, b.old ? plan.oldOffsets : std::vector<uint64_t>(index.chunks.size(), kNotHeld), inPart);
        f.ready.resize(f.chunks.size());
        f.done.assign(f.chunks.size(), 0);
        f.share = share;
        if (plan.byRanges) {
            f.items = RangeRuns(index, f.chunks);
            size_t longest = 1;
            for (const auto& item : f.items)
                longest = std::max(longest, item.second);
            f.window = std::max<size_t>(kPatchWindow, longest * kPatchFetchers);
        } else {
            for (size_t k = 0; k < f.chunks.size(); ++k)
                f.items.push_back({k, 1});
        }
        const unsigned fetchers = static_cast<unsigned>(std::min<size_t>(kPatchFetchers, f.items.size()));
        for (unsigned i = 0; i < fetchers; ++i)
            b.fetchers.emplace_back(RunFetcher, &f, i);

        // In file order: each chunk into the whole file's digest, and into
        // the ".part" unless it is there already (fetched, or kept by an
        // earlier run).
        uint64_t at = first < index.chunks.size() ? index.chunks[first].offset : entry.size;
        size_t fetchAt = 0; // the next entry of f.chunks, in file order
        std::string bytes;
        for (size_t i = first; i < index.chunks.size(); ++i) {
            const ChunkEntry& c = index.chunks[i];
            bool ok = false, write = false;
            if (fetchAt < f.chunks.size() && f.chunks[fetchAt] == i) {
                std::unique_lock g(f.lock);
                f.changed.wait(g, [&] { return f.done[fetchAt] != 0 || f.stopping; });
                ok = f.done[fetchAt] == 1;
                if (ok) bytes = std::move(f.ready[fetchAt]);
                f.ready[fetchAt].clear();
                f.written = ++fetchAt;
                f.changed.notify_all();
                if (!ok)
                    *error = f.firstError.empty() ? UpdateError{UpdateErrorKind::CannotWrite} : f.firstError;
            } else {
                // In the ".part" already, held by the installed copy, or
                // written earlier in this file.
                const size_t j = inPart[i] ? i : plan.firstOf[i];
                const bool fromOld = !inPart[i] && b.old && plan.oldOffsets[i] != kNotHeld && j == i;
                write = !inPart[i];
                bytes.resize(c.size);
                ChunkDigest digest;
                std::lock_guard g(b.partLock);
                plat::FileHandle source = fromOld ? b.old : b.part;
                ok = plat::SeekFile(source, fromOld ? plan.oldOffsets[i] : index.chunks[j].offset) &&
                     ReadFully(source, bytes.data(), c.size) && DigestOf(bytes.data(), c.size, &digest) &&
                     digest == c.digest;
                if (!ok) *error = {UpdateErrorKind::DamagedFile}; // the installed copy changed since
            }
            if (!ok) break;
            if (write) {
                std::lock_guard g(b.partLock);
                if (!plat::SeekFile(b.part, c.offset) || !WriteFully(b.part, bytes.data(), c.size)) {
                    *error = {UpdateErrorKind::CannotWrite};
                    break;
                }
            }
            plat::Sha256Add(b.whole, bytes.data(), c.size);
            at += c.size;
            if (TransfersMustStop()) {
                *error = {UpdateErrorKind::CannotWrite};
                break;
            }
        }
        if (at == entry.size && error->empty()) {
            uint8_t digest[32];
            const bool digested = plat::Sha256Finish(b.whole, digest);
            b.whole = {};
            if (!digested || HexFromBytes(digest, 32) != entry.hash)
                *error = {UpdateErrorKind::DamagedFile};
            else if (g_flushDownloads && !plat::FlushFile(b.part))
                *error = {UpdateErrorKind::CannotWrite};
            else
                built = true;
        } else if (error->empty()) {
            *error = {UpdateErrorKind::DamagedFile};
        }
    } // the fetchers end, the files close

    if (!built) {
        // A stop, or a failure that passes (a lost connection), keeps every
        // chunk proven in the ".part" for the next try.
        if (!TransfersMustStop() && CourseOf(*error) != FailureCourse::Retry) plat::DeleteFileAt(partPath);
        return false;
    }
    if (!PlaceFile(partPath, target)) {
        *error = {UpdateErrorKind::FileInUse};
        plat::DeleteFileAt(partPath);
        return false;
    }
    return true;
}
