// Tables of names a release may and may not list.
#include "tools/publish/path_rules.h"

#include <gtest/gtest.h>

namespace {

// Several entries sit one step outside a refusal rule: "COM10" has one digit more than the refused
// "com1", "data/launcher.state" is refused only at the top of the game folder, and "x.part.dat"
// holds ".part" but does not end with it.
TEST(PathRulesTest, AcceptsOrdinaryNames) {
    // In the "donn..." entry the letter e is spelled \x65, because a plain e after \xA9 would be
    // read as one more hex digit of that escape.
    const char* good[] = {
        "Arvenhal.exe",
        "data/maps/field.dat",
        "data/sub dir/a b.dat",
        "donn\xC3\xA9\x65s/\xC3\xA9t\xC3\xA9.txt",
        ".hidden",
        "a.b.c",
        "console.dat",
        "nullable/x",
        "COM10",
        "launcher.cfg",
        "data/launcher.state",
        "data/launcher.list",
        "launcher.lists",
        "x.partial",
        "x.part.dat",
        "part",
        "\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xAE.png",
    };
    for (const char* path : good)
        EXPECT_EQ("", GamePathProblem(path)) << path;
}

// A refused path must give a phrase holding the row's fragment, so the rest of the wording can
// change freely. An accepted path gives an empty phrase, which fails the search as well.
TEST(PathRulesTest, RefusesWithTheReason) {
    struct Case {
        const char* path;
        const char* reasonPart;
    };
    // Where two rules could apply, the row fixes which one is reported: "aux /x" must name the
    // trailing space, not the device. "\xC0\xAE" is an overlong encoding of a dot, so it must fail
    // as UTF-8, and "com\xC2\xB9" ends in a superscript one.
    const Case bad[] = {
        {"", "empty"},
        {"a\nb", "line feed"},
        {"a\rb", "carriage return"},
        {"bad\xFFname", "UTF-8"},
        {"\xC0\xAE\xC0\xAE/x", "UTF-8"},
        {"/abs.dat", "slash"},
        {"data/../x.dat", "\"..\""},
        {"x..dat", "\"..\""},
        {"C:x", "\":\""},
        {"x.dat:stream", "\":\""},
        {"a\\b.dat", "backslash"},
        {"a<b", "character <"},
        {"what?", "character ?"},
        {"star*", "character *"},
        {"pipe|x", "character |"},
        {"quote\"x", "character \""},
        {"tab\tname", "control character"},
        {"name.", "dot or a space"},
        {"dir /x", "dot or a space"},
        {"a//b", "empty folder name"},
        {"nul", "device name"},
        {"data/NUL.txt", "device name"},
        {"Con.tar.gz", "device name"},
        {"com1", "device name"},
        {"LPT9.log", "device name"},
        {"com\xC2\xB9", "device name"},
        {"aux /x", "dot or a space"},
        {"launcher.state", "launcher itself"},
        {"Launcher.Serial.tmp", "launcher itself"},
        {"Launcher.Serial", "launcher itself"},
        {"launcher.list", "launcher itself"},
        {"LAUNCHER.LIST.TMP", "launcher itself"},
        {"data/x.dat.part", "\".part\""},
        {"X.PART", "\".part\""},
    };
    for (const Case& c : bad) {
        std::string problem = GamePathProblem(c.path);
        EXPECT_NE(std::string::npos, problem.find(c.reasonPart)) << c.path << " -> " << problem;
    }
}

// The limits count UTF-16 code units of the whole path and of its folder.
TEST(PathRulesTest, RefusesPathsTooLongForAWindowsGameFolder) {
    // Four bytes in UTF-8, so 77 of them are 308 bytes but 154 code units: a limit counted in
    // bytes would refuse a path that fits.
    const std::string emoji = "\xF0\x9F\x8E\xAE"; // one character, two UTF-16 code units
    auto times = [](const std::string& text, size_t n) {
        std::string all;
        for (size_t i = 0; i < n; ++i)
            all += text;
        return all;
    };
    struct Case {
        std::string path;
        const char* reasonPart; // empty: accepted
    };
    // Each limit is tried at its last accepted length and one past it. The 148-character folder
    // with "/x" makes a path of only 150, within 154, so the folder rule alone can refuse it.
    const Case cases[] = {
        {std::string(154, 'a'), ""},
        {std::string(155, 'a'), "is 155 characters long"},
        {"data/" + std::string(149, 'a'), ""},
        {"data/" + std::string(150, 'a'), "is 155 characters long"},
        {times(emoji, 77), ""},
        {times(emoji, 77) + "a", "is 155 characters long"},
        {std::string(147, 'd') + "/x.dat", ""},
        {std::string(148, 'd') + "/x", "lies in a folder 148 characters long"},
        {"data/" + times(emoji, 71) + "/x", ""}, // a folder of 5 + 142 = 147
        {"data/" + times(emoji, 71) + "a/x", "lies in a folder 148 characters long"},
    };
    for (const Case& c : cases) {
        std::string problem = GamePathProblem(c.path);
        // Acceptance needs its own branch: searching for an empty fragment succeeds at position 0
        // in any text, so a refused path would pass.
        if (std::string(c.reasonPart).empty())
            EXPECT_EQ("", problem) << c.path;
        else
            EXPECT_NE(std::string::npos, problem.find(c.reasonPart)) << c.path << " -> " << problem;
    }
}

TEST(PathRulesTest, FindsLetterCaseClashes) {
    struct Case {
        std::vector<std::string> paths;
        size_t clashes;
    };
    // Folders that differ only in case are one folder on Windows and no clash while their files
    // differ. In the last row "a/b" adds one clash, not one for each of the files "a" and "A",
    // which makes 2.
    const Case cases[] = {
        {{"a.dat", "b.dat", "data/a.dat"}, 0},
        {{"Data/a.dat", "data/A.dat"}, 1},
        {{"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.TXT"}, 1},
        {{"Maps", "maps/x.dat"}, 1},
        {{"maps/x.dat", "MAPS/y.dat"}, 0},
        {{"a", "A", "a/b"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> clashes = LetterCaseClashes(c.paths);
        EXPECT_EQ(c.clashes, clashes.size()) << c.paths[0] << " ... " << (clashes.empty() ? "" : clashes[0]);
    }
}

} // namespace
