// Content-defined chunks: a large file is cut where its own bytes say, not
// at fixed offsets, so that an insertion or a removal moves only the chunks
// around it and every chunk after them keeps its bytes and its name. A
// release then publishes each chunk once, by its SHA-256, beside the whole
// blob, and a launcher that holds the previous release fetches only the
// chunks it lacks.
//
// The cut points follow FastCDC's normalised chunking: a gear hash over the
// last 64 bytes, no cut in the first `minSize` bytes of a chunk, a stricter
// condition before `normalSize` and a looser one after it (so sizes gather
// around `normalSize`), and a cut at `maxSize` at the latest. The gear table
// and the conditions are fixed here; the sizes travel in each chunk index,
// so that a launcher cuts an old file exactly as the publisher cut the new.
#pragma once

#include <cstddef>
#include <cstdint>

struct ChunkSizes {
    uint32_t minSize;
    uint32_t normalSize; // a power of two
    uint32_t maxSize;
};

// The sizes the publishing tool cuts with, chosen by measurement
// (tools/publish/chunk_bench.cpp, docs/publishing.md): around 64 KiB, from
// 16 KiB to 256 KiB.
constexpr ChunkSizes kChunkSizes{16u << 10, 64u << 10, 256u << 10};

// Whether the sizes are ones a launcher accepts from an index: 1 KiB <=
// minSize <= normalSize <= maxSize <= 16 MiB, normalSize a power of two.
bool ValidChunkSizes(const ChunkSizes& sizes);

// Pieces: a chunk new in a release is cut again, from its own start, into
// pieces of a few KiB by the same rule, so that a launcher fetches the
// changed pieces of it (by range, from the whole blob) and copies the rest
// from the chunk of the installed copy it replaces. The sizes are chosen by
// measurement like the chunks' (tools/publish/chunk_bench.cpp).
constexpr ChunkSizes kPieceSizes{256, 1u << 10, 4u << 10};

// Whether piece sizes are ones a launcher accepts: 256 <= minSize <=
// normalSize <= maxSize <= 64 KiB, normalSize a power of two.
bool ValidPieceSizes(const ChunkSizes& sizes);

// A fast 64-bit hash of a piece, to find pieces the installed copy holds.
// It proves nothing: the chunk a piece belongs to is proven by its SHA-256
// once its pieces are put together.
uint64_t PieceHash(const uint8_t* data, size_t size);

// The length of the chunk that starts at `data`, of the `size` bytes that
// remain of the file (only the first min(size, maxSize) are read): `size`
// itself when it is at most minSize.
size_t NextChunkLength(const uint8_t* data, size_t size, const ChunkSizes& sizes);
