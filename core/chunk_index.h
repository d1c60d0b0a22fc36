// A chunk index: the ordered chunks of one file of a release, each with its
// size, its SHA-256 and the size of its stored form on the server. The
// publishing tool writes one for every large file; the file list names it by
// its own SHA-256 on a "chunks" line, so it is as trusted as the list. A
// launcher that holds an older copy of the file fetches the index, finds
// which chunks it already has and fetches only the others.
//
// The bytes, little-endian:
//   "ARVCIDX1"                          8 bytes
//   minSize, normalSize, maxSize        3 x u32: the cut sizes (chunking.h)
//   file size                           u64
//   chunk count                         u32
//   per chunk, in file order:
//     SHA-256 of its bytes              32 bytes
//     size                              u32
//     stored size                       u32: equal to size when stored as it is,
//                                       smaller when stored deflated (zlib)
// A chunk's offset is the sum of the sizes before it.
#pragma once

#include "core/chunking.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using ChunkDigest = std::array<uint8_t, 32>;

struct ChunkEntry {
    ChunkDigest digest{};
    uint32_t size = 0;
    uint32_t storedSize = 0; // == size: stored as it is; < size: deflated
    uint64_t offset = 0;     // in the file; not stored, summed when read
};

struct ChunkIndex {
    ChunkSizes sizes{};
    uint64_t fileSize = 0;
    std::vector<ChunkEntry> chunks;
};

// Why an index was refused; a refused index is never used, and the file is
// fetched whole.
enum class ChunkIndexFault {
    None,
    Malformed,     // wrong magic, or a length that is not the header plus whole entries
    BadSizes,      // cut sizes a launcher does not accept
    TooManyChunks, // more chunks than the file size allows at the minimum size
    BadChunkSize,  // a chunk empty, above the maximum, or below the minimum before the last
    BadStoredSize, // a stored form empty or larger than the chunk
    SizesDiffer,   // the chunks do not add up to the file size
};

constexpr size_t kChunkIndexHeaderBytes = 8 + 12 + 8 + 4;
constexpr size_t kChunkIndexEntryBytes = 32 + 4 + 4;

// Reads index bytes as served, checking that they describe exactly one file
// of `fileSize` bytes cut by valid sizes.
ChunkIndexFault ParseChunkIndex(std::string_view bytes, uint64_t fileSize, ChunkIndex* index);

// The bytes of an index; ParseChunkIndex reads them back.
std::string FormatChunkIndex(const ChunkIndex& index);

// Lower-case hex of a digest (64 characters), as the file list and the chunk
// store name it.
std::string HexFromChunkDigest(const ChunkDigest& digest);
