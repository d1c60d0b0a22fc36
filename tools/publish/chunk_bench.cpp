// Benchmark of chunk sizes: a generated game-like file (three quarters
// incompressible, one quarter text), and a next release of it that changes
// about 1 % in 64 scattered stretches and inserts 10 KB near the start, so
// that everything after the insertion shifts. For each candidate average
// size (minimum a quarter of it, maximum four times it) it prints what a
// launcher holding the first release fetches for the second (index and
// missing chunks as stored: deflated where that is smaller), the requests,
// the chunks of the file and the cutting speed, beside the floor: the
// changed bytes alone. It only prints figures; nothing passes or fails.
//
// usage: chunk_bench [MEGABYTES]   (default 64)
#include "core/chunk_index.h"
#include "core/chunking.h"
#include "tools/publish/digest.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Noise(size_t size, uint64_t seed) {
    std::string out(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

std::string Text(size_t size) {
    std::string out;
    for (size_t i = 0; out.size() < size; ++i)
        out += "npc " + std::to_string(i % 977) + " says line " + std::to_string(i % 31) + "\n";
    out.resize(size);
    return out;
}

struct Cut {
    std::vector<ChunkEntry> chunks;
    double seconds = 0;
};

Cut CutFile(const std::string& file, const ChunkSizes& sizes) {
    Cut cut;
    const auto start = std::chrono::steady_clock::now();
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    for (size_t at = 0; at < file.size();) {
        ChunkEntry c;
        c.offset = at;
        c.size = static_cast<uint32_t>(NextChunkLength(data + at, file.size() - at, sizes));
        cut.chunks.push_back(c);
        at += c.size;
    }
    cut.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (ChunkEntry& c : cut.chunks) {
        const std::string raw = Sha256Raw(std::string_view(file).substr(c.offset, c.size));
        std::copy(raw.begin(), raw.end(), c.digest.begin());
    }
    return cut;
}

uint64_t StoredSize(const std::string& file, const ChunkEntry& c) {
    std::string out(compressBound(c.size), '\0');
    uLongf length = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(file.data() + c.offset), c.size, Z_DEFAULT_COMPRESSION);
    return length < c.size ? length : c.size;
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? strtoul(argv[1], nullptr, 10) : 64;
    const size_t size = megabytes << 20;
    std::string first = Noise(size / 4, 1) + Text(size / 4) + Noise(size / 2, 2);
    std::string next = first;
    uint64_t changed = 0;
    const size_t stretch = size / 100 / 64;
    for (int i = 0; i < 64; ++i) {
        const size_t at = (size / 64) * static_cast<size_t>(i) + 12345;
        next.replace(at, stretch, Noise(stretch, 100 + static_cast<uint64_t>(i)));
        changed += stretch;
    }
    next.insert(size / 10, Noise(10240, 99));
    changed += 10240;

    printf("file %zu MB, next release: %llu bytes changed in 64 stretches and one insertion (the floor)\n",
           megabytes, static_cast<unsigned long long>(changed));
    printf("%8s %8s %8s %12s %8s %9s %8s %10s\n", "average", "min", "max", "fetched", "of file", "requests",
           "chunks", "cut MB/s");
    for (uint32_t normal : {16u << 10, 32u << 10, 64u << 10, 128u << 10, 256u << 10, 1u << 20}) {
        const ChunkSizes sizes{normal / 4, normal, normal * 4};
        const Cut was = CutFile(first, sizes), now = CutFile(next, sizes);
        std::set<ChunkDigest> held;
        for (const ChunkEntry& c : was.chunks)
            held.insert(c.digest);
        uint64_t fetched = kChunkIndexHeaderBytes + now.chunks.size() * kChunkIndexEntryBytes, requests = 1;
        for (const ChunkEntry& c : now.chunks)
            if (held.insert(c.digest).second) {
                fetched += StoredSize(next, c);
                ++requests;
            }
        printf("%7uK %7uK %7uK %12llu %7.2f%% %9llu %8zu %10.0f\n", normal >> 10, sizes.minSize >> 10,
               sizes.maxSize >> 10, static_cast<unsigned long long>(fetched), 100.0 * fetched / next.size(),
               static_cast<unsigned long long>(requests), now.chunks.size(), next.size() / 1e6 / now.seconds);
    }

    // Chunks of the chosen sizes, the new ones listing their pieces: what
    // the same launcher fetches with pieces of each candidate size.
    printf("\nchunks of %uK, new chunks with their pieces:\n", kChunkSizes.normalSize >> 10);
    printf("%8s %8s %8s %12s %8s %9s %8s\n", "piece", "min", "max", "fetched", "of file", "requests",
           "pieces");
    const Cut was = CutFile(first, kChunkSizes), now = CutFile(next, kChunkSizes);
    for (uint32_t normal : {1u << 10, 2u << 10, 4u << 10, 8u << 10}) {
        const ChunkSizes pieceSizes{normal / 4, normal, normal * 4};
        ChunkIndex index;
        index.sizes = kChunkSizes;
        index.pieceSizes = pieceSizes;
        index.fileSize = next.size();
        std::set<ChunkDigest> held, used;
        for (const ChunkEntry& c : was.chunks)
            held.insert(c.digest);
        for (ChunkEntry c : now.chunks) {
            used.insert(c.digest);
            if (!held.contains(c.digest)) {
                c.firstPiece = static_cast<uint32_t>(index.pieces.size());
                c.pieceCount = CutPieces(reinterpret_cast<const uint8_t*>(next.data()) + c.offset, c.size,
                                         pieceSizes, &index.pieces);
            }
            c.storedSize = static_cast<uint32_t>(StoredSize(next, c));
            index.chunks.push_back(c);
        }
        std::vector<HeldPiece> pieces;
        std::vector<ChunkPiece> cut;
        for (const ChunkEntry& c : was.chunks) {
            if (used.contains(c.digest)) continue;
            cut.clear();
            CutPieces(reinterpret_cast<const uint8_t*>(first.data()) + c.offset, c.size, pieceSizes, &cut);
            uint64_t at = c.offset;
            for (const ChunkPiece& p : cut) {
                pieces.push_back({p.hash, p.size, at});
                at += p.size;
            }
        }
        std::sort(pieces.begin(), pieces.end());
        uint64_t fetched = FormatChunkIndex(index).size(), requests = 1;
        for (const ChunkEntry& c : index.chunks) {
            if (!held.insert(c.digest).second) continue;
            PieceRoute route;
            const bool byPieces = RoutePieces(index, c, pieces, &route);
            fetched += byPieces ? route.fetchBytes : c.storedSize;
            requests += byPieces ? route.ranges : 1;
        }
        printf("%7.1fK %7.2fK %7uK %12llu %7.2f%% %9llu %8zu\n", normal / 1024.0, pieceSizes.minSize / 1024.0,
               pieceSizes.maxSize >> 10, static_cast<unsigned long long>(fetched),
               100.0 * fetched / next.size(), static_cast<unsigned long long>(requests), index.pieces.size());
    }
    return 0;
}
