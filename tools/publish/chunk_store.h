// Putting the large files of a release into the site's chunk store: each
// file of at least kChunkedFileBytes is cut into content-defined chunks
// (core/chunking.h); each chunk goes to chunks/<digest> once, deflated where
// that makes it smaller, and the file's chunk index (core/chunk_index.h) to
// indexes/<digest>, with the pieces of the chunks that the previous release
// of the same path did not hold. The index with the pieces of every chunk
// goes to pieces/<file digest>, for the next release's pricing. The whole blob stays published beside them: a
// launcher that knows no chunk index, or holds no older copy, fetches that.
//
// Two steps, as for blobs (blob_store.h): WriteChunkTemporaries writes what
// is missing under temporary names and checks the file against the digest
// it was hashed to; after FlushWrites, PlaceChunks renames the chunks into
// place and then the index, so a present index means its chunks are there.
// A chunk or index already present is kept: its name is its content.
#pragma once

#include "core/chunk_index.h"
#include "update/manifest.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Files below this are always fetched whole: a few chunks would save little
// and cost requests.
constexpr uint64_t kChunkedFileBytes = 1u << 20;

struct PendingChunks {
    std::string fileHash;
    ChunkIndexRef index;                                    // as the "chunks" line names it
    std::vector<std::pair<std::string, std::string>> moves; // temporary -> final, the index last
    size_t chunks = 0;                                      // in the index
    size_t chunksWritten = 0;                               // new to the store
    uint64_t storedBytes = 0;                               // the new chunks as stored
};

// `deflate`: try deflating each chunk (false for a file whose gzip form did
// not pay: its chunks would not either, and trying costs most of the
// chunking's time). `previous`: the chunks of the file the previous release
// had at the same path, or null when it had none (then no pieces are
// listed: a launcher without an older copy fetches the whole blob).
bool WriteChunkTemporaries(const std::string& site, const std::string& sourcePath,
                           const std::string& fileHash, uint64_t size, bool deflate,
                           const std::set<ChunkDigest>* previous, PendingChunks* pending, std::string* error);

bool PlaceChunks(const PendingChunks& pending, std::string* error);

// Deletes the temporaries of chunks that will not be placed.
void DiscardChunks(const PendingChunks& pending);

// Reads the index named `ref` from the site, for a file of `fileSize`.
bool ReadSiteChunkIndex(const std::string& site, const ChunkIndexRef& ref, uint64_t fileSize,
                        ChunkIndex* index);

// Reads the index with every chunk's pieces of the file `fileHash`; false
// when the site has none (a file published before pieces were kept).
bool ReadSitePieces(const std::string& site, const std::string& fileHash, uint64_t fileSize,
                    ChunkIndex* index);
