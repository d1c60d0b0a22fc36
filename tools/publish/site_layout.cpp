// Paths, lock and durable writes of the release site; see site_layout.h.
#include "tools/publish/site_layout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds the site's paths from fixed names and wraps the POSIX calls for locking, bounded reads,
// flushed writes and renames. The functions that can fail return false and put the path and the
// system's reason in `error`. RemoveStaleTemporaries finds leftovers by the names that PendingPath
// and TemporaryPathIn make, so these must change together. To replace a file durably, a caller
// writes and flushes it under a temporary name, calls RenameOver, then SyncFolder on the folder.
constexpr std::string_view kTemporaryBlobPrefix = ".tmp-";

// Reads errno as it stands, so it has to run before close() or another call that may change it.
std::string ErrnoText() {
    return strerror(errno);
}

} // namespace

std::string SiteListPath(const std::string& site) {
    return site + "/manifest.txt";
}
std::string SiteListGzPath(const std::string& site) {
    return site + "/manifest.txt.gz";
}
std::string SiteSignaturePath(const std::string& site) {
    return site + "/manifest.sig";
}
std::string SiteHistoryPath(const std::string& site) {
    return site + "/releases.log";
}
std::string SiteBlobFolder(const std::string& site) {
    return site + "/blobs";
}
std::string SiteBlobPath(const std::string& site, const std::string& hash) {
    return site + "/blobs/" + hash;
}
std::string SiteGzPath(const std::string& site, const std::string& hash) {
    return site + "/blobs/" + hash + ".gz";
}
std::string SiteChunkFolder(const std::string& site) {
    return site + "/chunks";
}
std::string SiteIndexFolder(const std::string& site) {
    return site + "/indexes";
}
std::string SiteChunkPath(const std::string& site, const std::string& hash) {
    return site + "/chunks/" + hash;
}
std::string SiteIndexPath(const std::string& site, const std::string& hash) {
    return site + "/indexes/" + hash;
}
std::string SiteSignatureFolder(const std::string& site) {
    return site + "/signatures";
}
std::string SiteNamedSignaturePath(const std::string& site, const std::string& listHash) {
    return site + "/signatures/" + listHash;
}
std::string SiteOnlineSignaturePath(const std::string& site, const std::string& listHash) {
    return site + "/signatures/" + listHash + ".online";
}
std::string SitePieceFolder(const std::string& site) {
    return site + "/pieces";
}
std::string SitePiecePath(const std::string& site, const std::string& fileHash) {
    return site + "/pieces/" + fileHash;
}
std::string PendingPath(const std::string& finalPath) {
    return finalPath + ".tmp";
}

std::string TemporaryPathIn(const std::string& folder) {
    // One generator per thread, seeded once, so parallel workers can draw names without a lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[17];
    // Sixteen zero-padded hex digits and the terminating null fill the 17 bytes exactly.
    snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(random()));
    // Being in the folder where the content will stay, the file can be renamed into place without
    // crossing file systems.
    return folder + "/" + std::string(kTemporaryBlobPrefix) + name;
}

std::string TemporaryBlobPath(const std::string& site) {
    return TemporaryPathIn(SiteBlobFolder(site));
}

bool LockSite(const std::string& site, int* lockFd, std::string* error) {
    int fd = open(site.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = site + ": cannot be opened (" + ErrnoText() + ")";
        return false;
    }
    // LOCK_NB fails at once instead of waiting. The lock lives as long as the open descriptor, so
    // the kernel drops it even if the process dies.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = site + ": another publication of this site is running";
        close(fd);
        return false;
    }
    *lockFd = fd;
    return true;
}

void UnlockSite(int lockFd) {
    // Closing the descriptor releases the lock; a negative value means that none is held.
    if (lockFd >= 0) close(lockFd);
}

bool MakeSiteFolders(const std::string& site, std::string* error) {
    for (const std::string& folder :
         {site, SiteBlobFolder(site), SiteChunkFolder(site), SiteIndexFolder(site), SitePieceFolder(site),
          SiteSignatureFolder(site)}) {
        // mkdir makes one level only, so `site` comes first in the list and its parent must exist.
        // A folder that is already there is no error.
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = folder + ": cannot be created (" + ErrnoText() + ")";
            return false;
        }
    }
    return true;
}

void RemoveStaleTemporaries(const std::string& site) {
    // Results are ignored, since usually there is nothing to delete.
    unlink(PendingPath(SiteListPath(site)).c_str());
    unlink(PendingPath(SiteListGzPath(site)).c_str());
    unlink(PendingPath(SiteSignaturePath(site)).c_str());
    for (const std::string& folder : {SiteBlobFolder(site), SiteChunkFolder(site), SiteIndexFolder(site),
                                      SitePieceFolder(site), SiteSignatureFolder(site)}) {
        DIR* dir = opendir(folder.c_str());
        // A site may lack some of these folders; those are skipped.
        if (dir == nullptr) continue;
        // Names are collected first and deleted after closedir, so the folder does not change
        // while readdir walks it.
        std::vector<std::string> stale;
        while (struct dirent* entry = readdir(dir)) {
            if (std::string_view(entry->d_name).starts_with(kTemporaryBlobPrefix))
                stale.push_back(entry->d_name);
        }
        closedir(dir);
        for (const std::string& name : stale)
            unlink((folder + "/" + name).c_str());
    }
}

bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string* bytes, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot be read (" + ErrnoText() + ")";
        return false;
    }
    bytes->clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        // A signal interrupted the call before any data came; try again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = path + ": read failed (" + ErrnoText() + ")";
            ok = false;
            break;
        }
        if (got == 0) break;
        // Counts the bytes really read, so a file that grows meanwhile is still caught. With
        // maxBytes 64, a 64-byte file passes and a 65-byte one is refused. After a failure `bytes`
        // may hold part of the file.
        if (bytes->size() + static_cast<size_t>(got) > maxBytes) {
            *error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
            ok = false;
            break;
        }
        bytes->append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return ok;
}

bool WriteDurably(const std::string& path, std::string_view bytes, std::string* error) {
    // O_TRUNC empties an existing file at once, so readers could see it half written. To replace a
    // served file, write to a temporary name and use RenameOver.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": cannot be created (" + ErrnoText() + ")";
        return false;
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0 && ok) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. Zero
        // counts as failure, or the loop could spin forever.
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    ok = ok && fsync(fd) == 0;
    // Built before close(), which may change errno.
    if (!ok) *error = path + ": cannot be written (" + ErrnoText() + ")";
    close(fd);
    return ok;
}

bool FlushWrites(const std::string& folder, std::string* error) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef __linux__
    // syncfs needs only some descriptor on the file system; the folder itself has no special role.
    bool ok = fd >= 0 && syncfs(fd) == 0;
#else
    // sync() covers all file systems and returns no result, so `ok` depends on opening the folder.
    sync();
    bool ok = fd >= 0;
#endif
    if (!ok) *error = folder + ": cannot be flushed to disk (" + ErrnoText() + ")";
    if (fd >= 0) close(fd);
    return ok;
}

bool SyncFolder(const std::string& folder, std::string* error) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Flushing a file does not flush its name; that takes an fsync of the folder holding it.
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (!ok) *error = folder + ": cannot be flushed to disk (" + ErrnoText() + ")";
    if (fd >= 0) close(fd);
    return ok;
}

bool StampNewerThan(const std::string& path, const std::string& served, std::string* error) {
    struct stat servedInfo, info;
    if (stat(served.c_str(), &servedInfo) != 0) return true; // nothing served yet
    if (stat(path.c_str(), &info) != 0) {
        *error = path + ": cannot be read (" + ErrnoText() + ")";
        return false;
    }
    // Only whole seconds count: served at 100.2 and path at 100.9 are both 100, so path is set to
    // 101.0.
    if (info.st_mtim.tv_sec > servedInfo.st_mtim.tv_sec) return true;
    struct timespec times[2] = {{servedInfo.st_mtim.tv_sec + 1, 0}, {servedInfo.st_mtim.tv_sec + 1, 0}};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // futimens needs ownership of the file, not write access, so a read-only descriptor is enough.
    // The fsync makes the new time survive a crash.
    bool ok = fd >= 0 && futimens(fd, times) == 0 && fsync(fd) == 0;
    if (!ok) *error = path + ": cannot set its modification time (" + ErrnoText() + ")";
    if (fd >= 0) close(fd);
    return ok;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
    // Replaces `to` in one step: a reader opens either the old file or the new one.
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *error = "cannot rename " + from + " to " + to + " (" + ErrnoText() + ")";
    return false;
}
