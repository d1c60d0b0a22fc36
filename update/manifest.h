// The file list ("manifest.txt") as the update server publishes it, and its
// parser.
//
// The list names every file of the game folder by path, size and SHA-256
// digest, the current launcher executable, files to delete and the gzip
// transfer size of compressed blobs, under a version text and a serial
// number that only ever grows. ParseManifest is pure (bytes in, record and
// verdict out) so that it can be tested from tables and fuzzed; fetching,
// the signature and the installed serial live elsewhere and run around it.
// The publishing tool (tools/publish) reads its own output back with it.
//
// Format, one item per line, lines split at LF with one trailing CR dropped:
//   version <text>              shown to the player; must be non-empty
//   serial <n>                  anti-rollback counter; must be non-zero
//   file <hash> <size> <path>   forward-slash path relative to the game folder
//   launcher <hash> <size>      the launcher executable
//   gz <hash> <size>            bytes on the wire when the blob is gzip-encoded
//   remove <path>               file to delete from the game folder
//   chunks <hash> <index> <size> the chunk index of the file with that hash:
//                               the index's own SHA-256 and size (chunk_index.h)
//   expires <seconds>           when the list stops updating the game
//   mirror <base url>           another server with the same blobs, chunks
//                               and indexes, in order of preference
//   keys ...                    a key statement (key_statements.h)
// Keywords are case-sensitive; unknown lines are ignored, so a launcher that
// does not know a keyword keeps working (one that knows no "chunks" line
// fetches every file whole).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The largest file list (and signature) a launcher accepts: a longer one is
// refused while it downloads, and the publishing tool never writes one.
constexpr size_t kMaxFileListBytes = 67108864; // 64 MiB

struct ManifestEntry {
    std::string hash;  // 64 characters, the content's SHA-256 in lower-case hex (not checked here)
    uint64_t size = 0; // bytes
    std::wstring path; // relative to the game folder, backslash-separated
};

// Hash -> size of the gzip-encoded blob on the wire, ordered byte-wise.
using GzSizeTable = std::map<std::string, uint64_t>;

// Where a file's chunk index is: "indexes/" + its hash on the server.
struct ChunkIndexRef {
    std::string hash;  // 64 characters, the index's SHA-256 in lower-case hex
    uint64_t size = 0; // bytes
};
// File hash -> its chunk index.
using ChunkIndexTable = std::map<std::string, ChunkIndexRef>;

struct Manifest {
    std::wstring version;               // non-empty in an accepted list
    uint64_t serial = 0;                // non-zero in an accepted list
    std::string launcherHash;           // empty when the list has no launcher line
    uint64_t launcherSize = 0;          // 0 when the list has no launcher line
    std::vector<ManifestEntry> files;   // in list order, duplicates kept; non-empty when accepted
    std::vector<std::wstring> removals; // in list order; unsafe paths already dropped
    GzSizeTable gzSizes;
    ChunkIndexTable chunkIndexes;
    // "expires <seconds since 1970-01-01 UTC>": past it (give or take a day
    // of a wrong clock) the list no longer updates the game. 0: no such
    // line; the earliest of several counts; a value that is not a whole
    // positive number counts as long past.
    uint64_t expires = 0;
    // "mirror <base url>": servers that hold the same blobs, chunks and
    // indexes (and the list's signed files), in order of preference. A URL
    // the launcher would not take in launcher.cfg is passed over.
    std::vector<std::wstring> mirrors;
};

constexpr size_t kMaxListedMirrors = 8;

// Fills `manifest` from the list's bytes. False means the list is refused:
// a file or launcher line that cannot be split, a hash that is not 64
// characters, a file path that could leave the game folder, or a list
// without version, serial or files. On refusal `manifest` holds whatever was
// read before the refusing line and must not be used.
bool ParseManifest(std::string_view bytes, Manifest* manifest);

// True when a relative path (already backslash-separated) may name a file of
// the game folder: non-empty, no "..", no ":" (drive letters, streams), not
// rooted, no control character, and no folder or file name that is empty,
// ends in a dot or a space, or is a device name (CON, NUL, COM1, LPT1.txt...).
bool IsSafeManifestPath(std::wstring_view path);

// The launcher's own rules over a list that ParseManifest accepted. False
// (the list is refused) when a file line names one of the launcher's own
// files; otherwise drops every removal that names one of them or a listed
// file in any letter case, which would delete what the run just installed.
bool KeepsLauncherFilesApart(Manifest* manifest, std::wstring_view launcherName);
