/*
 * Checks that an index survives being written and read back, and that each kind of damage is
 * refused with its own fault. Both tests start from one small valid index of two chunks; the
 * refusal table alters either its fields before writing or its bytes afterwards. Since the parser
 * stops at the first fault it meets, a case has to stay valid for every earlier check to reach the
 * one it names.
 */
#include "core/chunk_index.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A valid index of 90000 bytes: one chunk deflated and without pieces, one stored as it is with
// three. Offsets and firstPiece stay 0, as neither is written.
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
    b.pieceCount = 3;
    index.chunks = {a, b};
    index.pieceSizes = {1024, 4096, 16384};
    // The sizes add up to the second chunk's 20000 bytes and lie between 1024 and 16384; the
    // hashes are arbitrary, since the parser does not verify them.
    index.pieces = {{8000, 1}, {8000, 2}, {4000, 3}};
    return index;
}

TEST(ChunkIndex, ReadsBackWhatItWrote) {
    const std::string bytes = FormatChunkIndex(Sample());
    EXPECT_EQ(bytes.size(), kChunkIndexHeaderBytes + 2 * kChunkIndexEntryBytes + 3 * kChunkIndexPieceBytes);
    ChunkIndex read;
    ASSERT_EQ(ParseChunkIndex(bytes, 90000, &read), ChunkIndexFault::None);
    ASSERT_EQ(read.chunks.size(), 2u);
    // Summed by the parser from the first chunk's size, as the bytes hold no offset.
    EXPECT_EQ(read.chunks[1].offset, 70000u);
    EXPECT_EQ(read.chunks[0].storedSize, 30000u);
    EXPECT_EQ(read.chunks[1].digest, Sample().chunks[1].digest);
    EXPECT_EQ(HexFromChunkDigest(read.chunks[0].digest).substr(0, 4), "abab");
    EXPECT_EQ(read.chunks[0].pieceCount, 0u);
    EXPECT_EQ(read.chunks[1].pieceCount, 3u);
    // Still 0 for the second chunk, because the first one claims no pieces.
    EXPECT_EQ(read.chunks[1].firstPiece, 0u);
    ASSERT_EQ(read.pieces.size(), 3u);
    EXPECT_EQ(read.pieces[2].size, 4000u);
    EXPECT_EQ(read.pieces[1].hash, 2u);
}

// An index from a hostile or broken server is refused whole; the launcher
// then fetches the file as one blob.
TEST(ChunkIndex, HostileIndexesAreRefused) {
    // Changes the fields and then writes them, so the counts and the total length still agree and
    // the parser gets past its length check.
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
        {"wrong magic", "ARVCIDX1" + good.substr(8), 90000, ChunkIndexFault::Malformed},
        {"cut short", good.substr(0, good.size() - 1), 90000, ChunkIndexFault::Malformed},
        {"a byte too many", good + "x", 90000, ChunkIndexFault::Malformed},
        {"count above the entries",
         [&] {
             std::string b = good;
             // Byte 28 is the low byte of the chunk count. Claiming 3 chunks calls for 44 bytes
             // more than are there.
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
             // Below the 16384 minimum, which only the last chunk may be.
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
             // The stored size and the last piece shrink along with the chunk, 8000 + 8000 + 3000
             // = 19000, so only the total is wrong: 89000 instead of 90000.
             i.chunks[1].size = 19000;
             i.chunks[1].storedSize = 19000;
             i.pieces[2].size = 3000;
         }),
         90000, ChunkIndexFault::SizesDiffer},
        {"overlapping: chunks beyond the file", with([](ChunkIndex& i) {
             // The header agrees with the size asked for, so the fault appears only when the
             // second chunk takes the sum to 90000.
             i.fileSize = 80000;
             i.chunks[1].size = 20000;
         }),
         80000, ChunkIndexFault::SizesDiffer},
        {"pieces short of their chunk", with([](ChunkIndex& i) { i.pieces[2].size = 3999; }), 90000,
         ChunkIndexFault::BadPieces},
        {"a piece above the maximum", with([](ChunkIndex& i) {
             // The sum is still 20000, so the refusal comes from 17000 being above the maximum of
             // 16384.
             i.pieces = {{17000, 1}, {3000, 2}};
             i.chunks[1].pieceCount = 2;
         }),
         90000, ChunkIndexFault::BadPieces},
        {"more pieces than the table holds", with([](ChunkIndex& i) { i.chunks[1].pieceCount = 4; }), 90000,
         ChunkIndexFault::BadPieces},
        {"pieces no chunk claims", with([](ChunkIndex& i) {
             // The table then holds four pieces while the chunks claim three, which shows only
             // after the last chunk has been read.
             i.pieces.push_back({100, 4});
         }),
         90000, ChunkIndexFault::BadPieces},
        {"bad piece sizes", with([](ChunkIndex& i) { i.pieceSizes.maxSize = 1u << 20; }), 90000,
         ChunkIndexFault::BadSizes},
        {"absurd count", with([](ChunkIndex& i) {
             // The count is tested before any chunk is read, so it does not matter that the copies
             // together claim more pieces than the table holds.
             i.chunks.assign(7, i.chunks[1]); // 90,000 bytes hold at most 6 of 16 KiB or more
         }),
         90000, ChunkIndexFault::TooManyChunks},
    };
    for (const Case& c : cases) {
        ChunkIndex read;
        EXPECT_EQ(ParseChunkIndex(c.bytes, c.fileSize, &read), c.fault) << c.name;
        // The parser fills a local index and hands it over only on success, so even a fault in the
        // last chunk leaves nothing behind.
        EXPECT_TRUE(read.chunks.empty()) << c.name;
    }
}

} // namespace
