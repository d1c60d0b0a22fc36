// Blob downloads; see downloads.h.
#include "update/downloads.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/system.h"
#include "update/download_controls.h"
#include "update/http_client.h"
#include "update/mirrors.h"
#include "update/retry_schedule.h"
#include "update/speed_limit.h"
#include "update/transfer_count.h"
#include "update/update_status.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

namespace {

// From this size on a blob is stored behind the network (StoreBehind).
constexpr uint64_t kStoreBehindFrom = 4ull << 20;

// State of one blob download, handed to the file sink.
struct DownloadContext {
    DownloadProgress* progress;          // told of every chunk
    plat::FileHandle file;               // the open ".part"
    plat::HashHandle hash;               // running SHA-256 of the received bytes
    uint64_t received = 0;               // decoded bytes accepted so far
    uint64_t expectedSize = 0;           // the listed size: the most the sink accepts
    double ratio = 1.0;                  // transfer size / file size, to count progress in wire bytes
    class StoreBehind* behind = nullptr; // stores the chunks of a large blob on its own thread
};

// Writes a chunk to the ".part" and adds it to the digest.
bool Store(DownloadContext* d, const void* data, uint32_t size) {
    uint32_t written = 0;
    return plat::WriteFile(d->file, data, size, &written) && written == size &&
           plat::Sha256Add(d->hash, data, size);
}

// Stores a large blob's chunks on a thread of its own while the network
// thread reads the next ones: each chunk is copied into one of a few
// buffers, which the storing thread writes, hashes and hands back. Writing
// and hashing a chunk under Wine takes about as long as receiving it, so
// taking turns on one thread left the connection idle half the time.
//
// With the flush on, the storing thread also flushes after every
// kFlushStretch bytes, so that the flush before the move finds little left
// to write instead of the whole blob.
class StoreBehind {
  public:
    explicit StoreBehind(DownloadContext* context) : context_(context) {
        for (char*& buffer : buffers_) {
            buffer = static_cast<char*>(::operator new[](kChunk, std::align_val_t{32}));
            free_.push_back(buffer);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~StoreBehind() {
        Finish();
        for (char* buffer : buffers_)
            ::operator delete[](buffer, std::align_val_t{32});
    }

    // Queues a copy of the chunk; false once storing has failed.
    bool Push(const void* data, uint32_t size) {
        std::unique_lock g(lock_);
        changed_.wait(g, [&] { return !free_.empty() || failed_; });
        if (failed_) return false;
        char* buffer = free_.back();
        free_.pop_back();
        std::memcpy(buffer, data, size);
        queued_.push_back({buffer, size});
        changed_.notify_all();
        return true;
    }

    // Waits until every queued chunk is stored; false when one failed.
    bool Finish() {
        {
            std::lock_guard g(lock_);
            ended_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        return !failed_;
    }

  private:
    static constexpr uint32_t kChunk = 262144; // the most a chunk holds
    static constexpr uint64_t kFlushStretch = 64ull << 20;

    struct Queued {
        char* buffer;
        uint32_t size;
    };

    void Run() {
        uint64_t sinceFlush = 0;
        for (;;) {
            Queued next;
            {
                std::unique_lock g(lock_);
                changed_.wait(g, [&] { return !queued_.empty() || ended_; });
                if (queued_.empty()) return;
                next = queued_.front();
                queued_.pop_front();
            }
            bool stored = !failed_ && Store(context_, next.buffer, next.size);
            sinceFlush += next.size;
            if (stored && g_flushDownloads && sinceFlush >= kFlushStretch) {
                stored = plat::FlushFile(context_->file);
                sinceFlush = 0;
            }
            std::lock_guard g(lock_);
            if (!stored) failed_ = true;
            free_.push_back(next.buffer);
            changed_.notify_all();
        }
    }

    DownloadContext* context_;
    char* buffers_[4];
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char*> free_;
    std::deque<Queued> queued_;
    std::atomic<bool> failed_{false};
    bool ended_ = false;
    std::thread thread_;
};

bool WriteToPart(void* context, const void* data, uint32_t size) {
    auto* d = static_cast<DownloadContext*>(context);
    // A body longer than listed is refused before a byte of it is written.
    if (d->received + size > d->expectedSize) return false;
    if (!(d->behind ? d->behind->Push(data, size) : Store(d, data, size))) return false;
    d->received += size;
    if (d->progress) d->progress->Add(static_cast<double>(size) * d->ratio);
    return true;
}

} // namespace

bool g_flushDownloads = true;

namespace {

// A new, empty ".part". Its folders are made only when they are missing:
// for thousands of small files into folders that exist, a call to make
// each folder again costs more than the file's own download.
plat::FileHandle CreatePart(const UpdateRun& run, const std::wstring& partPath) {
    plat::FileHandle file = plat::OpenFile(partPath, plat::FileOpen::CreateAlways, plat::kShareNone);
    if (file || plat::LastError() != plat::kErrorPathNotFound) return file;
    CreateFoldersFor(run.gameFolder, partPath);
    return plat::OpenFile(partPath, plat::FileOpen::CreateAlways, plat::kShareNone);
}

// A ".part" an earlier run left, reopened with its bytes added to the digest;
// its size, or 0 with a fresh, empty ".part" when there is none to go on from.
uint64_t OpenPart(const UpdateRun& run, const std::wstring& partPath, uint64_t fileSize,
                  DownloadContext* context) {
    plat::FileInfo info;
    if (fileSize >= kResumedFileBytes && plat::GetFileInfo(partPath, &info) &&
        !(info.attributes & plat::kAttrDirectory) && info.size > 0 && info.size <= fileSize) {
        context->file = plat::OpenFile(partPath, plat::FileOpen::UpdateExisting, plat::kShareNone);
        if (context->file) {
            const HashBlockLease block;
            char* buffer = block.bytes();
            uint64_t read = 0;
            uint32_t got = 0;
            while (read < info.size && plat::ReadFile(context->file, buffer, kHashBlockBytes, &got) &&
                   got > 0) {
                plat::Sha256Add(context->hash, buffer, got);
                read += got;
            }
            if (read == info.size) return read;
            plat::CloseFile(context->file);
        }
    }
    context->file = CreatePart(run, partPath);
    return 0;
}

// One attempt at the blob: from `resumeFrom` on with a range request, or
// whole. Fills the ".part" through `context`.
bool FetchInto(const UpdateRun& run, const std::wstring& hash, uint64_t fileSize, uint64_t resumeFrom,
               DownloadContext* context, UpdateError* error) {
    const std::wstring url = run.baseUrl + L"blobs/" + hash;
    if (resumeFrom == fileSize) return true; // the ".part" holds it all; its digest decides
    auto fetch = [&] {
        return resumeFrom > 0 ? FetchUrlFrom(url, resumeFrom, fileSize, WriteToPart, context, error)
                              : FetchUrl(url, WriteToPart, context, error);
    };
    if (fileSize < kStoreBehindFrom) return fetch();
    StoreBehind behind(context);
    context->behind = &behind;
    const bool fetched = fetch();
    const bool stored = behind.Finish();
    context->behind = nullptr;
    if (fetched && !stored) *error = {UpdateErrorKind::CannotWrite};
    return fetched && stored;
}

} // namespace

bool PlaceFile(const std::wstring& partPath, const std::wstring& targetPath) {
    constexpr uint32_t kFlags = plat::kMoveReplaceExisting | plat::kMoveWriteThrough;
    if (plat::MoveFileTo(partPath, targetPath, kFlags)) return true;
    // A read-only target is not replaced: it is made a plain file first (the
    // move's own call is saved for the many files that are not read-only).
    return plat::SetFileAttributesTo(targetPath, plat::kAttrNormal) &&
           plat::MoveFileTo(partPath, targetPath, kFlags);
}

bool DownloadBlob(const UpdateRun& run, const std::wstring& hash, const std::wstring& targetPath,
                  const std::string& expectedHash, uint64_t fileSize, DownloadProgress* progress,
                  UpdateError* error, uint64_t transferSize) {
    const std::wstring partPath = targetPath + L".part";
    for (int attempt = 0; attempt < 2; ++attempt) {
        DownloadContext context;
        context.progress = progress;
        context.expectedSize = fileSize;
        context.hash = plat::Sha256Begin();
        // A second attempt starts over: what the first went on from did not prove itself.
        uint64_t resumeFrom = 0;
        if (context.hash)
            resumeFrom = attempt == 0 ? OpenPart(run, partPath, fileSize, &context)
                                      : (context.file = CreatePart(run, partPath), 0);
        if (!context.file) {
            if (context.hash) {
                uint8_t unused[32];
                plat::Sha256Finish(context.hash, unused);
            }
            *error = {UpdateErrorKind::GameFolderNotWritable};
            return false;
        }
        // A resumed transfer carries the file's own bytes; a whole one may be gzip-encoded.
        if (resumeFrom == 0 && transferSize != 0 && fileSize != 0)
            context.ratio = static_cast<double>(transferSize) / static_cast<double>(fileSize);
        context.received = resumeFrom;

        *error = {};
        bool fetched = FetchInto(run, hash, fileSize, resumeFrom, &context, error);
        if (!fetched && resumeFrom > 0 && error->kind == UpdateErrorKind::Response && !TransfersMustStop()) {
            // The server sends no ranges: the whole blob, into an emptied ".part".
            plat::Sha256Finish(context.hash, std::array<uint8_t, 32>{}.data());
            context.hash = plat::Sha256Begin();
            context.received = 0;
            if (transferSize != 0 && fileSize != 0)
                context.ratio = static_cast<double>(transferSize) / static_cast<double>(fileSize);
            resumeFrom = 0;
            *error = {};
            fetched = context.hash && plat::SeekFile(context.file, 0) &&
                      plat::TruncateFileHere(context.file) &&
                      FetchInto(run, hash, fileSize, 0, &context, error);
            if (!fetched && error->empty()) *error = {UpdateErrorKind::CannotWrite};
        }
        // The data must be on disk before the rename makes it the target, or a
        // power loss could leave a target of the right name and wrong content.
        const bool flushed = fetched && (!g_flushDownloads || plat::FlushFile(context.file));
        plat::CloseFile(context.file);
        uint8_t digest[32];
        const bool digested = context.hash && plat::Sha256Finish(context.hash, digest);

        if (!fetched || !flushed) {
            if (fetched) *error = {UpdateErrorKind::CannotWrite};
            // A closing window or a pause keeps the ".part", and so does a
            // failure that passes (the connection lost): the next try goes on
            // from it, in this run or the next.
            const bool keep = TransfersMustStop() ||
                              (fileSize >= kResumedFileBytes && CourseOf(*error) == FailureCourse::Retry);
            if (!keep) plat::DeleteFileAt(partPath);
            return false;
        }
        if (context.received != fileSize || !digested || HexFromBytes(digest, 32) != expectedHash) {
            *error = {UpdateErrorKind::DamagedFile};
            plat::DeleteFileAt(partPath);
            if (resumeFrom > 0) continue; // what was kept was not the blob's beginning
            return false;
        }
        if (!PlaceFile(partPath, targetPath)) {
            *error = {UpdateErrorKind::FileInUse};
            plat::DeleteFileAt(partPath);
            return false;
        }
        return true;
    }
    return false;
}

void PlanDownloads(const UpdateRun& run, const Manifest& manifest, DownloadList* downloads) {
    const size_t count = downloads->entries.size();
    downloads->plans.assign(count, DownloadPlan{});
    downloads->totalTransfer = 0;
    size_t examined = 0;
    for (size_t k = 0; k < count; ++k) {
        const ManifestEntry& entry = *downloads->entries[k];
        DownloadPlan& plan = downloads->plans[k];
        const uint64_t whole = TransferSize(entry, manifest);
        const auto ref = manifest.chunkIndexes.find(entry.hash);
        if (ref != manifest.chunkIndexes.end() && !g_shutdownRequested) {
            PublishStatus(run.window, [&](UpdateStatus& s) {
                s.phase = UpdatePhase::CheckingFiles;
                s.item = entry.path;
                s.done = static_cast<double>(++examined);
                s.total = static_cast<double>(count);
            });
            auto patch = std::make_shared<PatchPlan>();
            if (PlanPatch(run, entry, ref->second, whole, patch.get())) {
                plan.transfer = patch->indexBytes + patch->fetchBytes;
                plan.diskNeed = entry.size - std::min(entry.size, patch->partBytes);
                plan.patch = std::move(patch);
                downloads->totalTransfer += plan.transfer;
                continue;
            }
        }
        // Whole, going on from a ".part" an earlier run kept: the rest comes
        // in the file's own bytes.
        plat::FileInfo part;
        const uint64_t kept = entry.size >= kResumedFileBytes &&
                                      plat::GetFileInfo(run.gameFolder + entry.path + L".part", &part) &&
                                      !(part.attributes & plat::kAttrDirectory) && part.size <= entry.size
                                  ? part.size
                                  : 0;
        plan.transfer = kept > 0 ? entry.size - kept : whole;
        plan.diskNeed = entry.size - kept;
        downloads->totalTransfer += plan.transfer;
    }
}

uint64_t SpaceMarginFor(uint64_t need) {
    return need / 100 + (64ull << 20);
}

bool EnoughSpaceFor(const UpdateRun& run, const DownloadList& downloads, UpdateError* error) {
    uint64_t need = 0;
    for (size_t k = 0; k < downloads.entries.size(); ++k)
        need += downloads.plans.empty() ? downloads.entries[k]->size : downloads.plans[k].diskNeed;
    if (need == 0) return true;
    need += SpaceMarginFor(need);
    uint64_t free = 0;
    if (!plat::FreeDiskSpace(run.gameFolder, &free) || free >= need) return true;
    *error = {UpdateErrorKind::NotEnoughSpace};
    error->bytes = need;
    return false;
}

unsigned g_downloadTransfers = 0;

namespace {

// One file of the download list as the run's transfers share it.
struct QueuedFile {
    int retries = 0;                        // passing failures since the file last made progress
    uint64_t heldAtFailure = 0;             // what its ".part" held at the last failure
    std::vector<bool> excluded;             // per mirror: its answer for this file was wrong
    std::shared_ptr<const PatchPlan> patch; // the plan, refreshed after a stop (what the ".part" holds)
};

// What the run's transfers share, under `lock`.
struct Downloads {
    const UpdateRun* run;
    const DownloadList* list;
    const Manifest* manifest;
    InstallState* state;
    DownloadProgress* progress;

    std::mutex lock;
    std::condition_variable changed;      // work to take, a file done, the run's end
    std::condition_variable countChanged; // for the transfers the count leaves out
    std::deque<size_t> queue;             // files to take, the next first
    // Files waiting to be tried again, with the tick at which they may be:
    // a wait holds no transfer, which goes on with other files meanwhile.
    std::vector<std::pair<uint32_t, size_t>> later;
    UpdateError laterReason; // why the last of them waits, for the card
    std::vector<QueuedFile> files;
    size_t unfinished = 0;       // files not yet in place
    std::set<std::wstring> busy; // the paths being fetched (a list may name one twice)
    unsigned active = 0;         // transfers fetching right now
    unsigned fixedCount = 0;     // g_downloadTransfers; 0: the control decides
    TransferCountControl control;
    MirrorSet mirrors;
    std::vector<FetcherShare*> shares; // of the files fetched by ranges right now
    int retries = 0;                   // passing failures since a file last came whole
    bool failed = false;
    bool pausedShown = false;
    UpdateError firstError;
    uint32_t random = 0; // for the waits' random part
};

unsigned CountNow(const Downloads& d) {
    return d.fixedCount ? d.fixedCount : d.control.count;
}

// The transfers the count leaves free go to the files fetched by ranges, as
// more fetchers of theirs: one file alone fills the line. Under the lock.
void ShareOutTransfers(Downloads* d) {
    if (d->shares.empty()) return;
    const unsigned spare = CountNow(*d) > d->active ? CountNow(*d) - d->active : 0;
    const unsigned each = spare / static_cast<unsigned>(d->shares.size());
    for (FetcherShare* share : d->shares)
        share->allowed = 1 + each;
}

// Fetchers beyond the first of the files fetched by ranges. Under the lock.
unsigned ExtraFetchers(const Downloads& d) {
    unsigned extra = 0;
    for (const FetcherShare* share : d.shares)
        extra += share->fetching;
    return extra;
}

void OnBytes(void* context, double bytes) {
    auto* d = static_cast<Downloads*>(context);
    std::unique_lock g(d->lock);
    const unsigned before = d->control.count;
    // Every transfer had work: files wait to be taken (the moments between
    // two files of a transfer are part of what the count costs), or as many
    // fetch as the count asks.
    const bool busy = !d->queue.empty() || d->active + ExtraFetchers(*d) >= d->control.count;
    const unsigned now = AddTransferBytes(&d->control, static_cast<uint64_t>(bytes), busy, plat::TickCount());
    if (now == before) return;
    ShareOutTransfers(d);
    d->countChanged.notify_all();
    g.unlock();
    WriteLog(L"transferts simultan\u00E9s : " + std::to_wstring(now));
}

void OnFirstByte(void* context, uint32_t ms) {
    auto* d = static_cast<Downloads*>(context);
    std::lock_guard g(d->lock);
    NoteRequestLatency(&d->control, ms);
}

uint32_t NextRandom(Downloads* d) {
    d->random ^= d->random << 13;
    d->random ^= d->random >> 17;
    d->random ^= d->random << 5;
    return d->random;
}

// The next file a transfer may take: the first whose path is not being
// fetched; SIZE_MAX when there is none.
size_t TakeNext(Downloads* d) {
    for (auto at = d->queue.begin(); at != d->queue.end(); ++at) {
        const std::wstring key = FileNameKey(d->list->entries[*at]->path);
        if (d->busy.contains(key)) continue;
        const size_t k = *at;
        d->queue.erase(at);
        d->busy.insert(key);
        return k;
    }
    return SIZE_MAX;
}

// The ".part" a stop or a passing failure kept for a file patched by chunks
// holds its first chunks: the next try proves and keeps them.
std::shared_ptr<const PatchPlan> PlanAfterStop(const std::shared_ptr<const PatchPlan>& plan,
                                               const std::wstring& partPath) {
    plat::FileInfo part;
    if (!plan || !plat::GetFileInfo(partPath, &part) || (part.attributes & plat::kAttrDirectory)) return plan;
    auto again = std::make_shared<PatchPlan>(*plan);
    again->partBytes = part.size;
    return again;
}

// One try at file k from mirror `mirror`: by chunks when it has a plan, else
// whole; a patch that fails for a reason of its own (not a pause, not a
// passing failure) gives way to the whole blob, as it always has.
bool FetchFile(Downloads* d, size_t k, size_t mirror, std::shared_ptr<const PatchPlan> patch,
               UpdateError* reason, uint64_t* proven) {
    const ManifestEntry& entry = *d->list->entries[k];
    UpdateRun run = *d->run;
    run.baseUrl = d->mirrors.mirrors[mirror].baseUrl;
    bool downloaded = false;
    if (patch) {
        FetcherShare share;
        if (patch->byRanges) {
            std::lock_guard g(d->lock);
            d->shares.push_back(&share);
            ShareOutTransfers(d);
        }
        downloaded = ApplyPatch(run, entry, *patch, d->progress, reason, patch->byRanges ? &share : nullptr);
        if (patch->byRanges) {
            std::lock_guard g(d->lock);
            std::erase(d->shares, &share);
            *proven = share.proven;
        }
        if (downloaded || TransfersMustStop() || CourseOf(*reason) == FailureCourse::Retry) return downloaded;
        WriteLog(L"correctif par morceaux abandonn\u00E9 (" + entry.path + L") : " + LogReason(*reason) +
                 L" ; fichier t\u00E9l\u00E9charg\u00E9 en entier");
        *reason = {};
        std::lock_guard g(d->lock);
        d->files[k].patch = nullptr;
    }
    return DownloadBlob(run, WideFromUtf8(entry.hash), run.gameFolder + entry.path, entry.hash, entry.size,
                        d->progress, reason, TransferSize(entry, *d->manifest));
}

// What a failed try of file k on `mirror` leads to, under the lock: true
// when the file goes back in the queue (at once, or after `*waitMs`), false
// when the run fails. `proven`: the bytes a try by ranges proved.
bool AfterFailure(Downloads* d, size_t k, size_t mirror, const UpdateError& reason, uint64_t proven,
                  uint32_t* waitMs) {
    QueuedFile& file = d->files[k];
    const std::wstring& path = d->list->entries[k]->path;
    const uint32_t now = plat::TickCount();
    *waitMs = 0;
    const FailureCourse course = CourseOf(reason);
    if (course == FailureCourse::Elsewhere) {
        file.excluded.resize(d->mirrors.mirrors.size());
        file.excluded[mirror] = true;
        const size_t next = PickMirror(d->mirrors, now, file.excluded);
        if (next != SIZE_MAX) {
            WriteLog(L"miroir " + d->mirrors.mirrors[next].baseUrl + L" pour " + path + L" : " +
                     LogReason(reason) + L" sur " + d->mirrors.mirrors[mirror].baseUrl);
            return true;
        }
        return false; // no other server: the answer would be the same
    }
    if (course != FailureCourse::Retry) return false;
    MirrorFailed(&d->mirrors, mirror, now);
    // A file whose tries each bring more (a large one over a line that
    // breaks now and then: its ".part" grows, or its ranges prove chunks)
    // is not given up: its count starts again.
    plat::FileInfo part;
    const uint64_t held = plat::GetFileInfo(d->run->gameFolder + path + L".part", &part) ? part.size : 0;
    if (held > file.heldAtFailure || proven > 0) file.retries = 0;
    file.heldAtFailure = held;
    if (++file.retries > kRetriesPerFile || ++d->retries > kRetriesPerRun) return false;
    const size_t next = PickMirror(d->mirrors, now, file.excluded);
    if (next != SIZE_MAX && next != mirror && !MirrorRests(d->mirrors, next, now)) {
        WriteLog(L"nouvelle tentative " + std::to_wstring(file.retries) + L" de " + path + L" sur " +
                 d->mirrors.mirrors[next].baseUrl + L" : " + LogReason(reason) + L" sur " +
                 d->mirrors.mirrors[mirror].baseUrl);
        return true;
    }
    *waitMs = RetryWaitMs(file.retries, NextRandom(d), reason);
    WriteLog(L"nouvelle tentative " + std::to_wstring(file.retries) + L" de " + path + L" dans " +
             std::to_wstring((*waitMs + 500) / 1000) + L" s : " + LogReason(reason));
    return true;
}

// Files whose wait to be tried again is over go back to the front of the
// queue; what the card says about the waits follows. Under the lock.
// Returns the ms until the next file's wait ends (0: none waits).
uint32_t TakeUpWaitingFiles(Downloads* d) {
    const uint32_t now = plat::TickCount();
    uint32_t soonest = 0;
    for (auto at = d->later.begin(); at != d->later.end();) {
        const int32_t left = static_cast<int32_t>(at->first - now);
        if (left <= 0 || g_shutdownRequested) {
            if (!g_shutdownRequested) d->queue.push_front(at->second);
            at = d->later.erase(at);
            continue;
        }
        if (soonest == 0 || static_cast<uint32_t>(left) < soonest) soonest = static_cast<uint32_t>(left);
        ++at;
    }
    d->progress->Retrying((soonest + 999) / 1000, d->laterReason);
    return soonest;
}

void Transfer(Downloads* d, unsigned slot) {
    for (;;) {
        size_t k = SIZE_MAX, mirror = 0;
        std::shared_ptr<const PatchPlan> patch;
        {
            std::unique_lock g(d->lock);
            for (;;) {
                if (d->failed || d->unfinished == 0) return;
                const bool paused = DownloadsPaused() && !g_shutdownRequested;
                if (paused != d->pausedShown && d->active == 0) {
                    d->pausedShown = paused;
                    d->progress->Paused(paused);
                }
                const uint32_t nextWait = d->later.empty() ? 0 : TakeUpWaitingFiles(d);
                if (g_shutdownRequested && d->active == 0) {
                    d->failed = true;
                    d->firstError = {UpdateErrorKind::CannotWrite};
                    d->changed.notify_all();
                    return;
                }
                const bool counted = slot < CountNow(*d);
                if (!paused && !g_shutdownRequested && counted && d->active < CountNow(*d) &&
                    (k = TakeNext(d)) != SIZE_MAX)
                    break;
                // A pause, a count that leaves this transfer out, no file
                // free, or only files that wait to be tried again: looked at
                // again when anything changes, and at least every tenth of a
                // second for the pause and the closing window. A transfer
                // that has nothing but waiting files lets the time pass (the
                // platform's clock: a fake one moves then).
                if (paused) {
                    g.unlock();
                    WaitWhilePaused(100);
                    g.lock();
                } else if (!counted) {
                    d->countChanged.wait_for(g, std::chrono::milliseconds(100));
                } else if (nextWait > 0 && d->queue.empty()) {
                    g.unlock();
                    plat::SleepMs(std::min<uint32_t>(nextWait, 250));
                    g.lock();
                } else {
                    d->changed.wait_for(g, std::chrono::milliseconds(100));
                }
            }
            d->active++;
            ShareOutTransfers(d);
            mirror = PickMirror(d->mirrors, plat::TickCount(), d->files[k].excluded);
            patch = d->files[k].patch;
        }
        const ManifestEntry& entry = *d->list->entries[k];
        d->progress->Started(entry.path);
        UpdateError reason;
        uint64_t proven = 0; // by ranges: what the try proved, wherever in the file
        const bool downloaded = FetchFile(d, k, mirror, patch, &reason, &proven);
        d->progress->Finished(entry.path);
        plat::FileInfo info;
        const std::wstring target = d->run->gameFolder + entry.path;
        const bool known = downloaded && plat::GetFileInfo(target, &info);

        std::lock_guard g(d->lock);
        d->active--;
        ShareOutTransfers(d);
        d->busy.erase(FileNameKey(entry.path));
        uint32_t waitMs = 0;
        if (downloaded) {
            if (known) (*d->state)[entry.path] = InstallRecord{info.size, info.lastWriteTime, entry.hash};
            MirrorWorked(&d->mirrors, mirror);
            d->unfinished--;
            d->retries = 0;
        } else if (d->failed) {
            // The run is ending already: this transfer was in flight.
            WriteLog(L"t\u00E9l\u00E9chargement en \u00E9chec : " + LogReason(reason));
        } else if (TransfersPausedNow() && !g_shutdownRequested) {
            // Paused: the file goes on from its ".part" after the pause.
            d->files[k].patch = PlanAfterStop(d->files[k].patch, target + L".part");
            d->queue.push_front(k);
        } else if (!g_shutdownRequested && AfterFailure(d, k, mirror, reason, proven, &waitMs)) {
            d->files[k].patch = PlanAfterStop(d->files[k].patch, target + L".part");
            if (waitMs == 0) {
                d->queue.push_front(k);
            } else {
                d->later.push_back({plat::TickCount() + waitMs, k});
                d->laterReason = reason;
                TakeUpWaitingFiles(d);
            }
        } else {
            WriteLog(L"t\u00E9l\u00E9chargement en \u00E9chec : " + LogReason(reason));
            if (!d->failed)
                d->firstError = g_shutdownRequested ? UpdateError{UpdateErrorKind::CannotWrite} : reason;
            d->failed = true;
        }
        d->changed.notify_all();
    }
}

} // namespace

bool DownloadAll(const UpdateRun& run, const DownloadList& downloads, const Manifest& manifest,
                 InstallState* state, UpdateError* error) {
    DownloadProgress progress(run.window, static_cast<double>(downloads.totalTransfer));
    Downloads d;
    d.run = &run;
    d.list = &downloads;
    d.manifest = &manifest;
    d.state = state;
    d.progress = &progress;
    d.files.resize(downloads.entries.size());
    for (size_t k = 0; k < downloads.entries.size(); ++k) {
        d.queue.push_back(k);
        if (!downloads.plans.empty()) d.files[k].patch = downloads.plans[k].patch;
    }
    d.unfinished = downloads.entries.size();
    if (d.unfinished == 0) return true;
    d.mirrors = MirrorSetFor(run.baseUrl, manifest.mirrors, run.mirrorUrls);
    d.fixedCount = g_downloadTransfers;
    // As many transfers as there are files, and a file fetched by ranges
    // counts for as many as it has fetchers.
    size_t most = downloads.entries.size();
    for (const DownloadPlan& plan : downloads.plans)
        if (plan.patch && plan.patch->byRanges) most += kPatchFetchers - 1;
    StartTransferCount(&d.control, plat::TickCount(),
                       static_cast<unsigned>(std::min<size_t>(kMostTransfers, most)));
    d.random = (plat::TickCount() * 2654435761u ^ plat::CurrentProcessId()) | 1u;
    if (!d.fixedCount) {
        progress.Observe(OnBytes, &d);
        SetFirstByteObserver(OnFirstByte, &d);
    }
    SetTransfersControlled(true);
    ResetDownloadThrottle();

    // As many threads as the most transfers the run may need; the count
    // decides how many of them fetch. The calling thread is one of them.
    const size_t threads =
        std::min<size_t>(d.fixedCount ? d.fixedCount : kMostTransfersFar, downloads.entries.size());
    std::vector<std::thread> others;
    try {
        for (size_t i = 1; i < threads; ++i)
            others.emplace_back(Transfer, &d, static_cast<unsigned>(i));
    } catch (const std::system_error&) {
        // No more threads: the run goes on with those it has.
    }
    Transfer(&d, 0);
    for (std::thread& t : others)
        t.join();
    SetTransfersControlled(false);
    SetFirstByteObserver(nullptr, nullptr);
    if (d.pausedShown) progress.Paused(false);
    progress.Retrying(0, {});
    if (d.failed) *error = d.firstError;
    return !d.failed;
}
