// The gzip form: the saving rule, the streaming writer, and the check that
// decodes a .gz file.
#include "tools/publish/gzip_blob.h"

#include "tools/publish/digest.h"
#include "tools/publish/scratch_folder_test.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using GzipBlobTest = ScratchFolder;

TEST(GzipRuleTest, SavesAtLeastATenth) {
    struct Case {
        uint64_t size, compressed;
        bool worth;
    };
    // A saving of exactly a tenth passes, so 900 of 1000 is worth it and 901 is not. For 9 bytes a
    // tenth is 0.9, so 8 passes and 9 fails. In the last row `compressed * 10` would wrap around
    // in 64 bits.
    const Case cases[] = {
        {0, 20, false},
        {1000, 900, true},
        {1000, 901, false},
        {10, 9, true},
        {9, 8, true},
        {9, 9, false},
        {UINT64_MAX, UINT64_MAX / 10 * 9, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.worth, GzipSavesEnough(c.size, c.compressed)) << c.size << " " << c.compressed;
}

TEST_F(GzipBlobTest, StreamedOutputDecodesToTheInput) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "line " + std::to_string(i % 97) + "\n";
    int fd = open(Path("t.gz").c_str(), O_WRONLY | O_CREAT, 0644);
    GzipWriter writer;
    ASSERT_TRUE(StartGzip(fd, UINT64_MAX, &writer));
    // The text is 1579380 bytes, so this makes 23 calls, the last with 39380 bytes; pieces end in
    // the middle of lines.
    for (size_t at = 0; at < text.size(); at += 70000)
        AddToGzip(&writer, text.data() + at, std::min<size_t>(70000, text.size() - at));
    ASSERT_TRUE(FinishGzip(&writer));
    EndGzip(&writer);
    close(fd);
    // Equal bytes, not just equal content: how the input is cut into calls must not show in the
    // output.
    EXPECT_EQ(GzipBytes(text), Read("t.gz")) << "streamed and one-shot output differ";
    EXPECT_EQ(writer.written, Read("t.gz").size());

    std::string digest, error;
    uint64_t size = 0;
    ASSERT_TRUE(DigestOfGzipFile(Path("t.gz"), &digest, &size, &error)) << error;
    EXPECT_EQ(text.size(), size);
    EXPECT_EQ(Sha256Hex(text), digest);
}

TEST_F(GzipBlobTest, GivesUpPastTheLimit) {
    std::string noise(100000, '\0');
    uint32_t x = 1;
    // The product wraps modulo 2^32. The cast keeps bits 23 to 30, as the low bits of such a
    // generator repeat after short periods. The fixed seed gives the same noise on each run.
    for (char& c : noise)
        c = static_cast<char>((x = x * 1103515245 + 12345) >> 23);
    int fd = open(Path("n.gz").c_str(), O_WRONLY | O_CREAT, 0644);
    GzipWriter writer;
    // The limit is 90000 bytes, which noise that hardly compresses must pass.
    ASSERT_TRUE(StartGzip(fd, noise.size() * 9 / 10, &writer));
    AddToGzip(&writer, noise.data(), noise.size());
    EXPECT_FALSE(FinishGzip(&writer));
    EXPECT_TRUE(writer.overLimit);
    // Giving up is an outcome of its own: FinishGzip returns false, yet no error is recorded.
    EXPECT_FALSE(writer.failed);
    EndGzip(&writer);
    close(fd);
}

TEST_F(GzipBlobTest, CheckRefusesDamagedFiles) {
    std::string good = GzipBytes(std::string(5000, 'x'));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reasonPart;
    };
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    // Cutting 4 bytes leaves the compressed data whole and removes only the length field that ends
    // the gzip trailer. A second complete stream counts as trailing bytes, although the gzip
    // format allows several in a row.
    const Case cases[] = {
        {"cut.gz", good.substr(0, good.size() - 4), "cut short"},
        {"trailing.gz", good + "junk", "after the end"},
        {"twice.gz", good + good, "after the end"},
        {"plain.gz", std::string(5000, 'x'), "not a valid gzip"},
        {"flipped.gz", flipped, "not a valid gzip"},
        {"empty.gz", "", "cut short"},
    };
    for (const Case& c : cases) {
        Put(c.name, c.bytes);
        std::string digest, error;
        uint64_t size = 0;
        EXPECT_FALSE(DigestOfGzipFile(Path(c.name), &digest, &size, &error)) << c.name;
        EXPECT_NE(std::string::npos, error.find(c.reasonPart)) << c.name << ": " << error;
        EXPECT_NE(std::string::npos, error.find(c.name)) << error;
    }
}

} // namespace
