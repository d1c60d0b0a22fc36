// Walking the game folder: order, links inside and outside, special files.
#include "tools/publish/game_folder.h"

#include "tools/publish/scratch_folder_test.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using GameFolderTest = ScratchFolder;

// Builds small trees in a scratch folder, scans them and compares the listed paths or the problem
// messages. The tests cover byte order, links that stay inside, entries that are refused, and the
// prefix comparison on its own. The helper here reduces scan results to their paths, so a whole
// listing can be compared at once.
std::vector<std::string> Paths(const std::vector<GameFile>& files) {
    std::vector<std::string> paths;
    for (const GameFile& file : files)
        paths.push_back(file.path);
    return paths;
}

TEST_F(GameFolderTest, ListsRegularFilesSortedByBytes) {
    Put("game/b.dat", "bb");
    Put("game/a/z.dat", "z");
    Put("game/B.dat", "B");
    Put("game/\xC3\xA9.dat", "e");
    // Empty folders leave no trace in the listing, which holds files only.
    std::filesystem::create_directories(root + "/game/empty/folder");
    std::vector<GameFile> files;
    std::vector<std::string> problems;
    ASSERT_TRUE(ScanGameFolder(Path("game"), &files, &problems));
    // Byte order puts "B" (0x42) before "a" (0x61), and the name starting with byte 0xC3 last.
    EXPECT_EQ((std::vector<std::string>{"B.dat", "a/z.dat", "b.dat", "\xC3\xA9.dat"}), Paths(files));
    EXPECT_EQ(2u, files[2].size);
}

TEST_F(GameFolderTest, FollowsLinksThatStayInside) {
    Put("game/data/real.dat", "real");
    ASSERT_EQ(0, symlink("data/real.dat", Path("game/alias.dat").c_str()));
    // A linked folder is walked as well, so real.dat appears under both data and linked, besides
    // the file link alias.dat.
    ASSERT_EQ(0, symlink("data", Path("game/linked").c_str()));
    std::vector<GameFile> files;
    std::vector<std::string> problems;
    // The first problem is read only when the assertion fails, and a false result means there is
    // at least one.
    ASSERT_TRUE(ScanGameFolder(Path("game"), &files, &problems)) << problems[0];
    EXPECT_EQ((std::vector<std::string>{"alias.dat", "data/real.dat", "linked/real.dat"}), Paths(files));
}

TEST_F(GameFolderTest, RefusesLinksOutNowhereAndLoops) {
    // Lies beside the game folder, not in it, so a link to it must count as leading out.
    Put("secret.txt", "outside");
    Put("game/ok.dat", "ok");
    ASSERT_EQ(0, symlink("../secret.txt", Path("game/out.dat").c_str()));
    ASSERT_EQ(0, symlink("/etc", Path("game/etc").c_str()));
    ASSERT_EQ(0, symlink("missing.dat", Path("game/dangling.dat").c_str()));
    std::filesystem::create_directories(root + "/game/sub");
    // Leads from sub back to the game folder itself. That counts as inside, so it is the loop
    // check that has to refuse it.
    ASSERT_EQ(0, symlink("..", Path("game/sub/up").c_str()));
    ASSERT_EQ(0, mkfifo(Path("game/pipe").c_str(), 0644));
    std::vector<GameFile> files;
    std::vector<std::string> problems;
    EXPECT_FALSE(ScanGameFolder(Path("game"), &files, &problems));
    std::string all;
    for (const std::string& p : problems)
        all += p + "\n";
    EXPECT_NE(std::string::npos, all.find("out.dat: symbolic link leading out of the game folder")) << all;
    EXPECT_NE(std::string::npos, all.find("etc: symbolic link leading out of the game folder")) << all;
    EXPECT_NE(std::string::npos, all.find("dangling.dat: symbolic link that leads nowhere")) << all;
    EXPECT_NE(std::string::npos, all.find("sub/up: symbolic link back into one of its own parent folders"))
        << all;
    EXPECT_NE(std::string::npos, all.find("pipe: not a regular file")) << all;
    // Exactly one message for each bad entry, and none for ok.dat.
    EXPECT_EQ(5u, problems.size()) << all;
}

TEST_F(GameFolderTest, InsideFolderComparesWholeNames) {
    EXPECT_TRUE(IsInsideFolder("/a/b", "/a"));
    EXPECT_TRUE(IsInsideFolder("/a", "/a"));
    // The names share a prefix but are different folders.
    EXPECT_FALSE(IsInsideFolder("/ab", "/a"));
    EXPECT_FALSE(IsInsideFolder("/a", "/a/b"));
    EXPECT_TRUE(IsInsideFolder("/x", "/"));
}

} // namespace
