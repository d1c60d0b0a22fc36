/*
 * Checks the parsing, formatting, loading and saving of the Discord and voice options. The parser
 * and formatter tests pass bytes straight in and compare the results, with no file involved. The
 * load and save tests run on the fake platform, whose state is shared, so each run starts with
 * fake::Reset and then puts the user folder in place. Files are planted first, the function under
 * test runs, and the resulting fields or file contents are compared.
 */
#include "settings/discord_voice.h"

#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

namespace {
const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";

std::string File(const std::wstring& path) {
    std::string bytes;
    fake::GetFile(path, &bytes);
    return bytes;
}
} // namespace

// White space before the digit and after it is judged by different sets: a vertical tab may follow
// the 0 but is not skipped in front of it, so "0\v" gives 0 and "\v0" gives 1. The zero byte case
// needs its explicit length, or the literal would end at that byte.
TEST(DiscordVoice, DiscordActivityIsOffOnlyForALoneZero) {
    struct Case {
        std::string bytes;
        int32_t activity;
    } cases[] = {
        {"0", 0},   {"\n0", 0}, {"0\r\n", 0}, {" \t\r\n0 x", 0}, {"0\v", 0},
        {"0\f", 0}, {"00", 1},  {"01", 1},    {"0x", 1},         {"1", 1},
        {"", 1},    {" \n", 1}, {"\v0", 1},   {"no", 1},         {std::string("0\0", 2), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiscordActivityFromBytes(c.bytes), c.activity) << c.bytes;
}

// Volumes round half up to tenths: 65 gives 70 / 10 = 7, 64 gives 69 / 10 = 6. The sum is taken in
// 64 bits, so 2147483647 + 5 does not overflow before the clamp to 10.
TEST(DiscordVoice, VoiceOptionsFromTheirLines) {
    struct Case {
        std::string bytes;
        int32_t mode, volume;
    } cases[] = {
        {"", 1, 5},
        {"mode ptt\nvolume 70\n", 0, 7},
        {"mode open\r\nvolume 65\r\n", 1, 7},
        {"volume 64", 1, 6},
        {"volume 95", 1, 10},
        {"volume 4", 1, 0},
        {"volume -7", 1, 0},
        {"volume 2147483647", 1, 10},
        {"volume -2147483648", 1, 0},
        {"mode OPEN", 0, 5},    // exactly "open"
        {"mode\nvolume", 1, 5}, // a word alone is ignored
        {"  mode \t ptt extra", 0, 5},
        {"MODE ptt\nVolume 10", 1, 5},
        {"mode ptt\nmode open\nvolume 10\nvolume 30", 1, 3}, // later lines win
        {"player 12 mode ptt\nvolume 20", 1, 2},
        {"modeeeeeeeeeeeeeptt", 1, 5}, // 15 characters, then "ptt": a first word that is not "mode"
        {"volume1234567890 5", 1, 5},
        {std::string("mode\0 ptt", 9), 1, 5}, // a line ends at a zero byte
    };
    for (const Case& c : cases) {
        const VoiceOptions o = VoiceOptionsFromBytes(c.bytes);
        EXPECT_EQ(o.mode, c.mode) << c.bytes;
        EXPECT_EQ(o.volume, c.volume) << c.bytes;
    }
}

TEST(DiscordVoice, VoiceConfigKeepsThePlayerLines) {
    // "player" without a space and "players 1" fail the prefix match and are dropped; the last
    // line gains the LF it lacked.
    EXPECT_EQ(
        FormatVoiceConfig({0, 7}, "mode open\nplayer 42 mute\r\r\nvolume 10\nplayer\nplayers 1\nplayer 7 90"),
        "mode ptt\nvolume 70\nplayer 42 mute\nplayer 7 90\n");
    EXPECT_EQ(FormatVoiceConfig({1, 10}, ""), "mode open\nvolume 100\n");
    EXPECT_EQ(FormatVoiceConfig({1, 0}, "player \n"), "mode open\nvolume 0\nplayer \n");
}

TEST(DiscordVoice, LoadAndSave) {
    fake::Reset();
    fake::PutFolder(kUser);
    GameSettings s;
    // 9 is none of the values expected below, so a field that the load leaves alone shows up.
    s.discordActivity = s.voiceMode = s.voiceVolume = 9;
    LoadDiscordAndVoice(kUser, &s);
    EXPECT_EQ(s.discordActivity, 1) << "missing files";
    EXPECT_EQ(s.voiceMode, 1);
    EXPECT_EQ(s.voiceVolume, 5);

    fake::PutFile(kUser + L"\\discord.cfg", "0");
    fake::PutFile(kUser + L"\\voice.cfg", "mode ptt\nvolume 30\nplayer 5 40\n");
    LoadDiscordAndVoice(kUser, &s);
    EXPECT_EQ(s.discordActivity, 0);
    EXPECT_EQ(s.voiceMode, 0);
    EXPECT_EQ(s.voiceVolume, 3);

    s.discordActivity = 1;
    s.voiceMode = 1;
    s.voiceVolume = 8;
    SaveDiscordAndVoice(kUser, s);
    EXPECT_EQ(File(kUser + L"\\discord.cfg"), "1");
    EXPECT_EQ(File(kUser + L"\\voice.cfg"), "mode open\nvolume 80\nplayer 5 40\n");
    EXPECT_FALSE(fake::Exists(kUser + L"\\voice.cfg.tmp"));

    s.discordActivity = s.voiceMode = s.voiceVolume = 9;
    LoadDiscordAndVoice(L"", &s);
    EXPECT_EQ(s.discordActivity, 1) << "no user data folder";
    EXPECT_EQ(s.voiceMode, 1);
    EXPECT_EQ(s.voiceVolume, 5);
}

// The player lines of voice.cfg are not the launcher's to lose: a write cut
// short leaves the old file as it was.
TEST(DiscordVoice, AVoiceWriteCutShortLosesNothing) {
    const std::string old = "mode ptt\nvolume 30\nplayer 5 40\nplayer 9 100\n";
    for (fake::FakeOp op : {fake::FakeOp::Write, fake::FakeOp::Flush, fake::FakeOp::Move}) {
        fake::Reset();
        fake::PutFolder(kUser);
        fake::PutFile(kUser + L"\\voice.cfg", old);
        // Flush and Move fail at their first call, since discord.cfg is written without either.
        fake::FailNth(op, op == fake::FakeOp::Write ? 2 : 1, 112); // the second write is voice.cfg's
        GameSettings s;
        SaveDiscordAndVoice(kUser, s);
        EXPECT_EQ(File(kUser + L"\\discord.cfg"), "1");
        EXPECT_EQ(File(kUser + L"\\voice.cfg"), old) << static_cast<int>(op);
        EXPECT_FALSE(fake::Exists(kUser + L"\\voice.cfg.tmp")) << static_cast<int>(op);
    }
}
