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

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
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

// Cuts the installed copy with the index's sizes and records, for every
// chunk of the new file, where the copy holds the same bytes. A copy that
// cannot be read holds nothing.
void FindHeldChunks(const std::wstring& path, const ChunkIndex& index, std::vector<uint64_t>* offsets) {
    offsets->assign(index.chunks.size(), kNotHeld);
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
                if (g_shutdownRequested) break;
            }
        }
        if (start == filled || g_shutdownRequested) break;
        const size_t length = NextChunkLength(buffer.data() + start, filled - start, index.sizes);
        ChunkDigest digest;
        if (DigestOf(buffer.data() + start, length, &digest)) {
            auto range = std::equal_range(needed.byDigest.begin(), needed.byDigest.end(),
                                          std::make_pair(digest, size_t{0}),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto it = range.first; it != range.second; ++it)
                if (index.chunks[it->second].size == length) (*offsets)[it->second] = offset;
        }
        start += length;
        offset += length;
    }
    plat::CloseFile(file);
}

// The chunks to fetch: those neither held nor the same as an earlier chunk
// of the new file (which is copied from the ".part" once written there).
std::vector<size_t> ChunksToFetch(const ChunkIndex& index, const std::vector<uint64_t>& offsets,
                                  size_t from) {
    std::vector<std::pair<ChunkDigest, size_t>> seen;
    std::vector<size_t> fetch;
    for (size_t i = 0; i < index.chunks.size(); ++i) {
        const ChunkDigest& d = index.chunks[i].digest;
        auto at = std::lower_bound(seen.begin(), seen.end(), std::make_pair(d, size_t{0}));
        const bool earlier = at != seen.end() && at->first == d;
        if (!earlier) seen.insert(at, {d, i});
        if (i >= from && offsets[i] == kNotHeld && !earlier) fetch.push_back(i);
    }
    return fetch;
}

// The earlier position of the same chunk in the new file, or `i` itself.
size_t FirstOccurrence(const ChunkIndex& index, size_t i) {
    for (size_t j = 0; j < i; ++j)
        if (index.chunks[j].digest == index.chunks[i].digest && index.chunks[j].size == index.chunks[i].size)
            return j;
    return i;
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

bool PlanPatch(const UpdateRun& run, const ManifestEntry& entry, const ChunkIndexRef& ref,
               uint64_t wholeTransfer, PatchPlan* plan) {
    *plan = PatchPlan{};
    const std::wstring target = run.gameFolder + entry.path;
    plat::FileInfo old, part;
    const bool haveOld = plat::GetFileInfo(target, &old) && !(old.attributes & plat::kAttrDirectory);
    const bool havePart = plat::GetFileInfo(target + L".part", &part) &&
                          !(part.attributes & plat::kAttrDirectory) && part.size > 0 &&
                          part.size <= entry.size;
    if (!haveOld && !havePart) return false; // a fresh install: whole blobs are as good and fewer requests
    std::wstring why;
    if (!FetchIndex(run, entry.size, ref, &plan->index, &why)) {
        WriteLog(L"index des morceaux refus\u00E9 (" + entry.path + L") : " + why +
                 L" ; fichier t\u00E9l\u00E9charg\u00E9 en entier");
        return false;
    }
    plan->indexBytes = ref.size;
    if (haveOld)
        FindHeldChunks(target, plan->index, &plan->oldOffsets);
    else
        plan->oldOffsets.assign(plan->index.chunks.size(), kNotHeld);
    // The .part's whole chunks count as held until it is read and proven.
    size_t first = 0;
    if (havePart) {
        plan->partBytes = part.size;
        while (first < plan->index.chunks.size() &&
               plan->index.chunks[first].offset + plan->index.chunks[first].size <= part.size)
            ++first;
    }
    for (size_t i : ChunksToFetch(plan->index, plan->oldOffsets, first)) {
        plan->fetchBytes += plan->index.chunks[i].storedSize;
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
    const ChunkIndex* index;
    DownloadProgress* progress;
    std::vector<size_t> chunks; // positions in the index, in file order
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;                // the next entry of `chunks` to take
    size_t written = 0;             // entries of `chunks` the writer has used
    std::vector<std::string> ready; // per entry: the chunk's bytes once proven
    std::vector<uint8_t> done;      // per entry: 1 fetched and proven, 2 failed
    bool stopping = false;
    UpdateError firstError;
};

// One chunk fetched and proven; it is fetched again once when its bytes fail.
bool FetchChunk(Fetches* f, const ChunkEntry& c, std::string* bytes, UpdateError* error) {
    const std::wstring url = f->run->baseUrl + L"chunks/" + WideFromAscii(HexFromChunkDigest(c.digest));
    for (int attempt = 0; attempt < 2 && !g_shutdownRequested; ++attempt) {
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
    if (g_shutdownRequested && error->empty()) *error = {UpdateErrorKind::CannotWrite};
    return false;
}

void RunFetcher(Fetches* f) {
    for (;;) {
        size_t k;
        {
            std::unique_lock g(f->lock);
            f->changed.wait(g, [&] {
                return f->stopping || f->next >= f->chunks.size() || f->next < f->written + kPatchWindow;
            });
            if (f->stopping || f->next >= f->chunks.size()) return;
            k = f->next++;
        }
        std::string bytes;
        UpdateError error;
        const bool ok = FetchChunk(f, f->index->chunks[f->chunks[k]], &bytes, &error);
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

// Reads the ".part" an earlier run left from its start and keeps the whole
// chunks that prove themselves; the file is cut after the last of them.
// Returns how many chunks it holds.
size_t ProvePart(Build* b, const ChunkIndex& index, uint64_t partBytes) {
    size_t proven = 0;
    uint64_t at = 0;
    std::string bytes;
    while (proven < index.chunks.size() && at + index.chunks[proven].size <= partBytes) {
        const ChunkEntry& c = index.chunks[proven];
        bytes.resize(c.size);
        ChunkDigest digest;
        if (!ReadFully(b->part, bytes.data(), c.size) || !DigestOf(bytes.data(), c.size, &digest) ||
            digest != c.digest)
            break;
        plat::Sha256Add(b->whole, bytes.data(), c.size);
        at += c.size;
        ++proven;
    }
    plat::SeekFile(b->part, at);
    plat::TruncateFileHere(b->part);
    return proven;
}

} // namespace

bool ApplyPatch(const UpdateRun& run, const ManifestEntry& entry, const PatchPlan& plan,
                DownloadProgress* progress, UpdateError* error) {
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
        const size_t first = resumed ? ProvePart(&b, index, plan.partBytes) : 0;
        if (std::any_of(plan.oldOffsets.begin(), plan.oldOffsets.end(),
                        [](uint64_t o) { return o != kNotHeld; }))
            b.old = plat::OpenFile(target, plat::FileOpen::ReadExisting, plat::kShareRead);

        Fetches& f = b.fetches;
        f.run = &run;
        f.index = &index;
        f.progress = progress;
        f.chunks = ChunksToFetch(
            index, b.old ? plan.oldOffsets : std::vector<uint64_t>(index.chunks.size(), kNotHeld), first);
        f.ready.resize(f.chunks.size());
        f.done.assign(f.chunks.size(), 0);
        const unsigned fetchers = static_cast<unsigned>(std::min<size_t>(kPatchFetchers, f.chunks.size()));
        for (unsigned i = 0; i < fetchers; ++i)
            b.fetchers.emplace_back(RunFetcher, &f);

        uint64_t at = first < index.chunks.size() ? index.chunks[first].offset : entry.size;
        size_t fetchAt = 0; // the next entry of f.chunks, in file order
        std::string bytes;
        for (size_t i = first; i < index.chunks.size(); ++i) {
            const ChunkEntry& c = index.chunks[i];
            bool ok = false;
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
                // Held by the installed copy, or written earlier in this file.
                const size_t j = FirstOccurrence(index, i);
                const bool fromOld = b.old && plan.oldOffsets[i] != kNotHeld && j == i;
                plat::FileHandle source = fromOld ? b.old : b.part;
                bytes.resize(c.size);
                ChunkDigest digest;
                ok = plat::SeekFile(source, fromOld ? plan.oldOffsets[i] : index.chunks[j].offset) &&
                     ReadFully(source, bytes.data(), c.size) && DigestOf(bytes.data(), c.size, &digest) &&
                     digest == c.digest && plat::SeekFile(b.part, at);
                if (!ok) *error = {UpdateErrorKind::DamagedFile}; // the installed copy changed since
            }
            if (!ok) break;
            if (!WriteFully(b.part, bytes.data(), c.size)) {
                *error = {UpdateErrorKind::CannotWrite};
                break;
            }
            plat::Sha256Add(b.whole, bytes.data(), c.size);
            at += c.size;
            if (g_shutdownRequested) {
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
        if (!g_shutdownRequested) plat::DeleteFileAt(partPath);
        return false;
    }
    plat::SetFileAttributesTo(target, plat::kAttrNormal); // clears read-only, hidden, system
    if (!plat::MoveFileTo(partPath, target, plat::kMoveReplaceExisting | plat::kMoveWriteThrough)) {
        *error = {UpdateErrorKind::FileInUse};
        plat::DeleteFileAt(partPath);
        return false;
    }
    return true;
}
