#include "core/chunking.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The chunks of a whole text: their start offsets and contents.
struct Chunks {
    std::vector<size_t> starts;
    std::vector<std::string> contents;
};
Chunks Cut(const std::string& bytes, const ChunkSizes& sizes) {
    Chunks c;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length =
            NextChunkLength(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at, sizes);
        c.starts.push_back(at);
        c.contents.push_back(bytes.substr(at, length));
        at += length;
    }
    return c;
}

TEST(Chunking, SizesStayWithinTheirBoundsAndGatherAroundTheNormalSize) {
    const std::string bytes = Noise(24 << 20, 1);
    const Chunks c = Cut(bytes, kChunkSizes);
    for (size_t i = 0; i + 1 < c.contents.size(); ++i) {
        EXPECT_GE(c.contents[i].size(), kChunkSizes.minSize);
        EXPECT_LE(c.contents[i].size(), kChunkSizes.maxSize);
    }
    const double average = static_cast<double>(bytes.size()) / static_cast<double>(c.contents.size());
    EXPECT_GT(average, 0.75 * kChunkSizes.normalSize) << average;
    EXPECT_LT(average, 1.5 * kChunkSizes.normalSize) << average;
}

// An insertion changes the chunks around it; every chunk that starts well
// after it has the same bytes as before, at the offset moved by the
// insertion.
TEST(Chunking, AnInsertionChangesOnlyTheChunksAroundIt) {
    const std::string before = Noise(8 << 20, 2);
    std::string after = before;
    after.insert(3u << 20, "an insertion of some 40 bytes: text shifted");
    const Chunks a = Cut(before, kChunkSizes), b = Cut(after, kChunkSizes);
    const std::set<std::string> old(a.contents.begin(), a.contents.end());
    size_t fresh = 0, freshBytes = 0;
    for (const std::string& chunk : b.contents)
        if (!old.contains(chunk)) {
            ++fresh;
            freshBytes += chunk.size();
        }
    EXPECT_GE(fresh, 1u);
    EXPECT_LE(fresh, 3u) << "the edited chunk and at most its neighbours";
    EXPECT_LE(freshBytes, 3u * kChunkSizes.maxSize);
}

TEST(Chunking, ShortRunsAndRepeatedBytesCutAtTheBounds) {
    const std::string zeros(1 << 20, '\0');
    const Chunks c = Cut(zeros, kChunkSizes);
    for (size_t i = 0; i + 1 < c.contents.size(); ++i)
        EXPECT_EQ(c.contents[i].size(), kChunkSizes.maxSize) << "no cut condition in constant bytes";
    EXPECT_EQ(NextChunkLength(reinterpret_cast<const uint8_t*>(zeros.data()), 5000, kChunkSizes), 5000u);
    EXPECT_EQ(
        NextChunkLength(reinterpret_cast<const uint8_t*>(zeros.data()), kChunkSizes.minSize, kChunkSizes),
        kChunkSizes.minSize);
}

TEST(Chunking, OnlyValidSizesAreAccepted) {
    EXPECT_TRUE(ValidChunkSizes(kChunkSizes));
    EXPECT_FALSE(ValidChunkSizes({512, 4096, 8192}));         // minimum below 1 KiB
    EXPECT_FALSE(ValidChunkSizes({16384, 48000, 262144}));    // normal size not a power of two
    EXPECT_FALSE(ValidChunkSizes({65536, 16384, 262144}));    // minimum above normal
    EXPECT_FALSE(ValidChunkSizes({16384, 65536, 32u << 20})); // maximum above 16 MiB
    EXPECT_FALSE(ValidChunkSizes({16384, 65536, 32768}));     // maximum below normal
    EXPECT_TRUE(ValidPieceSizes(kPieceSizes));
    EXPECT_FALSE(ValidPieceSizes(kChunkSizes)); // pieces above 64 KiB
}

// A chunk with a stretch of it replaced keeps the pieces before the stretch
// and, once the cut has found its way again, those after it: a launcher then
// fetches little more than the stretch.
TEST(Chunking, PiecesOfAnEditedChunkKeepTheirHashesAwayFromTheEdit) {
    const std::string before = Noise(256 << 10, 3);
    std::string after = before;
    after.replace(100000, 3000, Noise(3000, 4));
    const Chunks a = Cut(before, kPieceSizes), b = Cut(after, kPieceSizes);
    std::set<uint64_t> old;
    for (const std::string& piece : a.contents)
        old.insert(PieceHash(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
    size_t freshBytes = 0;
    for (const std::string& piece : b.contents)
        if (!old.contains(PieceHash(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())))
            freshBytes += piece.size();
    EXPECT_GE(freshBytes, 3000u);
    EXPECT_LE(freshBytes, 3000u + 3 * kPieceSizes.maxSize);
    // The hash sees every byte, the length and a tail shorter than a word.
    const std::string x = "abcdefghijk";
    const auto hash = [](const std::string& s) {
        return PieceHash(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    EXPECT_NE(hash(x), hash("abcdefghijl"));
    EXPECT_NE(hash(x), hash("bbcdefghijk"));
    EXPECT_NE(hash(std::string(8, '\0')), hash(std::string(9, '\0')));
}

} // namespace
