// The writer against the launcher's parser: what is written reads back as
// exactly the same record.
#include "tools/publish/manifest_text.h"

#include <gtest/gtest.h>

namespace {

// Checks the file-list writer against ParseManifest and against exact text. The first test sends a
// record with awkward values through both and compares it field by field; the other two spell out
// the whole text, once without optional lines and once with key lines. A changed line order or
// separator therefore fails here even if the parser would still read it.
TEST(ManifestTextTest, ReadsBackThroughTheLauncherParser) {
    Manifest written;
    written.version = L"2.4.1 \u00ab\u00e9t\u00e9\u00bb";
    // 2^64 - 1, the largest serial that 64 bits hold.
    written.serial = 18446744073709551615ull;
    written.launcherHash = std::string(64, 'e');
    written.launcherSize = 4096;
    // A size of 0, a size above 2^32, spaces in names, and characters of two, three and four UTF-8
    // bytes.
    written.files = {
        {std::string(64, 'a'), 0, L"empty.dat"},
        {std::string(64, 'b'), 123456789012, L"data\\sub dir\\a b.dat"},
        {std::string(64, 'c'), 5, L"donn\u00e9es\\\u65e5\u672c\\\U0001F3AE.png"},
    };
    written.gzSizes = {{std::string(64, 'b'), 1000}};
    written.removals = {L"old\\gone file.dat"};
    written.mirrors = {L"https://cdn2.example/live/", L"http://10.0.0.5:8080/"};

    std::string text = ManifestTextFromManifest(written);
    EXPECT_EQ(std::string::npos, text.find('\r'));
    // The last line, here the remove line, ends with a line feed as well.
    EXPECT_EQ('\n', text.back());
    EXPECT_NE(std::string::npos, text.find(" data/sub dir/a b.dat\n"));

    Manifest read;
    ASSERT_TRUE(ParseManifest(text, &read));
    EXPECT_EQ(written.version, read.version);
    EXPECT_EQ(written.serial, read.serial);
    EXPECT_EQ(written.launcherHash, read.launcherHash);
    EXPECT_EQ(written.launcherSize, read.launcherSize);
    // Must stop the test on a mismatch: the loop indexes both lists by the written one's size.
    ASSERT_EQ(written.files.size(), read.files.size());
    for (size_t i = 0; i < written.files.size(); ++i) {
        EXPECT_EQ(written.files[i].hash, read.files[i].hash);
        EXPECT_EQ(written.files[i].size, read.files[i].size);
        EXPECT_EQ(written.files[i].path, read.files[i].path);
    }
    EXPECT_EQ(written.gzSizes, read.gzSizes);
    EXPECT_EQ(written.removals, read.removals);
    EXPECT_EQ(written.mirrors, read.mirrors);
}

TEST(ManifestTextTest, NoLauncherLineWithoutLauncher) {
    Manifest m;
    m.version = L"1";
    m.serial = 1;
    m.files = {{std::string(64, 'a'), 1, L"a"}};
    // Expiry, mirrors, gz sizes and removals are unset too, so these three lines are the whole
    // list.
    EXPECT_EQ("version 1\nserial 1\nfile " + std::string(64, 'a') + " 1 a\n", ManifestTextFromManifest(m));
}

// Key statement lines go right after the serial and the expiry, and the
// launcher's parser reads the same record past them.
TEST(ManifestTextTest, KeyLinesFollowTheSerialAndChangeNothingForTheParser) {
    Manifest m;
    m.version = L"1";
    m.serial = 2;
    m.expires = 1800000000;
    m.launcherHash = std::string(64, 'e');
    m.launcherSize = 9;
    m.files = {{std::string(64, 'a'), 1, L"a"}};
    const std::string text = ManifestTextFromManifest(m, {"keys 1 x", "keys 2 y"});
    EXPECT_EQ("version 1\nserial 2\nexpires 1800000000\nkeys 1 x\nkeys 2 y\nlauncher " +
                  std::string(64, 'e') + " 9\nfile " + std::string(64, 'a') + " 1 a\n",
              text);
    Manifest read;
    ASSERT_TRUE(ParseManifest(text, &read));
    // Both sides are written without key lines, so equal text shows that the parser skipped them
    // and kept the rest.
    EXPECT_EQ(ManifestTextFromManifest(m), ManifestTextFromManifest(read));
}

} // namespace
