#include "core/chunk_index.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ChunkIndex Sample() {
    ChunkIndex index;
    index.sizes = kChunkSizes;
    index.fileSize = 70000 + 20000;
    ChunkEntry a, b;
    a.digest.fill(0xAB);
    a.size = 70000;
    a.storedSize = 30000;
    b.digest.fill(0x01);
    b.size = 20000;
    b.storedSize = 20000;
    index.chunks = {a, b};
    return index;
}

TEST(ChunkIndex, ReadsBackWhatItWrote) {
    const std::string bytes = FormatChunkIndex(Sample());
    EXPECT_EQ(bytes.size(), kChunkIndexHeaderBytes + 2 * kChunkIndexEntryBytes);
    ChunkIndex read;
    ASSERT_EQ(ParseChunkIndex(bytes, 90000, &read), ChunkIndexFault::None);
    ASSERT_EQ(read.chunks.size(), 2u);
    EXPECT_EQ(read.chunks[1].offset, 70000u);
    EXPECT_EQ(read.chunks[0].storedSize, 30000u);
    EXPECT_EQ(read.chunks[1].digest, Sample().chunks[1].digest);
    EXPECT_EQ(HexFromChunkDigest(read.chunks[0].digest).substr(0, 4), "abab");
}

// An index from a hostile or broken server is refused whole; the launcher
// then fetches the file as one blob.
TEST(ChunkIndex, HostileIndexesAreRefused) {
    auto with = [](auto change) {
        ChunkIndex index = Sample();
        change(index);
        return FormatChunkIndex(index);
    };
    const std::string good = FormatChunkIndex(Sample());
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t fileSize;
        ChunkIndexFault fault;
    } const cases[] = {
        {"empty", "", 90000, ChunkIndexFault::Malformed},
        {"wrong magic", "ARVCIDX2" + good.substr(8), 90000, ChunkIndexFault::Malformed},
        {"cut short", good.substr(0, good.size() - 1), 90000, ChunkIndexFault::Malformed},
        {"a byte too many", good + "x", 90000, ChunkIndexFault::Malformed},
        {"count above the entries",
         [&] {
             std::string b = good;
             b[28] = 3;
             return b;
         }(),
         90000, ChunkIndexFault::Malformed},
        {"for another file size", good, 90001, ChunkIndexFault::SizesDiffer},
        {"bad cut sizes", with([](ChunkIndex& i) { i.sizes.normalSize = 60000; }), 90000,
         ChunkIndexFault::BadSizes},
        {"an empty chunk", with([](ChunkIndex& i) { i.chunks[1].size = 0; }), 90000,
         ChunkIndexFault::BadChunkSize},
        {"a chunk below the minimum before the last", with([](ChunkIndex& i) {
             i.chunks[0].size = 1000;
             i.chunks[0].storedSize = 1000;
         }),
         90000, ChunkIndexFault::BadChunkSize},
        {"a chunk above the maximum", with([](ChunkIndex& i) { i.chunks[0].size = 300000; }), 90000,
         ChunkIndexFault::BadChunkSize},
        {"stored larger than the chunk", with([](ChunkIndex& i) { i.chunks[1].storedSize = 20001; }), 90000,
         ChunkIndexFault::BadStoredSize},
        {"stored empty", with([](ChunkIndex& i) { i.chunks[0].storedSize = 0; }), 90000,
         ChunkIndexFault::BadStoredSize},
        {"chunks short of the file", with([](ChunkIndex& i) {
             i.chunks[1].size = 19000;
             i.chunks[1].storedSize = 19000;
         }),
         90000, ChunkIndexFault::SizesDiffer},
        {"overlapping: chunks beyond the file", with([](ChunkIndex& i) {
             i.fileSize = 80000;
             i.chunks[1].size = 20000;
         }),
         80000, ChunkIndexFault::SizesDiffer},
        {"absurd count", with([](ChunkIndex& i) {
             i.chunks.assign(7, i.chunks[1]); // 90,000 bytes hold at most 6 of 16 KiB or more
         }),
         90000, ChunkIndexFault::TooManyChunks},
    };
    for (const Case& c : cases) {
        ChunkIndex read;
        EXPECT_EQ(ParseChunkIndex(c.bytes, c.fileSize, &read), c.fault) << c.name;
        EXPECT_TRUE(read.chunks.empty()) << c.name;
    }
}

} // namespace
