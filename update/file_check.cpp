// File check, blob downloads and removals; see file_check.h.
#include "update/file_check.h"

#include "core/log.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "update/http_client.h"
#include "update/update_status.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kHashBlock = 1048576;

// State of one blob download, handed to the file sink.
struct DownloadContext {
    plat::WindowHandle window; // told of every chunk
    plat::FileHandle file;     // the open ".part"
    plat::HashHandle hash;     // running SHA-256 of the received bytes
    uint64_t received = 0;     // decoded bytes written so far
    uint64_t doneBefore = 0;   // transfer bytes of downloads finished earlier in this run
    uint64_t expectedSize = 0; // the listed size: the most the sink accepts
    double ratio = 1.0;        // transfer size / file size, to count progress in wire bytes
    uint32_t startTick = 0;
};

bool WriteToPart(void* context, const void* data, uint32_t size) {
    auto* d = static_cast<DownloadContext*>(context);
    // A body longer than listed is refused before a byte of it is written.
    if (d->received + size > d->expectedSize) return false;
    uint32_t written = 0;
    if (!plat::WriteFile(d->file, data, size, &written) || written != size) return false;
    if (!plat::Sha256Add(d->hash, data, size)) return false;
    d->received += size;
    double elapsed = std::max(0.2, static_cast<uint32_t>(plat::TickCount() - d->startTick) / 1000.0);
    double done = static_cast<double>(d->received) * d->ratio;
    PublishStatus(d->window, [&](UpdateStatus& s) {
        s.done = static_cast<double>(d->doneBefore) + done;
        s.speed = done / elapsed;
    });
    return true;
}

// The hashing buffer of the calling thread (the update worker), 32-byte
// aligned and kept from file to file: allocating a fresh megabyte for each
// file cost more than hashing a small one (under Wine, a read commits every
// page of the buffer it is given, about 3 ms a file).
char* HashBuffer() {
    struct Block {
        char* bytes = static_cast<char*>(::operator new[](kHashBlock, std::align_val_t{32}));
        ~Block() { ::operator delete[](bytes, std::align_val_t{32}); }
    };
    thread_local Block block;
    return block.bytes;
}

std::string HexFromDigest(const uint8_t digest[32]) {
    return HexFromBytes(digest, 32);
}

// Creates each missing folder between the game folder and the target, so a
// new file may sit several new levels deep. Nothing outside the game folder
// is ever created.
void CreateFoldersFor(const std::wstring& root, const std::wstring& targetPath) {
    if (root.empty() || targetPath.compare(0, root.size(), root) != 0) return;
    for (size_t slash = targetPath.find(L'\\', root.size()); slash != std::wstring::npos;
         slash = targetPath.find(L'\\', slash + 1))
        plat::CreateFolder(targetPath.substr(0, slash)); // an existing folder is fine
}

} // namespace

bool g_flushDownloads = true;

bool HashFile(const std::wstring& path, std::string* hexDigest) {
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadSequential, plat::kShareRead);
    if (!file) return false;
    plat::HashHandle hash = plat::Sha256Begin();
    if (!hash) {
        plat::CloseFile(file);
        return false;
    }
    char* buffer = HashBuffer();
    uint32_t got = 0;
    // A failed read ends the loop; the digest then differs from the list and
    // the file is downloaded again.
    while (plat::ReadFile(file, buffer, kHashBlock, &got) && got > 0) {
        plat::Sha256Add(hash, buffer, got);
        if (g_shutdownRequested) break;
    }
    plat::CloseFile(file);
    uint8_t digest[32];
    bool finished = plat::Sha256Finish(hash, digest);
    if (!finished || g_shutdownRequested) return false;
    *hexDigest = HexFromDigest(digest);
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

bool DownloadBlob(const UpdateRun& run, const std::wstring& hash, const std::wstring& targetPath,
                  const std::string& expectedHash, uint64_t fileSize, uint64_t doneBefore, UpdateError* error,
                  uint64_t transferSize) {
    const std::wstring partPath = targetPath + L".part";
    CreateFoldersFor(run.gameFolder, targetPath);

    DownloadContext context;
    context.window = run.window;
    context.doneBefore = doneBefore;
    context.expectedSize = fileSize;
    if (transferSize != 0 && fileSize != 0)
        context.ratio = static_cast<double>(transferSize) / static_cast<double>(fileSize);
    context.startTick = plat::TickCount();
    context.hash = plat::Sha256Begin();
    if (context.hash) context.file = plat::OpenFile(partPath, plat::FileOpen::CreateAlways, plat::kShareNone);
    if (!context.file) {
        if (context.hash) {
            uint8_t unused[32];
            plat::Sha256Finish(context.hash, unused);
        }
        *error = {UpdateErrorKind::GameFolderNotWritable};
        return false;
    }

    bool fetched = FetchUrl(run.baseUrl + L"blobs/" + hash, WriteToPart, &context, error);
    // The data must be on disk before the rename makes it the target, or a
    // power loss could leave a target of the right name and wrong content.
    bool flushed = fetched && (!g_flushDownloads || plat::FlushFile(context.file));
    plat::CloseFile(context.file);
    uint8_t digest[32];
    bool digested = plat::Sha256Finish(context.hash, digest);

    if (!fetched || !flushed) {
        if (fetched) *error = {UpdateErrorKind::CannotWrite};
        plat::DeleteFileAt(partPath);
        return false;
    }
    if (context.received != fileSize || !digested || HexFromDigest(digest) != expectedHash) {
        *error = {UpdateErrorKind::DamagedFile};
        plat::DeleteFileAt(partPath);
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

bool DownloadAll(const UpdateRun& run, const DownloadList& downloads, const Manifest& manifest,
                 InstallState* state, UpdateError* error) {
    uint64_t doneTransfer = 0;
    for (const ManifestEntry* entry : downloads.entries) {
        const std::wstring target = run.gameFolder + entry->path;
        const uint64_t transfer = TransferSize(*entry, manifest);
        PublishStatus(run.window, [&](UpdateStatus& s) {
            s.phase = UpdatePhase::Downloading;
            s.item = entry->path;
            s.itemIsLauncher = false;
            s.total = static_cast<double>(downloads.totalTransfer);
            s.done = static_cast<double>(doneTransfer);
        });
        // Each download reports its own reason, not one left by an earlier
        // step of the run (such as a failed launcher download).
        *error = {};
        if (!DownloadBlob(run, WideFromUtf8(entry->hash), target, entry->hash, entry->size, doneTransfer,
                          error, transfer)) {
            WriteLog(L"t\u00E9l\u00E9chargement en \u00E9chec : " + UpdateErrorText(*error, run.language));
            return false;
        }
        doneTransfer += transfer;
        plat::FileInfo info;
        if (plat::GetFileInfo(target, &info))
            (*state)[entry->path] = InstallRecord{info.size, info.lastWriteTime, entry->hash};
    }
    return true;
}

void ApplyRemovals(const UpdateRun& run, const std::vector<std::wstring>& removals, InstallState* state) {
    for (const std::wstring& path : removals) {
        plat::DeleteFileAt(run.gameFolder + path);
        state->erase(path);
    }
}
