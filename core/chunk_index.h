// A chunk index: the ordered chunks of one file of a release, each with its
// size, its SHA-256 and the size of its stored form on the server. The
// publishing tool writes one for every large file; the file list names it by
// its own SHA-256 on a "chunks" line, so it is as trusted as the list. A
// launcher that holds an older copy of the file fetches the index, finds
// which chunks it already has and fetches only the others.
//
// A chunk new in its release (held by no index of the previous release for
// the same path) also carries its pieces (chunking.h): then a launcher
// holding the previous release fetches only the pieces that changed. The
// publishing tool keeps a second form of each index with the pieces of every
// chunk, for its own use: the next release prices its patch from it.
//
// The bytes, little-endian:
//   "ARVCIDX2"                          8 bytes
//   minSize, normalSize, maxSize        3 x u32: the cut sizes of chunks (chunking.h)
//   file size                           u64
//   chunk count                         u32
//   piece sizes                         3 x u32: the cut sizes of pieces
//   piece count                         u32: of the whole table below
//   per chunk, in file order:
//     SHA-256 of its bytes              32 bytes
//     size                              u32
//     stored size                       u32: equal to size when stored as it is,
//                                       smaller when stored deflated (zlib)
//     pieces                            u32: how many pieces it has (0: none listed)
//   per piece, chunk by chunk, in file order:
//     size                              u32
//     PieceHash of its bytes            u64
// A chunk's offset is the sum of the sizes before it; a piece's, the sum of
// its chunk's offset and of the pieces before it in that chunk.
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
    uint32_t pieceCount = 0; // its pieces, from `firstPiece` in ChunkIndex::pieces
    uint32_t firstPiece = 0; // not stored, summed when read
    uint64_t offset = 0;     // in the file; not stored, summed when read
};

struct ChunkPiece {
    uint32_t size = 0;
    uint64_t hash = 0; // PieceHash
};

struct ChunkIndex {
    ChunkSizes sizes{};
    ChunkSizes pieceSizes{};
    uint64_t fileSize = 0;
    std::vector<ChunkEntry> chunks;
    std::vector<ChunkPiece> pieces;
};

// Why an index was refused; a refused index is never used, and the file is
// fetched whole.
enum class ChunkIndexFault {
    None,
    Malformed,     // wrong magic, or a length that is not the header plus whole entries
    BadSizes,      // cut sizes (of chunks or pieces) a launcher does not accept
    TooManyChunks, // more chunks than the file size allows at the minimum size
    BadChunkSize,  // a chunk empty, above the maximum, or below the minimum before the last
    BadStoredSize, // a stored form empty or larger than the chunk
    SizesDiffer,   // the chunks do not add up to the file size
    BadPieces,     // pieces that are not a valid cut of their chunk, or a count beyond the table
};

constexpr size_t kChunkIndexHeaderBytes = 8 + 12 + 8 + 4 + 12 + 4;
constexpr size_t kChunkIndexEntryBytes = 32 + 4 + 4 + 4;
constexpr size_t kChunkIndexPieceBytes = 4 + 8;

// Reads index bytes as served, checking that they describe exactly one file
// of `fileSize` bytes cut by valid sizes, and each listed piece table exactly
// its chunk.
ChunkIndexFault ParseChunkIndex(std::string_view bytes, uint64_t fileSize, ChunkIndex* index);

// The bytes of an index; ParseChunkIndex reads them back.
std::string FormatChunkIndex(const ChunkIndex& index);

// Cuts `data` (one chunk of `size` bytes) into pieces, appended to `pieces`;
// returns how many.
uint32_t CutPieces(const uint8_t* data, size_t size, const ChunkSizes& pieceSizes,
                   std::vector<ChunkPiece>* pieces);

// A piece of an installed copy: what it hashes to and where it lies.
struct HeldPiece {
    uint64_t hash = 0;
    uint32_t size = 0;
    uint64_t offset = 0;
    auto operator<=>(const HeldPiece&) const = default;
};

constexpr uint64_t kPieceNotHeld = UINT64_MAX;

// How a chunk that lists pieces is built from the pieces a launcher holds:
// each piece copied from the installed copy or fetched by range from the
// whole blob, the fetched pieces that lie side by side in one request.
struct PieceRoute {
    std::vector<uint64_t>
        heldAt;              // per piece of the chunk: its offset in the installed copy, or kPieceNotHeld
    uint64_t fetchBytes = 0; // the pieces to fetch
    uint32_t ranges = 0;     // requests: runs of pieces to fetch
};

// The route for chunk `c` of `index` given `held` (sorted). False when the
// chunk lists no pieces or its stored form costs no more than the pieces
// to fetch: then the chunk is fetched whole. The publishing tool prices a
// patch and the launcher plans one with this same rule.
bool RoutePieces(const ChunkIndex& index, const ChunkEntry& c, const std::vector<HeldPiece>& held,
                 PieceRoute* route);

// Lower-case hex of a digest (64 characters), as the file list and the chunk
// store name it.
std::string HexFromChunkDigest(const ChunkDigest& digest);
