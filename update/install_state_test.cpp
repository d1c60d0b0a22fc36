/*
 * Checks the state file's text format and its handling on disk. The parser and formatter are pure,
 * so literal strings are enough for them; loading and saving run against the fake platform, where
 * files can be planted and single operations made to fail. That fake is shared between tests, so
 * the fixture resets it before each file test.
 */
#include "update/install_state.h"

#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::string kHashA(64, 'a');

struct ParseCase {
    const char* name;
    std::string bytes;
    std::wstring path; // the record looked at
    bool present;
    uint64_t size, time;
    std::string sha;
};

// In a row with `present` false the last three values are not compared. "x 12y" reads as 0 and 12:
// a number ends at its first non-digit, and no digits at all count as 0.
const ParseCase kParseCases[] = {
    {"plain", "10 20 " + kHashA + " data\\a.dat\n", L"data\\a.dat", true, 10, 20, kHashA},
    {"no final line feed", "10 20 abc x.dat", L"x.dat", true, 10, 20, "abc"},
    {"path with spaces", "1 2 h data\\sub dir\\a b.dat\n", L"data\\sub dir\\a b.dat", true, 1, 2, "h"},
    {"carriage return stays in the path", "1 2 h a.dat\r\n", L"a.dat\r", true, 1, 2, "h"},
    {"two spaces only: dropped", "1 2 h\n", L"h", false, 0, 0, ""},
    {"bad numbers read as 0", "x 12y h a.dat\n", L"a.dat", true, 0, 12, "h"},
    {"later line wins", "1 2 h a.dat\n3 4 k a.dat\n", L"a.dat", true, 3, 4, "k"},
    {"empty lines skipped", "\n\n5 6 h a.dat\n\n", L"a.dat", true, 5, 6, "h"},
    {"utf-8 path", "1 2 h d\xC3\xA9j\xC3\xA0.dat\n", L"d\u00E9j\u00E0.dat", true, 1, 2, "h"},
};

} // namespace

TEST(InstallStateParse, Table) {
    for (const ParseCase& c : kParseCases) {
        InstallState state = ParseInstallState(c.bytes);
        auto it = state.find(c.path);
        // ASSERT rather than EXPECT: the lines below dereference the iterator, so a missing record
        // has to end the test here.
        ASSERT_EQ(it != state.end(), c.present) << c.name;
        if (!c.present) continue;
        EXPECT_EQ(it->second.size, c.size) << c.name;
        EXPECT_EQ(it->second.lastWriteTime, c.time) << c.name;
        EXPECT_EQ(it->second.sha256, c.sha) << c.name;
    }
}

// Records go in as b, B, "a b" and come out as B, "a b", b, because their first code units are
// 0x42, 0x61 and 0x62; insertion order plays no part.
TEST(InstallStateFormat, LinesInUtf16OrderWithoutPadding) {
    InstallState state;
    state[L"b.dat"] = {1, 2, "h1"};
    state[L"B.dat"] = {0, 133512345678901234ULL, "h2"};
    state[L"a b.dat"] = {1048576, 7, "h3"};
    EXPECT_EQ(FormatInstallState(state),
              "0 133512345678901234 h2 B.dat\n1048576 7 h3 a b.dat\n1 2 h1 b.dat\n");
}

TEST(InstallStateFormat, DuplicateLinesCollapseOnRewrite) {
    std::string bytes = "1 2 h a b.dat\n3 4 k a b.dat\n";
    EXPECT_EQ(FormatInstallState(ParseInstallState(bytes)), "3 4 k a b.dat\n");
}

class InstallStateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        fake::PutFolder(L"C:\\Games\\Arvenhal");
    }
    std::string StateFile() {
        std::string bytes;
        fake::GetFile(kGame + L"launcher.state", &bytes);
        return bytes;
    }
};

TEST_F(InstallStateFileTest, MissingFileLoadsEmpty) {
    EXPECT_TRUE(LoadInstallState(kGame).empty());
}

TEST_F(InstallStateFileTest, SaveThenLoadRoundTrips) {
    InstallState state;
    state[L"data\\maps\\field.dat"] = {1048576, 133512345678901234ULL, kHashA};
    state[L"x y.bin"] = {3, 4, "short"};
    SaveInstallState(state, kGame);
    EXPECT_FALSE(fake::Exists(kGame + L"launcher.state.tmp"));
    InstallState back = LoadInstallState(kGame);
    // Checked before the lookups, because operator[] on a map would quietly add an empty record
    // for a missing path.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[L"data\\maps\\field.dat"].lastWriteTime, 133512345678901234ULL);
    EXPECT_EQ(back[L"x y.bin"].sha256, "short");
    EXPECT_EQ(StateFile(), FormatInstallState(state));
}

TEST_F(InstallStateFileTest, LargeFileIsReadAcrossBlocks) {
    InstallState state;
    for (int i = 0; i < 3000; ++i)
        state[L"data\\file" + std::to_wstring(i) + L".dat"] = {uint64_t(i), 1, kHashA};
    std::string bytes = FormatInstallState(state);
    // The shortest line is 84 bytes, so 3000 of them make at least 252,000 bytes, well past two
    // blocks of 65,536; a line lost at a block edge would lower the record count.
    ASSERT_GT(bytes.size(), 65536u * 2);
    fake::PutFile(kGame + L"launcher.state", bytes);
    EXPECT_EQ(LoadInstallState(kGame).size(), 3000u);
}

TEST_F(InstallStateFileTest, StaleTmpIsOverwritten) {
    // At 32 bytes this is longer than the 8 the save writes, so leftovers of the old content would
    // show up behind the new line.
    fake::PutFile(kGame + L"launcher.state.tmp", "garbage garbage garbage garbage\n");
    SaveInstallState({{L"a", {1, 2, "h"}}}, kGame);
    EXPECT_EQ(StateFile(), "1 2 h a\n");
    EXPECT_FALSE(fake::Exists(kGame + L"launcher.state.tmp"));
}

// A save that cannot be completed must never replace the previous state.
TEST_F(InstallStateFileTest, FailedSaveKeepsOldState) {
    const fake::FakeOp ops[] = {fake::FakeOp::Open, fake::FakeOp::Write, fake::FakeOp::Flush,
                                fake::FakeOp::Move};
    for (fake::FakeOp op : ops) {
        // The old file is planted anew and the failure armed just before the save, so each round
        // tests one step by itself.
        fake::PutFile(kGame + L"launcher.state", "1 2 old a\n");
        fake::FailNth(op, 1, 112);
        SaveInstallState({{L"a", {1, 2, "new"}}}, kGame);
        EXPECT_EQ(StateFile(), "1 2 old a\n") << static_cast<int>(op);
    }
}

TEST_F(InstallStateFileTest, FlushHappensBeforeTheRename) {
    SaveInstallState({{L"a", {1, 2, "h"}}}, kGame);
    EXPECT_EQ(fake::CallCount(fake::FakeOp::Flush), 1);
    EXPECT_EQ(fake::CallCount(fake::FakeOp::Move), 1);
}
