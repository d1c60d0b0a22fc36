// The file check; see file_check.h.
#include "update/file_check.h"

#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "update/http_client.h"
#include "update/update_status.h"

#include <mutex>
#include <new>
#include <vector>

// Allocating a fresh megabyte for each file cost more than hashing a small
// one (under Wine, a read commits every page of the buffer it is given,
// about 3 ms a file), so the blocks are kept and lent again. Not per
// thread: a thread_local object with a destructor corrupted the heap of the
// mingw-w64 build once transfer threads used it (found under Wine by a
// benchmark that made them resume their ".part" files).
namespace {
struct BlockPool {
    std::mutex lock;
    std::vector<char*> free; // kept for the process's life: at most as many as were ever lent at once
};

BlockPool& Pool() {
    static BlockPool* pool = new BlockPool();
    return *pool;
}
} // namespace

HashBlockLease::HashBlockLease() {
    {
        std::lock_guard g(Pool().lock);
        if (!Pool().free.empty()) {
            bytes_ = Pool().free.back();
            Pool().free.pop_back();
            return;
        }
    }
    bytes_ = static_cast<char*>(::operator new[](kHashBlockBytes, std::align_val_t{32}));
}

HashBlockLease::~HashBlockLease() {
    std::lock_guard g(Pool().lock);
    Pool().free.push_back(bytes_);
}

bool HashFile(const std::wstring& path, std::string* hexDigest) {
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadSequential, plat::kShareRead);
    if (!file) return false;
    const bool hashed = HashOpenFile(file, hexDigest);
    plat::CloseFile(file);
    return hashed;
}

bool HashOpenFile(plat::FileHandle file, std::string* hexDigest) {
    plat::HashHandle hash = plat::Sha256Begin();
    if (!hash) return false;
    const HashBlockLease block;
    char* buffer = block.bytes();
    uint32_t got = 0;
    // A failed read ends the loop; the digest then differs from the list and
    // the file is downloaded again.
    while (plat::ReadFile(file, buffer, kHashBlockBytes, &got) && got > 0) {
        plat::Sha256Add(hash, buffer, got);
        if (g_shutdownRequested) break;
    }
    uint8_t digest[32];
    bool finished = plat::Sha256Finish(hash, digest);
    if (!finished || g_shutdownRequested) return false;
    *hexDigest = HexFromBytes(digest, 32);
    return true;
}

uint64_t TransferSize(const ManifestEntry& entry, const Manifest& manifest) {
    if (g_decompressionAvailable) {
        auto it = manifest.gzSizes.find(entry.hash);
        if (it != manifest.gzSizes.end() && it->second != 0) return it->second;
    }
    return entry.size;
}

CheckOutcome CheckFiles(const UpdateRun& run, const Manifest& manifest, bool fullCheck, InstallState* state,
                        DownloadList* downloads, std::wstring* unreadablePath) {
    const size_t count = manifest.files.size();
    for (size_t i = 0; i < count; ++i) {
        const ManifestEntry& entry = manifest.files[i];
        const std::wstring target = run.gameFolder + entry.path;
        PublishStatus(run.window, [&](UpdateStatus& s) {
            s.phase = UpdatePhase::CheckingFiles;
            s.item = entry.path;
            s.done = static_cast<double>(i + 1);
            s.total = static_cast<double>(count);
        });
        plat::FileInfo info;
        bool differs = true; // missing or resized files are queued without being read
        if (plat::GetFileInfo(target, &info) && !(info.attributes & plat::kAttrDirectory) &&
            info.size == entry.size) {
            auto record = state->find(entry.path);
            if (fullCheck || record == state->end() || record->second.size != info.size ||
                record->second.lastWriteTime != info.lastWriteTime) {
                std::string digest;
                if (!HashFile(target, &digest)) {
                    if (g_shutdownRequested) return CheckOutcome::Stopped;
                    *unreadablePath = target;
                    return CheckOutcome::Unreadable;
                }
                // Kept even when it differs from the list: the file is then
                // known to be damaged without hashing it again.
                record =
                    state->insert_or_assign(entry.path, InstallRecord{info.size, info.lastWriteTime, digest})
                        .first;
            }
            differs = record->second.sha256 != entry.hash;
        }
        if (differs) {
            downloads->entries.push_back(&entry);
            downloads->totalTransfer += TransferSize(entry, manifest);
        }
        // Checked after every entry, queued ones included, so a closing
        // window ends the check within one file.
        if (g_shutdownRequested) return CheckOutcome::Stopped;
    }
    return CheckOutcome::Complete;
}
