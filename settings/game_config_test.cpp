/*
 * Checks the path karnis.cfg text takes from disk to the settings model and back to bytes. The
 * first test sets up the fake platform and g_launcher, which are shared state, so it resets both
 * before use; the other tests pass strings straight to the parser and formatter. Parsing yields
 * upper-cased key and value pairs, GameSettingsFromConfig turns those into fields and may grow the
 * mode list it is given, and FormatGameConfig needs that same grown list to turn the resolution
 * index back into a width and height. The later tests join these steps to show that a written file
 * reads back equal and that writing it again changes nothing.
 */
#include "settings/game_config.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

// The steps build on each other: the fake file system gains one thing at a time, so each
// expectation shows which addition changed the result. Reordering them would change what is being
// tested.
TEST(GameConfig, ThePlayersCopyElseTheShippedOne) {
    fake::Reset();
    g_launcher = LauncherState{};
    g_launcher.gameFolder = L"C:\\Games\\Arvenhal\\";
    const std::wstring user = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";
    fake::PutFile(L"C:\\Games\\Arvenhal\\karnis.cfg", "WINDOWED 0\n");
    EXPECT_EQ(GameConfigPath(), L"C:\\Games\\Arvenhal\\karnis.cfg") << "no user data folder";
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 0\n");

    // From here a user data folder exists but holds no karnis.cfg. The path already points at the
    // player's copy while the text still comes from the game folder, so the place read and the
    // path reported can differ.
    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(user);
    EXPECT_EQ(GameConfigPath(), user + L"\\karnis.cfg");
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 0\n") << "no player's copy yet";
    fake::PutFile(user + L"\\karnis.cfg", "");
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 0\n") << "an empty copy counts as none";
    // The CR is still there in the expected text: reading keeps CR LF as it is and leaves it to
    // the parser and the formatter to drop the CR.
    fake::PutFile(user + L"\\karnis.cfg", "WINDOWED 1\r\n");
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 1\r\n");
}

// A key with an empty value is kept apart from a key with none. In "FOG \r\n" the CR is not a
// blank, so it counts as the start of a value and is then trimmed away, leaving "". In "KEY \t \n"
// nothing follows the blanks, so the key is absent. The NUL case passes its length, 9, because a
// string built from the bare literal would stop at the zero byte.
TEST(GameConfig, ParseSplitsKeysAndValues) {
    struct Case {
        std::string bytes;
        GameConfigValues values;
    } cases[] = {
        {"width 1920\n", {{"WIDTH", "1920"}}},
        {"WIDTH=800\n", {}}, // a key without a value
        {"FOG \r\n", {{"FOG", ""}}},
        {"  \t\rKey\t v a l \t\r\r", {{"KEY", "v a l"}}},
        {"KEY\n", {}},
        {"KEY \t \n", {}},
        {"A 1\nB 2\na 3", {{"A", "3"}, {"B", "2"}}}, // a later line wins, the last needs no LF
        {"", {}},
        {"\r\n \t\r\n\n", {}},
        {"k\xE9y 1\n", {{"K\xE9Y", "1"}}}, // only ASCII letters change case
        {"MUSIC_VOLUME 0,5", {{"MUSIC_VOLUME", "0,5"}}},
        {std::string("NUL\0KEY 1", 9), {{std::string("NUL\0KEY", 7), "1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseGameConfig(c.bytes), c.values) << c.bytes;
}

TEST(GameConfig, FieldsFromTheLines) {
    struct Case {
        const char* bytes;
        int32_t GameSettings::*field;
        int32_t value;
    } cases[] = {
        {"", &GameSettings::windowMode, 2}, // no WINDOWED line: fullscreen
        {"WINDOWED 1", &GameSettings::windowMode, 0},
        {"WINDOWED 1\nBORDERLESS 1", &GameSettings::windowMode, 1},
        {"WINDOWED 2\nBORDERLESS 1", &GameSettings::windowMode, 2},
        {"BORDERLESS 1", &GameSettings::windowMode, 2},
        {"WINDOWED 01", &GameSettings::windowMode, 0},
        {"VSYNC 0", &GameSettings::vsync, 1},
        {"VSYNC 0\nVSYNC_CHOSEN 1", &GameSettings::vsync, 0},
        {"VSYNC 7\nVSYNC_CHOSEN 1", &GameSettings::vsync, 1},
        {"FPS_LIMIT 30", &GameSettings::fpsLimit, 120},
        {"FPS_LIMIT 119\nFPS_CHOSEN 1", &GameSettings::fpsLimit, 60},
        {"FPS_LIMIT 144\nFPS_CHOSEN 1", &GameSettings::fpsLimit, 120},
        {"FPS_CHOSEN 1", &GameSettings::fpsLimit, 120},
        {"FOV 7", &GameSettings::fieldOfView, 2},
        {"FOV -1", &GameSettings::fieldOfView, 0},
        {"SHADOW_LEVEL 2", &GameSettings::shadowLevel, 2}, // not clamped
        {"SHADOW_LEVEL -40", &GameSettings::shadowLevel, -40},
        {"MSAA 3\nMSAA_CHOSEN 1", &GameSettings::antiAliasing, 3},
        {"MSAA 9\nMSAA_CHOSEN 1", &GameSettings::antiAliasing, 4},
        {"MSAA -3\nMSAA_CHOSEN 1", &GameSettings::antiAliasing, -3},
        {"MSAA 2", &GameSettings::antiAliasing, 1},
        {"MSAA_CHOSEN 1", &GameSettings::antiAliasing, 1},
        {"VISIBILITY 0", &GameSettings::viewDistance, 1},
        {"VISIBILITY 1", &GameSettings::viewDistance, 1},
        {"VISIBILITY 2", &GameSettings::viewDistance, 2},
        {"VISIBILITY 9", &GameSettings::viewDistance, 3},
        {"FOG 0", &GameSettings::fog, 0},
        {"FOG \r", &GameSettings::fog, 0}, // an empty value reads as 0
        {"FOG 2", &GameSettings::fog, 1},
        {"POSTFX 0", &GameSettings::postProcessing, 0},
        {"WATER_ANIM 0", &GameSettings::animatedWater, 0},
        {"TREE_WIND 0", &GameSettings::treeWind, 0},
        {"PORTAL 0", &GameSettings::modernPortals, 0},
        {"OUTLINE 0", &GameSettings::hoverOutline, 0},
        {"ADV_FX 0", &GameSettings::advancedEffects, 0},
        {"COLOR_GRADE 0", &GameSettings::colorGrading, 0},
        {"MUSIC_VOLUME 0.57", &GameSettings::musicVolume, 6},
        {"MUSIC_VOLUME 7", &GameSettings::musicVolume, 10},
        {"MUSIC_VOLUME 0.5", &GameSettings::musicVolume, 5},
        {"MUSIC_VOLUME 0.25", &GameSettings::musicVolume, 3},
        {"MUSIC_VOLUME 0.24", &GameSettings::musicVolume, 2},
        {"MUSIC_VOLUME 0,9", &GameSettings::musicVolume, 0}, // "." whatever the locale
        {"MUSIC_VOLUME -0.3", &GameSettings::musicVolume, 0},
        {"MUSIC_VOLUME nan", &GameSettings::musicVolume, 0},
        {"MUSIC_VOLUME 1e999", &GameSettings::musicVolume, 10},
        {"MUSIC_VOLUME x", &GameSettings::musicVolume, 0},
        {"MUSIC_VOLUME \t", &GameSettings::musicVolume, 5}, // no value: absent
        {"VOICE_VOLUME 9", &GameSettings::effectsVolume, 5},
        {"VOICE_VOLUME -2", &GameSettings::effectsVolume, 0},
        {"VOICE_VOLUME 3", &GameSettings::effectsVolume, 3},
        {"shadow_level 1", &GameSettings::shadowLevel, 1},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, because a chosen size would be inserted into it and carry
        // over to the next case.
        DisplayModeList modes;
        EXPECT_EQ(GameSettingsFromConfig(ParseGameConfig(c.bytes), &modes).*c.field, c.value) << c.bytes;
    }
    DisplayModeList modes;
    // An empty map must give exactly the model's own defaults, so a default changed in only one of
    // the two places fails here.
    EXPECT_EQ(GameSettingsFromConfig({}, &modes), GameSettings{}) << "every key absent";
    // The equality above holds whatever the defaults are; this fixes the window mode itself at 2,
    // fullscreen.
    EXPECT_EQ(GameSettingsFromConfig({}, &modes).windowMode, 2);
}

// The index counts from 1, since 0 means automatic: 1280 x 800 is second in the list and gives 2.
// A missing size goes in by width, then height, so 1280 x 1024 lands between 1280 x 800 and 1920 x
// 1080 and gives 3. Without SIZE_CHOSEN, or with a zero or negative side, the index is 0 and the
// list stays as it was.
TEST(GameConfig, AChosenSizeIsFoundOrInserted) {
    const DisplayModeList display = {{1024, 768}, {1280, 800}, {1920, 1080}};
    struct Case {
        const char* bytes;
        int32_t index;
        DisplayModeList modes;
    } cases[] = {
        {"WIDTH 1280\nHEIGHT 800\nSIZE_CHOSEN 1", 2, display},
        {"WIDTH 1000\nHEIGHT 700\nSIZE_CHOSEN 1", 1, {{1000, 700}, {1024, 768}, {1280, 800}, {1920, 1080}}},
        {"WIDTH 1280\nHEIGHT 1024\nSIZE_CHOSEN 5", 3, {{1024, 768}, {1280, 800}, {1280, 1024}, {1920, 1080}}},
        {"WIDTH 1280\nHEIGHT 800", 0, display},
        {"WIDTH 0\nHEIGHT 800\nSIZE_CHOSEN 1", 0, display},
        {"WIDTH 1280\nHEIGHT -800\nSIZE_CHOSEN 1", 0, display},
    };
    for (const Case& c : cases) {
        DisplayModeList modes = display;
        EXPECT_EQ(GameSettingsFromConfig(ParseGameConfig(c.bytes), &modes).resolutionIndex, c.index)
            << c.bytes;
        // The list is checked along with the index, because an index means nothing without the
        // list it points into.
        EXPECT_EQ(modes, c.modes) << c.bytes;
    }
}

namespace {

// The managed block of the default settings at 1920 x 1080.
const char* const kManagedBlock = "WIDTH                   1920\r\n"
                                  "HEIGHT                  1080\r\n"
                                  "SIZE_CHOSEN             1\r\n"
                                  "WINDOWED                0\r\n"
                                  "BORDERLESS              0\r\n"
                                  "VSYNC                   1\r\n"
                                  "VSYNC_CHOSEN            1\r\n"
                                  "FPS_LIMIT               120\r\n"
                                  "FPS_CHOSEN              1\r\n"
                                  "FOV                     0\r\n"
                                  "SHADOW_LEVEL            5\r\n"
                                  "MSAA                    1\r\n"
                                  "MSAA_CHOSEN             1\r\n"
                                  "VISIBILITY              3\r\n"
                                  "FOG                     1\r\n"
                                  "POSTFX                  1\r\n"
                                  "WATER_ANIM              1\r\n"
                                  "TREE_WIND               1\r\n"
                                  "PORTAL                  1\r\n"
                                  "OUTLINE                 1\r\n"
                                  "MUSIC_VOLUME            0.500\r\n"
                                  "VOICE_VOLUME            5\r\n"
                                  "ADV_FX                  1\r\n"
                                  "COLOR_GRADE             1\r\n";

} // namespace

// Managed lines are dropped whatever their case or number, so "width 1024" and both FOG lines go.
// "WIDTH=800" stays, because its first word is the whole "WIDTH=800", which is no managed key.
// Only trailing CRs are cut from a kept line: the space after "line" survives.
TEST(GameConfig, FormatKeepsForeignLinesFirstThenTheManagedBlock) {
    const DisplayModeList modes = {{1024, 768}, {1920, 1080}};
    GameSettings s;
    // Index 2 is the second mode, modes[1], which gives the 1920 and 1080 in the expected block.
    s.resolutionIndex = 2;
    const std::string previous = "NAME Karn\n"
                                 "width 1024\r\n"
                                 "\n"
                                 " \t \r\n"
                                 "  indented\tline \r\r\n"
                                 "WIDTH=800\n"
                                 "FOG 0\n"
                                 "FOG 1\n"
                                 "\r\n"
                                 "LAST no line feed";
    EXPECT_EQ(FormatGameConfig(previous, s, modes), std::string("NAME Karn\r\n"
                                                                "  indented\tline \r\n"
                                                                "WIDTH=800\r\n"
                                                                "LAST no line feed\r\n") +
                                                        kManagedBlock);
    EXPECT_EQ(FormatGameConfig("", s, modes), kManagedBlock);
}

TEST(GameConfig, FormatOfEachValue) {
    const DisplayModeList modes = {{1024, 768}};
    auto lineOf = [&](const GameSettings& s, const std::string& key) {
        const std::string text = FormatGameConfig("", s, modes);
        // The leading CR LF ties the match to the start of a line, and the trailing space stops
        // VSYNC from matching VSYNC_CHOSEN. WIDTH cannot be looked up this way, as it is the first
        // line and has no CR LF before it.
        const size_t at = text.find("\r\n" + key + " ");
        return at == std::string::npos ? std::string()
                                       : text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
    };
    GameSettings s;
    s.resolutionIndex = 0;
    const std::string automatic = FormatGameConfig("", s, modes);
    EXPECT_TRUE(automatic.starts_with("WIDTH                   0\r\nHEIGHT                  0\r\nWINDOWED"));
    EXPECT_EQ(automatic.find("SIZE_CHOSEN"), std::string::npos);
    // One line for each of the 24 managed keys, less SIZE_CHOSEN.
    EXPECT_EQ(std::count(automatic.begin(), automatic.end(), '\n'), 23);
    // The list holds one mode, so 1 is the last valid index. The value stays at 2 for the rest of
    // the test, which does not affect the lines checked below.
    s.resolutionIndex = 2; // beyond the list: automatic too
    EXPECT_EQ(FormatGameConfig("", s, modes), automatic);

    s.musicVolume = 6;
    EXPECT_EQ(lineOf(s, "MUSIC_VOLUME"), "MUSIC_VOLUME            0.600");
    s.musicVolume = 10;
    EXPECT_EQ(lineOf(s, "MUSIC_VOLUME"), "MUSIC_VOLUME            1.000");
    s.musicVolume = 0;
    EXPECT_EQ(lineOf(s, "MUSIC_VOLUME"), "MUSIC_VOLUME            0.000");
    // Borderless is written as both keys set to 1, plain windowed as WINDOWED 1 with BORDERLESS 0;
    // the reader tells the two apart by the second key.
    s.windowMode = 1;
    EXPECT_EQ(lineOf(s, "WINDOWED"), "WINDOWED                1");
    EXPECT_EQ(lineOf(s, "BORDERLESS"), "BORDERLESS              1");
    s.windowMode = 0;
    EXPECT_EQ(lineOf(s, "BORDERLESS"), "BORDERLESS              0");
    // The smallest int32_t, spelled as a subtraction because 2147483648 does not fit in an int.
    // Shadow level is not clamped on reading, so the formatter has to cope with the full range.
    s.shadowLevel = -2147483647 - 1;
    EXPECT_EQ(lineOf(s, "SHADOW_LEVEL"), "SHADOW_LEVEL            -2147483648");
    s.fpsLimit = 60;
    s.effectsVolume = 3;
    s.antiAliasing = 4;
    EXPECT_EQ(lineOf(s, "FPS_LIMIT"), "FPS_LIMIT               60");
    EXPECT_EQ(lineOf(s, "VOICE_VOLUME"), "VOICE_VOLUME            3");
    EXPECT_EQ(lineOf(s, "MSAA"), "MSAA                    4");
}

// The inputs hold values that reading changes, such as MUSIC_VOLUME 0.57, which becomes 6 and is
// written as 0.600. The comparison is therefore with the settings as read, not with the original
// text.
TEST(GameConfig, WhatApplyWroteReadsBackTheSame) {
    const std::string files[] = {
        "",
        "WIDTH 1000\nHEIGHT 700\nSIZE_CHOSEN 1\nMSAA 2\nMUSIC_VOLUME 0.57\nSHADOW_LEVEL 2\n",
        "WINDOWED 1\nBORDERLESS 1\nFPS_CHOSEN 1\nFPS_LIMIT 1\nVSYNC_CHOSEN 1\nVSYNC 0\nMSAA_CHOSEN 1\nMSAA "
        "-9\n",
        "\rSIZE_CHOSEN 1\nFOG \r\nmusic_volume 0.04\nOTHER line\n",
    };
    for (const std::string& file : files) {
        DisplayModeList modes = {{1024, 768}, {1920, 1080}};
        const GameSettings read = GameSettingsFromConfig(ParseGameConfig(file), &modes);
        const std::string written = FormatGameConfig(file, read, modes);
        // Copied after the first read, so it already holds an inserted size such as 1000 x 700.
        // The second read must find that size and not insert it twice.
        DisplayModeList again = modes;
        EXPECT_EQ(GameSettingsFromConfig(ParseGameConfig(written), &again), read) << file;
        EXPECT_EQ(again, modes);
        EXPECT_EQ(FormatGameConfig(written, read, modes), written) << "a second Apply changes nothing";
    }
}

// A byte-order mark in the middle of the file (two files pasted together)
// is invisible in an editor: the line after it is read as the key it shows,
// and Apply never moves such a mark to the front of what it writes, where it
// would read back as the file's own.
TEST(GameConfig, AByteOrderMarkInsideTheFileHidesNoKey) {
    // The escape \xBF ends here only because W is not a hex digit; a key starting with A to F
    // would be swallowed into it and would need a split literal.
    const std::string text = "WIDTH 1000\n\xEF\xBB\xBFWINDOWED 1\r\nNAME Karn\n";
    EXPECT_EQ(ParseGameConfig(text).at("WINDOWED"), "1");
    DisplayModeList modes = {{1024, 768}};
    const GameConfigText file = GameConfigTextFrom(text);
    // The mark is not at the start, so it is not the file's own. Were this flag set,
    // GameConfigBytes would put a mark first and the checks below would mean nothing.
    ASSERT_FALSE(file.bom);
    const GameSettings settings = GameSettingsFromConfig(ParseGameConfig(file.text), &modes);
    const std::string written = GameConfigBytes(file, settings, modes);
    // rfind with position 0 can match only at the start, so this is a prefix test. The WINDOWED
    // line was dropped as managed together with the mark before it, which leaves NAME first.
    EXPECT_EQ(written.rfind("NAME Karn\r\n", 0), 0u) << written;
    EXPECT_FALSE(GameConfigTextFrom(written).bom);
}
