// Chunk index bytes; see chunk_index.h.
#include "core/chunk_index.h"

#include "core/text.h"

#include <cstring>

namespace {

constexpr std::string_view kMagic = "ARVCIDX1";

uint32_t U32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

uint64_t U64(std::string_view b, size_t at) {
    return static_cast<uint64_t>(U32(b, at)) | static_cast<uint64_t>(U32(b, at + 4)) << 32;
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
    if (bytes.size() < kChunkIndexHeaderBytes || bytes.substr(0, kMagic.size()) != kMagic)
        return ChunkIndexFault::Malformed;
    ChunkIndex read;
    read.sizes = {U32(bytes, 8), U32(bytes, 12), U32(bytes, 16)};
    read.fileSize = U64(bytes, 20);
    const uint64_t count = U32(bytes, 28);
    if ((bytes.size() - kChunkIndexHeaderBytes) % kChunkIndexEntryBytes != 0 ||
        (bytes.size() - kChunkIndexHeaderBytes) / kChunkIndexEntryBytes != count)
        return ChunkIndexFault::Malformed;
    if (!ValidChunkSizes(read.sizes)) return ChunkIndexFault::BadSizes;
    if (read.fileSize != fileSize) return ChunkIndexFault::SizesDiffer;
    if (count > fileSize / read.sizes.minSize + 1 || (fileSize > 0 && count == 0))
        return ChunkIndexFault::TooManyChunks;
    read.chunks.resize(static_cast<size_t>(count));
    uint64_t offset = 0;
    for (size_t i = 0; i < read.chunks.size(); ++i) {
        const size_t at = kChunkIndexHeaderBytes + i * kChunkIndexEntryBytes;
        ChunkEntry& c = read.chunks[i];
        std::memcpy(c.digest.data(), bytes.data() + at, 32);
        c.size = U32(bytes, at + 32);
        c.storedSize = U32(bytes, at + 36);
        const bool last = i + 1 == read.chunks.size();
        if (c.size == 0 || c.size > read.sizes.maxSize || (!last && c.size < read.sizes.minSize))
            return ChunkIndexFault::BadChunkSize;
        if (c.storedSize == 0 || c.storedSize > c.size) return ChunkIndexFault::BadStoredSize;
        c.offset = offset;
        offset += c.size;
        if (offset > fileSize) return ChunkIndexFault::SizesDiffer;
    }
    if (offset != fileSize) return ChunkIndexFault::SizesDiffer;
    *index = std::move(read);
    return ChunkIndexFault::None;
}

std::string FormatChunkIndex(const ChunkIndex& index) {
    std::string out(kMagic);
    PutU32(&out, index.sizes.minSize);
    PutU32(&out, index.sizes.normalSize);
    PutU32(&out, index.sizes.maxSize);
    PutU64(&out, index.fileSize);
    PutU32(&out, static_cast<uint32_t>(index.chunks.size()));
    for (const ChunkEntry& c : index.chunks) {
        out.append(reinterpret_cast<const char*>(c.digest.data()), c.digest.size());
        PutU32(&out, c.size);
        PutU32(&out, c.storedSize);
    }
    return out;
}

std::string HexFromChunkDigest(const ChunkDigest& digest) {
    return HexFromBytes(digest.data(), digest.size());
}
