// Content-defined cut points; see chunking.h.
#include "core/chunking.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// 256 fixed pseudo-random words (splitmix64 from a fixed seed): changing
// them changes every cut point of every published file.
constexpr std::array<uint64_t, 256> MakeGearTable() {
    std::array<uint64_t, 256> table{};
    uint64_t state = 0x41727665'6E68616Cull; // "Arvenhal"
    for (uint64_t& word : table) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
    return table;
}
constexpr std::array<uint64_t, 256> kGear = MakeGearTable();

// A mask of the `bits` highest bits: after 64 shifts a byte has left the
// hash, so those bits depend on the last 64 bytes alone.
constexpr uint64_t HighBits(int bits) {
    return bits <= 0 ? 0 : (bits >= 64 ? ~0ull : ~0ull << (64 - bits));
}

int Log2(uint32_t value) {
    int bits = 0;
    while (value > 1) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

} // namespace

bool ValidChunkSizes(const ChunkSizes& s) {
    return s.minSize >= 1024 && s.minSize <= s.normalSize && s.normalSize <= s.maxSize &&
           s.maxSize <= (16u << 20) && (s.normalSize & (s.normalSize - 1)) == 0;
}

bool ValidPieceSizes(const ChunkSizes& s) {
    return s.minSize >= 256 && s.minSize <= s.normalSize && s.normalSize <= s.maxSize &&
           s.maxSize <= (64u << 10) && (s.normalSize & (s.normalSize - 1)) == 0;
}

uint64_t PieceHash(const uint8_t* data, size_t size) {
    static_assert(std::endian::native == std::endian::little, "pieces are hashed as little-endian words");
    constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    uint64_t tail = 0;
    for (size_t k = 0; i + k < size; ++k)
        tail |= static_cast<uint64_t>(data[i + k]) << (8 * k);
    hash = (hash ^ tail) * kMultiplier;
    hash ^= hash >> 29;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 32);
}

size_t NextChunkLength(const uint8_t* data, size_t size, const ChunkSizes& sizes) {
    if (size <= sizes.minSize) return size;
    const size_t end = size < sizes.maxSize ? size : sizes.maxSize;
    const size_t normal = end < sizes.normalSize ? end : sizes.normalSize;
    // Normalised chunking, level 2: two bits more than the average before
    // the normal size, two fewer after it.
    const int bits = Log2(sizes.normalSize);
    const uint64_t strict = HighBits(bits + 2), loose = HighBits(bits - 2);
    uint64_t hash = 0;
    size_t i = sizes.minSize;
    for (; i < normal; ++i) {
        hash = (hash << 1) + kGear[data[i]];
        if ((hash & strict) == 0) return i + 1;
    }
    for (; i < end; ++i) {
        hash = (hash << 1) + kGear[data[i]];
        if ((hash & loose) == 0) return i + 1;
    }
    return end;
}
