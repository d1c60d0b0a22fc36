// Walking the game folder with POSIX calls; see game_folder.h.
#include "tools/publish/game_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

// Lists a folder tree by mutual recursion: one function reads a directory and hands each entry to
// another, which records files and calls back for folders. Both share one Walk, which holds the
// resolved root, the folders open on the current descent and the caller's two output lists. A bad
// entry adds a message and the walk goes on, so one scan reports as many problems as it can find.
// The public entry point resolves the root first and sorts the files at the end.
struct Walk {
    std::string rootResolved;
    std::set<std::pair<dev_t, ino_t>> openFolders; // the folders on the current descent, against loops
    std::vector<GameFile>* files;
    std::vector<std::string>* problems;
};

// The root has an empty listed name, so its entries get no leading slash: "" and "a.dat" give
// "a.dat".
std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

void WalkFolder(Walk* walk, const std::string& diskFolder, const std::string& listedFolder,
                const struct stat& info);

// One directory entry; `info` is its lstat.
void VisitEntry(Walk* walk, const std::string& diskPath, const std::string& listed, struct stat info) {
    // Only a link needs the checks below. Afterwards the info describes its target, so the folder
    // and file tests that follow treat a link like the thing it leads to.
    if (S_ISLNK(info.st_mode)) {
        std::string target;
        if (!ResolvedPath(diskPath, &target)) {
            walk->problems->push_back(listed + ": symbolic link that leads nowhere, so it cannot be read");
            return;
        }
        // Both sides are fully resolved paths, so a chain of links is judged by where it finally
        // ends.
        if (!IsInsideFolder(target, walk->rootResolved)) {
            walk->problems->push_back(listed + ": symbolic link leading out of the game folder (to " +
                                      target + ")");
            return;
        }
        // Replaces the link's own data, passed in by value, with the target's; size, device and
        // inode recorded below are then those of the real file.
        if (stat(diskPath.c_str(), &info) != 0) {
            walk->problems->push_back(listed + ": cannot be read (" + strerror(errno) + ")");
            return;
        }
    }
    if (S_ISDIR(info.st_mode)) {
        // Descends under the link's own name, so files below a linked folder are listed at the
        // link's place.
        WalkFolder(walk, diskPath, listed, info);
    } else if (S_ISREG(info.st_mode)) {
        walk->files->push_back(GameFile{listed, diskPath, static_cast<uint64_t>(info.st_size),
                                        static_cast<uint64_t>(info.st_dev),
                                        static_cast<uint64_t>(info.st_ino)});
    } else {
        walk->problems->push_back(listed + ": not a regular file (device, pipe or socket)");
    }
}

void WalkFolder(Walk* walk, const std::string& diskFolder, const std::string& listedFolder,
                const struct stat& info) {
    std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    // The set holds only the folders above this one, identified by device and inode rather than by
    // name. A link to a sibling folder therefore passes and its files are listed again, while a
    // link to a parent is stopped before it recurses without end.
    if (!walk->openFolders.insert(id).second) {
        walk->problems->push_back(listedFolder + ": symbolic link back into one of its own parent folders");
        return;
    }
    DIR* dir = opendir(diskFolder.c_str());
    if (dir == nullptr) {
        walk->problems->push_back((listedFolder.empty() ? diskFolder : listedFolder) +
                                  ": folder cannot be read (" + strerror(errno) + ")");
        walk->openFolders.erase(id);
        return;
    }
    // Names are collected and the directory closed before any descent, so the walk holds one
    // directory handle at a time, however deep the tree is.
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);
    for (const std::string& name : names) {
        std::string diskPath = diskFolder + "/" + name;
        std::string listed = Join(listedFolder, name);
        struct stat entryInfo;
        // Must not follow links, or the checks for links that lead outside would never see one.
        if (lstat(diskPath.c_str(), &entryInfo) != 0) {
            walk->problems->push_back(listed + ": cannot be read (" + strerror(errno) + ")");
            continue;
        }
        VisitEntry(walk, diskPath, listed, entryInfo);
    }
    // Takes the folder off the descent again; without this a second, harmless way to the same
    // folder would be reported as a loop.
    walk->openFolders.erase(id);
}

} // namespace

bool ResolvedPath(const std::string& path, std::string* resolved) {
    // With a null buffer realpath allocates the result itself, so it has to be freed after the
    // copy.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    *resolved = real;
    free(real);
    return true;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    // The general test below expects a slash right after the folder's name, which fails for the
    // root: in "/x" the character at index 1 is "x".
    if (folder == "/") return true;
    // The slash check stops a shared prefix from passing: "/ab" starts with "/a", but its
    // character at index 2 is "b".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

bool ScanGameFolder(const std::string& root, std::vector<GameFile>* files,
                    std::vector<std::string>* problems) {
    // The caller's list may already hold messages, so success is judged by whether this scan added
    // any.
    size_t problemsBefore = problems->size();
    Walk walk{{}, {}, files, problems};
    struct stat info;
    if (!ResolvedPath(root, &walk.rootResolved) || stat(walk.rootResolved.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        problems->push_back(root + ": not a folder");
        return false;
    }
    // Walking from the resolved root allows the root itself to be a link, and the empty listed
    // name makes the paths relative.
    WalkFolder(&walk, walk.rootResolved, "", info);
    // Directory order is arbitrary, so sorting is what makes the result repeatable. Strings
    // compare as unsigned bytes, which puts non-ASCII names after ASCII ones.
    std::sort(files->begin(), files->end(),
              [](const GameFile& a, const GameFile& b) { return a.path < b.path; });
    return problems->size() == problemsBefore;
}
