// Writing blobs and their gzip forms; see blob_store.h.
#include "tools/publish/blob_store.h"

#include "tools/publish/digest.h"
#include "tools/publish/fd_write.h"
#include "tools/publish/gzip_blob.h"
#include "tools/publish/site_layout.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies a source file to a temporary blob in one pass: each block read is hashed, written to the
// blob and, when wanted, fed to a gzip stream, so the digest check covers the very bytes stored.
// WriteBlobTemporaries hands the finished temporary names over in a PendingBlob, which PlaceBlob
// then renames into place or DiscardBlob deletes. Until that handover a local BlobWrite owns the
// files, so an early return leaves nothing behind.
constexpr size_t kReadBlock = 1 << 20;

// Leaves *size untouched when it returns false, so a caller's initial 0 stands for a missing file.
bool ExistingSize(const std::string& path, uint64_t* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// The files of one blob being written; closes them and, unless kept,
// removes the temporaries however the write ends.
struct BlobWrite {
    int source = -1, blob = -1, gz = -1;
    std::string blobTemp, gzTemp;
    GzipWriter gzip;
    ~BlobWrite() {
        if (source >= 0) close(source);
        if (blob >= 0) close(blob);
        if (gz >= 0) close(gz);
        EndGzip(&gzip);
        if (!blobTemp.empty()) unlink(blobTemp.c_str());
        if (!gzTemp.empty()) unlink(gzTemp.c_str());
    }
};

bool CreateTemporary(const std::string& site, std::string* path, int* fd, std::string* error) {
    *path = TemporaryBlobPath(site);
    *fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes an existing name an error. The path is then cleared so that ~BlobWrite does not
    // unlink a file this call did not create.
    if (*fd >= 0) return true;
    *error = *path + ": cannot be created (" + strerror(errno) + ")";
    path->clear();
    return false;
}

} // namespace

bool WriteBlobTemporaries(const std::string& site, const std::string& sourcePath, const std::string& hash,
                          uint64_t size, bool gzip, PendingBlob* pending, std::string* error) {
    *pending = PendingBlob{hash};
    uint64_t existing = 0;
    if (ExistingSize(SiteBlobPath(site, hash), &existing) && existing == size) {
        // The result is ignored on purpose: without a .gz, gzSize keeps its default 0. Both
        // temporary names stay empty, which tells PlaceBlob there is nothing to do.
        if (gzip) ExistingSize(SiteGzPath(site, hash), &pending->gzSize);
        return true;
    }

    BlobWrite w;
    w.source = open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (w.source < 0) {
        *error = sourcePath + ": cannot be read (" + strerror(errno) + ")";
        return false;
    }
    if (!CreateTemporary(site, &w.blobTemp, &w.blob, error)) return false;
    if (gzip && size > 0) {
        if (!CreateTemporary(site, &w.gzTemp, &w.gz, error)) return false;
        // Past 90% of the content's size the .gz is not worth keeping.
        uint64_t limit = static_cast<uint64_t>(static_cast<unsigned __int128>(size) * 9 / 10);
        // For a size of 1005 the limit is 904. The product is taken in 128 bits so that size * 9
        // cannot wrap.
        if (!StartGzip(w.gz, limit, &w.gzip)) {
            *error = w.gzip.error;
            return false;
        }
    }

    Sha256Context sha = StartSha256();
    // One block per thread, reused from blob to blob, so parallel calls do not share it.
    thread_local std::unique_ptr<char[]> buffer(new char[kReadBlock]);
    uint64_t total = 0;
    for (;;) {
        ssize_t got = read(w.source, buffer.get(), kReadBlock);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = sourcePath + ": read failed (" + strerror(errno) + ")";
            return false;
        }
        if (got == 0) break;
        size_t n = static_cast<size_t>(got);
        AddToSha256(sha.get(), buffer.get(), n);
        total += n;
        if (!WriteAllToFd(w.blob, buffer.get(), n)) {
            *error = w.blobTemp + ": cannot be written (" + strerror(errno) + ")";
            return false;
        }
        if (w.gz >= 0) AddToGzip(&w.gzip, buffer.get(), n);
    }
    if (total != size || FinishSha256Hex(sha.get()) != hash) {
        *error = sourcePath + ": changed while the release was being made; publish again once it is stable";
        return false;
    }
    // A .gz that saves too little is no error: its name stays in w.gzTemp and the destructor
    // removes it. Only `failed` makes the whole write fail.
    bool keepGz = w.gz >= 0 && FinishGzip(&w.gzip) && GzipSavesEnough(size, w.gzip.written);
    if (w.gzip.failed) {
        *error = w.gzTemp + ": " + w.gzip.error;
        return false;
    }
    // Ownership passes to the caller here; clearing the names in w keeps the destructor from
    // unlinking them. Nothing after this point may fail.
    pending->blobTemp = w.blobTemp;
    w.blobTemp.clear();
    if (keepGz) {
        pending->gzTemp = w.gzTemp;
        pending->gzSize = w.gzip.written;
        w.gzTemp.clear();
    }
    return true;
}

// If the blob's rename fails after the .gz was placed, that .gz stays without a blob. The next run
// finds no blob, writes both again and replaces or removes it.
bool PlaceBlob(const std::string& site, const PendingBlob& pending, std::string* error) {
    if (pending.blobTemp.empty()) return true;
    std::string gzPath = SiteGzPath(site, pending.hash);
    if (!pending.gzTemp.empty()) {
        if (!RenameOver(pending.gzTemp, gzPath, error)) return false;
    } else {
        // A .gz left by a cut-short run must not be served beside a blob
        // that the list gives no gz size for.
        unlink(gzPath.c_str());
    }
    return RenameOver(pending.blobTemp, SiteBlobPath(site, pending.hash), error);
}

// Also usable after a partly failed PlaceBlob: a temporary already renamed no longer exists under
// its old name, and the failed unlink is ignored.
void DiscardBlob(const PendingBlob& pending) {
    if (!pending.blobTemp.empty()) unlink(pending.blobTemp.c_str());
    if (!pending.gzTemp.empty()) unlink(pending.gzTemp.c_str());
}
