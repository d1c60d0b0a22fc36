// The game folder that a release is made from: every regular file under it,
// with the path the file list will give it. Symbolic links are followed as
// long as they lead to something inside the folder, because the players'
// folders hold plain files at the link's place; a link leading out, a link
// that leads nowhere, a folder loop and special files are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameFile {
    std::string path;     // relative, forward slashes, as listed ("data/a.dat")
    std::string diskPath; // where to read the content (the link's path for a link)
    uint64_t size = 0;    // from the scan; hashing gives the final figure
    uint64_t device = 0;  // with `inode`, which file this is (a link's target), however it is named
    uint64_t inode = 0;
};

// Fills `files`, sorted byte-wise by path, and `problems` with one message
// per entry that cannot be published (naming it). False when anything went
// to `problems`. Names are not judged here; see path_rules.h.
bool ScanGameFolder(const std::string& root, std::vector<GameFile>* files,
                    std::vector<std::string>* problems);

// The resolved absolute form of an existing path (symbolic links followed);
// false when it does not exist.
bool ResolvedPath(const std::string& path, std::string* resolved);

// True when `path` (resolved) is `folder` (resolved) or lies below it.
bool IsInsideFolder(const std::string& path, const std::string& folder);
