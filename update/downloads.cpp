// Blob downloads; see downloads.h.
#include "update/downloads.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/system.h"
#include "update/http_client.h"
#include "update/update_status.h"

#include <algorithm>
#include <array>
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

// A ".part" an earlier run left, reopened with its bytes added to the digest;
// its size, or 0 with a fresh, empty ".part" when there is none to go on from.
uint64_t OpenPart(const std::wstring& partPath, uint64_t fileSize, DownloadContext* context) {
    plat::FileInfo info;
    if (fileSize >= kResumedFileBytes && plat::GetFileInfo(partPath, &info) &&
        !(info.attributes & plat::kAttrDirectory) && info.size > 0 && info.size <= fileSize) {
        context->file = plat::OpenFile(partPath, plat::FileOpen::UpdateExisting, plat::kShareNone);
        if (context->file) {
            char* buffer = HashBlock();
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
    context->file = plat::OpenFile(partPath, plat::FileOpen::CreateAlways, plat::kShareNone);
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

bool DownloadBlob(const UpdateRun& run, const std::wstring& hash, const std::wstring& targetPath,
                  const std::string& expectedHash, uint64_t fileSize, DownloadProgress* progress,
                  UpdateError* error, uint64_t transferSize) {
    const std::wstring partPath = targetPath + L".part";
    CreateFoldersFor(run.gameFolder, targetPath);

    for (int attempt = 0; attempt < 2; ++attempt) {
        DownloadContext context;
        context.progress = progress;
        context.expectedSize = fileSize;
        context.hash = plat::Sha256Begin();
        // A second attempt starts over: what the first went on from did not prove itself.
        uint64_t resumeFrom = 0;
        if (context.hash)
            resumeFrom = attempt == 0 ? OpenPart(partPath, fileSize, &context)
                                      : (context.file = plat::OpenFile(partPath, plat::FileOpen::CreateAlways,
                                                                       plat::kShareNone),
                                         0);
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
        if (!fetched && resumeFrom > 0 && error->kind == UpdateErrorKind::Response && !g_shutdownRequested) {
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
            // A closing window keeps the ".part": the next run goes on from it.
            if (!g_shutdownRequested) plat::DeleteFileAt(partPath);
            return false;
        }
        if (context.received != fileSize || !digested || HexFromBytes(digest, 32) != expectedHash) {
            *error = {UpdateErrorKind::DamagedFile};
            plat::DeleteFileAt(partPath);
            if (resumeFrom > 0) continue; // what was kept was not the blob's beginning
            return false;
        }
        plat::SetFileAttributesTo(targetPath, plat::kAttrNormal); // clears read-only, hidden, system
        if (!plat::MoveFileTo(partPath, targetPath, plat::kMoveReplaceExisting | plat::kMoveWriteThrough)) {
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

unsigned g_downloadTransfers = kDefaultDownloadTransfers;

bool DownloadAll(const UpdateRun& run, const DownloadList& downloads, const Manifest& manifest,
                 InstallState* state, UpdateError* error) {
    DownloadProgress progress(run.window, static_cast<double>(downloads.totalTransfer));
    // What the transfers share: the next entry to take, the first failure,
    // the install records (the map is not safe for two writers), and the
    // paths being fetched. A list may name one path twice (in any letter
    // case): the later line waits for the earlier one's transfer, so the
    // two never share a ".part" and the later one ends in place, as when
    // files came one at a time.
    std::mutex lock;
    std::condition_variable pathFreed;
    std::set<std::wstring> busy;
    size_t next = 0;
    bool failed = false;
    UpdateError firstError;

    auto transfer = [&] {
        for (;;) {
            const ManifestEntry* entry;
            std::wstring key;
            size_t k;
            {
                std::unique_lock g(lock);
                if (failed || next == downloads.entries.size()) return;
                k = next++;
                entry = downloads.entries[k];
                key = FileNameKey(entry->path);
                pathFreed.wait(g, [&] { return !busy.contains(key); });
                if (failed) return;
                busy.insert(key);
            }
            progress.Started(entry->path);
            const std::wstring target = run.gameFolder + entry->path;
            const PatchPlan* patch = downloads.plans.empty() ? nullptr : downloads.plans[k].patch.get();
            UpdateError reason;
            bool downloaded = false;
            // A closing window ends the run before its next transfer begins,
            // with the reason that ends one in flight.
            if (g_shutdownRequested) {
                reason = {UpdateErrorKind::CannotWrite};
            } else if (patch) {
                downloaded = ApplyPatch(run, *entry, *patch, &progress, &reason);
                if (!downloaded && !g_shutdownRequested) {
                    WriteLog(L"correctif par morceaux abandonn\u00E9 (" + entry->path + L") : " +
                             LogReason(reason) + L" ; fichier t\u00E9l\u00E9charg\u00E9 en entier");
                    reason = {};
                    patch = nullptr;
                }
            }
            if (!g_shutdownRequested && !patch && !downloaded)
                downloaded = DownloadBlob(run, WideFromUtf8(entry->hash), target, entry->hash, entry->size,
                                          &progress, &reason, TransferSize(*entry, manifest));
            progress.Finished(entry->path);
            plat::FileInfo info;
            const bool known = downloaded && plat::GetFileInfo(target, &info);
            std::lock_guard g(lock);
            if (known) (*state)[entry->path] = InstallRecord{info.size, info.lastWriteTime, entry->hash};
            if (!downloaded) {
                WriteLog(L"t\u00E9l\u00E9chargement en \u00E9chec : " + LogReason(reason));
                if (!failed) firstError = reason;
                failed = true;
            }
            busy.erase(key);
            pathFreed.notify_all();
        }
    };

    // The calling thread is one of the transfers.
    const size_t count = std::min<size_t>(std::max(1u, g_downloadTransfers), downloads.entries.size());
    std::vector<std::thread> others;
    try {
        for (size_t i = 1; i < count; ++i)
            others.emplace_back(transfer);
    } catch (const std::system_error&) {
        // No more threads: the run goes on with those it has.
    }
    transfer();
    for (std::thread& t : others)
        t.join();
    if (failed) *error = firstError;
    return !failed;
}
