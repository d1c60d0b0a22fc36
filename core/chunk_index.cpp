// Chunk index bytes; see chunk_index.h.
#include "core/chunk_index.h"

#include "core/text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kMagic = "ARVCIDX2";

// Assembles the value from the highest byte down, so bytes 01 02 00 00 give 0x0201. There is no
// bounds check: the caller must know that at + 4 lies within `b`.
uint32_t U32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

uint64_t U64(std::string_view b, size_t at) {
    return static_cast<uint64_t>(U32(b, at)) | static_cast<uint64_t>(U32(b, at + 4)) << 32;
}

// The pieces of `c` as listed: a valid cut of exactly its bytes.
bool ValidPieces(const ChunkIndex& index, const ChunkEntry& c) {
    // A chunk that lists no pieces has nothing to check and passes.
    if (c.pieceCount == 0) return true;
    // Every piece but the last has at least minSize bytes, which bounds the count: 20000 bytes at
    // a minimum of 1024 allow 19 + 1 = 20 pieces. The division needs a non-zero minSize, which
    // ParseChunkIndex has checked whenever the table holds pieces.
    if (c.pieceCount > c.size / index.pieceSizes.minSize + 1) return false;
    uint64_t sum = 0;
    for (uint32_t k = 0; k < c.pieceCount; ++k) {
        const uint32_t size = index.pieces[c.firstPiece + k].size;
        const bool last = k + 1 == c.pieceCount;
        if (size == 0 || size > index.pieceSizes.maxSize || (!last && size < index.pieceSizes.minSize))
            return false;
        sum += size;
    }
    return sum == c.size;
}

void PutU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>(v >> (8 * i)));
}

void PutU64(std::string* out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}

} // namespace

ChunkIndexFault ParseChunkIndex(std::string_view bytes, uint64_t fileSize, ChunkIndex* index) {
    *index = ChunkIndex{};
    // The length test comes first: the fixed header reads below rely on it.
    if (bytes.size() < kChunkIndexHeaderBytes || bytes.substr(0, kMagic.size()) != kMagic)
        return ChunkIndexFault::Malformed;
    ChunkIndex read;
    read.sizes = {U32(bytes, 8), U32(bytes, 12), U32(bytes, 16)};
    read.fileSize = U64(bytes, 20);
    const uint64_t count = U32(bytes, 28);
    read.pieceSizes = {U32(bytes, 32), U32(bytes, 36), U32(bytes, 40)};
    const uint64_t pieceCount = U32(bytes, 44);
    // The counts are held in 64 bits so the products cannot wrap. An exact match puts every entry
    // read below within `bytes` and bounds both resizes by the bytes received. Two chunks and
    // three pieces need 48 + 88 + 36 = 172 bytes.
    if (bytes.size() !=
        kChunkIndexHeaderBytes + count * kChunkIndexEntryBytes + pieceCount * kChunkIndexPieceBytes)
        return ChunkIndexFault::Malformed;
    // Must come before the divisions by minSize here and in ValidPieces. Piece sizes are left
    // unchecked when the table is empty.
    if (!ValidChunkSizes(read.sizes) || (pieceCount > 0 && !ValidPieceSizes(read.pieceSizes)))
        return ChunkIndexFault::BadSizes;
    if (read.fileSize != fileSize) return ChunkIndexFault::SizesDiffer;
    if (count > fileSize / read.sizes.minSize + 1 || (fileSize > 0 && count == 0))
        return ChunkIndexFault::TooManyChunks;
    read.chunks.resize(static_cast<size_t>(count));
    read.pieces.resize(static_cast<size_t>(pieceCount));
    const size_t piecesAt = kChunkIndexHeaderBytes + read.chunks.size() * kChunkIndexEntryBytes;
    // Pieces are read before chunks because ValidPieces looks them up while the chunks are walked.
    for (size_t k = 0; k < read.pieces.size(); ++k) {
        read.pieces[k].size = U32(bytes, piecesAt + k * kChunkIndexPieceBytes);
        read.pieces[k].hash = U64(bytes, piecesAt + k * kChunkIndexPieceBytes + 4);
    }
    uint64_t offset = 0, piece = 0;
    for (size_t i = 0; i < read.chunks.size(); ++i) {
        const size_t at = kChunkIndexHeaderBytes + i * kChunkIndexEntryBytes;
        ChunkEntry& c = read.chunks[i];
        std::memcpy(c.digest.data(), bytes.data() + at, 32);
        c.size = U32(bytes, at + 32);
        c.storedSize = U32(bytes, at + 36);
        c.pieceCount = U32(bytes, at + 40);
        const bool last = i + 1 == read.chunks.size();
        // Only the last chunk may be below the minimum, since the file can end anywhere.
        if (c.size == 0 || c.size > read.sizes.maxSize || (!last && c.size < read.sizes.minSize))
            return ChunkIndexFault::BadChunkSize;
        if (c.storedSize == 0 || c.storedSize > c.size) return ChunkIndexFault::BadStoredSize;
        // `piece` never exceeds pieceCount, so the subtraction cannot wrap. ValidPieces indexes
        // the table unchecked and needs both this test and firstPiece set.
        if (c.pieceCount > pieceCount - piece) return ChunkIndexFault::BadPieces;
        c.firstPiece = static_cast<uint32_t>(piece);
        if (!ValidPieces(read, c)) return ChunkIndexFault::BadPieces;
        piece += c.pieceCount;
        c.offset = offset;
        offset += c.size;
        if (offset > fileSize) return ChunkIndexFault::SizesDiffer;
    }
    if (offset != fileSize) return ChunkIndexFault::SizesDiffer;
    // Each piece must belong to a chunk; leftovers at the end of the table are refused.
    if (piece != pieceCount) return ChunkIndexFault::BadPieces;
    *index = std::move(read);
    return ChunkIndexFault::None;
}

// Writes the fields in the order ParseChunkIndex reads them and validates nothing. Pieces go out
// in table order, so they must already lie chunk by chunk.
std::string FormatChunkIndex(const ChunkIndex& index) {
    std::string out(kMagic);
    PutU32(&out, index.sizes.minSize);
    PutU32(&out, index.sizes.normalSize);
    PutU32(&out, index.sizes.maxSize);
    PutU64(&out, index.fileSize);
    PutU32(&out, static_cast<uint32_t>(index.chunks.size()));
    PutU32(&out, index.pieceSizes.minSize);
    PutU32(&out, index.pieceSizes.normalSize);
    PutU32(&out, index.pieceSizes.maxSize);
    PutU32(&out, static_cast<uint32_t>(index.pieces.size()));
    for (const ChunkEntry& c : index.chunks) {
        out.append(reinterpret_cast<const char*>(c.digest.data()), c.digest.size());
        PutU32(&out, c.size);
        PutU32(&out, c.storedSize);
        PutU32(&out, c.pieceCount);
    }
    for (const ChunkPiece& p : index.pieces) {
        PutU32(&out, p.size);
        PutU64(&out, p.hash);
    }
    return out;
}

uint32_t CutPieces(const uint8_t* data, size_t size, const ChunkSizes& pieceSizes,
                   std::vector<ChunkPiece>* pieces) {
    uint32_t count = 0;
    // Each step takes at least one byte, so the loop ends; an empty chunk yields 0 pieces.
    for (size_t at = 0; at < size; ++count) {
        const size_t length = NextChunkLength(data + at, size - at, pieceSizes);
        pieces->push_back({static_cast<uint32_t>(length), PieceHash(data + at, length)});
        at += length;
    }
    return count;
}

bool RoutePieces(const ChunkIndex& index, const ChunkEntry& c, const std::vector<HeldPiece>& held,
                 PieceRoute* route) {
    *route = PieceRoute{};
    if (c.pieceCount == 0) return false;
    route->heldAt.assign(c.pieceCount, kPieceNotHeld);
    bool fetching = false;
    for (uint32_t k = 0; k < c.pieceCount; ++k) {
        const ChunkPiece& p = index.pieces[c.firstPiece + k];
        // Offset 0 sorts before any other offset, so among held pieces of equal hash and size the
        // search lands on the one with the lowest offset.
        const auto at = std::lower_bound(held.begin(), held.end(), HeldPiece{p.hash, p.size, 0});
        if (at != held.end() && at->hash == p.hash && at->size == p.size) {
            route->heldAt[k] = at->offset;
            fetching = false;
        } else {
            route->fetchBytes += p.size;
            // A range is counted only where a run of missing pieces begins: held, missing,
            // missing, held, missing makes 2 ranges.
            if (!fetching) ++route->ranges;
            fetching = true;
        }
    }
    // A tie goes to the whole chunk. With 20000 bytes stored, 8000 missing bytes give true and
    // 20000 give false; `route` stays filled either way.
    return route->fetchBytes < c.storedSize;
}

std::string HexFromChunkDigest(const ChunkDigest& digest) {
    return HexFromBytes(digest.data(), digest.size());
}
