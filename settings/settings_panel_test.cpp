/*
 * Drives the panel the way its rows do, through ClickSettingsRow, against a fake file system, and
 * checks the two copies of the settings, the files, the log and the warnings. A typical test puts
 * files in place, opens the panel, edits through the fixture's helpers, clicks Apply or Cancel,
 * then reads the files back. The settings and the panel's state are globals, so every test starts
 * from SetUp, and tests that loop over cases call it again for each one. Faults are armed after
 * the files they concern are in place, and usually after opening, so that they strike Apply.
 */
#include "settings/settings_panel.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/test_support.h"
#include "core/text.h"
#include "platform/fake/fake_platform.h"
#include "settings/display_modes.h"
#include "settings/game_config.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Ends with a backslash, so file names are appended to it directly, while kUser has none and its
// files bring their own. The paths below are built from kUser and must stay after it, since
// globals of one file are initialised in order.
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";
const std::wstring kUserConfig = kUser + L"\\karnis.cfg";
const std::wstring kDownloads = kUser + L"\\downloads.cfg";
const std::wstring kLog = kUser + L"\\launcher.log";

// Gives each test an empty user folder, a game folder and three display modes, with short forms
// for the clicks. They go through ClickSettingsRow rather than the functions behind it, so its own
// checks are tested as well.
class SettingsPanelTest : public ::testing::Test {
  protected:
    // The reset comes first because it would wipe what the following lines set up.
    // g_settingsFileNotRewritten is not touched here: OpenGameSettings assigns it at each opening.
    void SetUp() override {
        fake::Reset();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(kUser);
        fake::PutFolder(kGame);
        // Tests that step the resolution count on these sizes: index 1 is 1024x768 and index 3 the
        // last one.
        fake::SetScreenModes({{32, 1024, 768}, {32, 1280, 800}, {32, 1920, 1080}});
        g_launcher = LauncherState{};
        g_launcher.gameFolder = kGame;
        g_launcher.language = 0;
        g_settingsPanelOpen = false;
        // Deliberately not the Display tab, so that a test can see that opening the panel selects
        // it.
        g_settingsTab = SettingsTab::Graphics;
        g_savedSettings = g_editedSettings = GameSettings{};
    }
    // An empty string does not tell an empty file from an absent one; tests that care ask
    // fake::Exists.
    static std::string File(const std::wstring& path) {
        std::string bytes;
        fake::GetFile(path, &bytes);
        return bytes;
    }
    // The value comes before the target here, because most clicks have no target; SettingsAction
    // has them the other way round, hence the swap in the braces.
    static SettingsClick Click(SettingsRowKind kind, int32_t value = 0,
                               int32_t GameSettings::*target = nullptr) {
        return ClickSettingsRow({kind, target, value});
    }
    // The delta travels in the action's `value`. Bounds are applied behind the click, so a test
    // may step past either end.
    static SettingsClick Step(int32_t GameSettings::*target, int32_t delta) {
        return Click(SettingsRowKind::Step, delta, target);
    }
    // SetValue stores the number as given, without comparing it with the row's options.
    static void Set(int32_t GameSettings::*target, int32_t value) {
        Click(SettingsRowKind::SetValue, value, target);
    }
};

} // namespace

// The two karnis.cfg files are not merged: the player's copy has no WINDOWED line, so windowMode
// keeps its default 2 although the game folder's copy says windowed.
TEST_F(SettingsPanelTest, OpeningReadsEveryFileIntoBothCopies) {
    fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\n");
    fake::PutFile(kUserConfig, "WIDTH 1000\nHEIGHT 700\nSIZE_CHOSEN 1\nSHADOW_LEVEL 3\n");
    fake::PutFile(kUser + L"\\discord.cfg", "0");
    fake::PutFile(kUser + L"\\voice.cfg", "mode ptt\nvolume 65\n");
    fake::PutFile(kDownloads, "5\r\n");
    OpenGameSettings();
    EXPECT_TRUE(g_settingsPanelOpen);
    EXPECT_EQ(g_settingsTab, SettingsTab::Display);
    // The chosen 1000x700 is not a screen mode, so the list gains it. It sorts first, which makes
    // resolutionIndex 1.
    EXPECT_EQ(g_displayModes, (DisplayModeList{{1000, 700}, {1024, 768}, {1280, 800}, {1920, 1080}}));
    GameSettings expected;
    expected.resolutionIndex = 1;
    expected.shadowLevel = 3;
    expected.discordActivity = 0;
    expected.voiceMode = 0;
    // The file holds a percentage and the model tenths: 65 is 6.5 tenths, rounded up to 7.
    expected.voiceVolume = 7;
    expected.downloadSpeedLimit = 5;
    EXPECT_EQ(g_savedSettings, expected) << "the player's copy, not the game folder's";
    EXPECT_EQ(g_editedSettings, expected);
    EXPECT_TRUE(File(kLog).empty()) << "opening logs nothing";

    fake::PutFile(kUserConfig, "");
    // With the player's copy empty, the game folder's WINDOWED 1 counts, and the 1000x700 added at
    // the first opening is gone from the list.
    OpenGameSettings();
    EXPECT_EQ(g_savedSettings.windowMode, 0) << "an empty copy: the game folder's";
    EXPECT_EQ(g_displayModes.size(), 3u) << "rebuilt at each opening";
}

TEST_F(SettingsPanelTest, WithNoFilesEveryFieldTakesItsAbsentValue) {
    OpenGameSettings();
    EXPECT_EQ(g_editedSettings, GameSettings{});
    // The line above would still pass if a default were changed, since both sides would move
    // together. This one pins fullscreen by number.
    EXPECT_EQ(g_editedSettings.windowMode, 2);
}

// Reads the game folder's copy, as the player has none yet, and writes the player's. The edits
// reach all four files: karnis.cfg, discord.cfg, voice.cfg and downloads.cfg.
TEST_F(SettingsPanelTest, ApplyWritesTheFilesClosesAndLogs) {
    fake::PutFile(kGame + L"karnis.cfg", "LANG fr\nwidth 800\nWINDOWED 1\n");
    fake::PutFile(kUser + L"\\voice.cfg", "volume 10\nplayer 3 50\n");
    OpenGameSettings();
    Set(&GameSettings::windowMode, 1);
    // The panel opened on automatic, 0, so one step selects entry 1, 1024x768.
    Step(&GameSettings::resolutionIndex, +1);
    Set(&GameSettings::discordActivity, 0);
    Set(&GameSettings::voiceMode, 0);
    // The file's volume 10 was read as 1 tenth; one step down gives 0, written below as "volume
    // 0".
    Step(&GameSettings::voiceVolume, -1);
    Set(&GameSettings::downloadSpeedLimit, 20);
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_EQ(g_savedSettings, g_editedSettings);
    // The voice, Discord and download edits are left out of this record because karnis.cfg does
    // not keep them, so they cannot change the formatted text.
    GameSettings expected;
    expected.windowMode = 1;
    expected.resolutionIndex = 1;
    // The old lower-case "width 800" is missing from the expected text: a managed key is
    // recognised whatever its case and replaced by the new block. LANG is not managed and stays in
    // front.
    EXPECT_EQ(File(kUserConfig), FormatGameConfig("LANG fr\n", expected, {{1024, 768}}));
    // Spelled out, because the line above compares the formatter with itself. The LF that came in
    // goes out as CR LF.
    EXPECT_TRUE(File(kUserConfig).starts_with("LANG fr\r\nWIDTH                   1024\r\n"));
    EXPECT_EQ(File(kGame + L"karnis.cfg"), "LANG fr\nwidth 800\nWINDOWED 1\n") << "the shipped copy stays";
    EXPECT_EQ(File(kUser + L"\\discord.cfg"), "0");
    // The "player" line came with the file and is carried over unchanged behind the two values the
    // panel sets.
    EXPECT_EQ(File(kUser + L"\\voice.cfg"), "mode ptt\nvolume 0\nplayer 3 50\n");
    EXPECT_EQ(File(kDownloads), "20\r\n");
    EXPECT_FALSE(fake::Exists(kUserConfig + L".tmp"));
    EXPECT_FALSE(fake::Exists(kDownloads + L".tmp"));
    // Compares the end of the log only, which leaves whatever precedes the message unchecked. The
    // escapes are the UTF-8 bytes of è and é.
    EXPECT_TRUE(File(kLog).ends_with("] param\xC3\xA8tres du jeu enregistr\xC3\xA9s\r\n")) << File(kLog);
    EXPECT_TRUE(fake::WarningsShown().empty());

    // Opening again reads the written files, so this checks the whole way out and back: voice
    // volume 0 and limit 20 return through their own files.
    OpenGameSettings();
    EXPECT_EQ(g_savedSettings, g_editedSettings);
    EXPECT_EQ(g_savedSettings.windowMode, 1) << "what was applied opens again";
    EXPECT_EQ(g_savedSettings.voiceVolume, 0);
    EXPECT_EQ(g_savedSettings.downloadSpeedLimit, 20);
}

// Without LOCALAPPDATA the game folder's karnis.cfg is both read and written, and the other three
// files have no place to go. Apply still reports success, because karnis.cfg alone decides its
// result; the unsaved values are back at 5, 1 and 0 when the panel opens again.
TEST_F(SettingsPanelTest, WithNoUserDataFolderTheGameFoldersCopyIsUsedAlone) {
    fake::UnsetEnvironment(L"LOCALAPPDATA");
    fake::PutFile(kGame + L"karnis.cfg", "OTHER 1\n");
    OpenGameSettings();
    EXPECT_EQ(g_editedSettings.voiceVolume, 5);
    Set(&GameSettings::voiceVolume, 9);
    Set(&GameSettings::discordActivity, 0);
    Set(&GameSettings::downloadSpeedLimit, 2);
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    EXPECT_TRUE(File(kGame + L"karnis.cfg").starts_with("OTHER 1\r\nWIDTH "));
    EXPECT_FALSE(fake::Exists(kGame + L"downloads.cfg"));
    EXPECT_FALSE(fake::Exists(kDownloads));
    EXPECT_FALSE(fake::Exists(kGame + L"discord.cfg"));
    EXPECT_FALSE(fake::Exists(kGame + L"voice.cfg"));
    EXPECT_FALSE(fake::Exists(kUser + L"\\voice.cfg"));
    OpenGameSettings();
    EXPECT_EQ(g_editedSettings.voiceVolume, 5) << "not kept anywhere";
    EXPECT_EQ(g_editedSettings.discordActivity, 1);
    EXPECT_EQ(g_editedSettings.downloadSpeedLimit, 0);
}

// A write that cannot complete leaves karnis.cfg as it was, shows the warning
// and keeps the panel open with the edits; discord.cfg and voice.cfg are not
// written. A read-only file is refused before anything is tried (the system
// would replace it), and the log says so. The download limit, the
// launcher's own, is written and saved all the same.
TEST_F(SettingsPanelTest, AFailedApplyKeepsTheEditsAndTheOldFile) {
    // Without a FOG line, fog opens as 1, so the edit to 0 below is a real change that a failed
    // Apply must not carry into the saved copy.
    const std::string old = "WINDOWED 1\r\n";
    struct Case {
        const char* what;
        void (*arrange)();
        bool tmpLeft; // the obstacle at the ".tmp" name is not the launcher's to delete
    } cases[] = {
        {"a folder at the .tmp name", [] { fake::PutFolder(kUserConfig + L".tmp"); }, true},
        {"the write fails", [] { fake::FailNth(fake::FakeOp::Write, 1, 112); }, false},
        {"the flush fails", [] { fake::FailNth(fake::FakeOp::Flush, 1, 5); }, false},
        {"the move fails", [] { fake::FailNth(fake::FakeOp::Move, 1, 5); }, false},
        {"karnis.cfg is read-only", [] { fake::SetAttributes(kUserConfig, plat::kAttrReadOnly); }, false},
    };
    // The fake refuses to replace a read-only file; Windows does not, so the
    // launcher must never get that far.
    const std::vector<std::string> readOnlyLog = {"karnis.cfg en lecture seule : rien n'est \xC3\xA9"
                                                  "crit"};
    for (const Case& c : cases) {
        // Each case needs fresh files, an empty warning list and no fault left from the case
        // before.
        SetUp();
        g_launcher.language = 2; // German
        fake::PutFile(kUserConfig, old);
        OpenGameSettings();
        Set(&GameSettings::fog, 0);
        Set(&GameSettings::downloadSpeedLimit, 5);
        const GameSettings edited = g_editedSettings;
        // Armed after opening, so the opening does not use up the fault. Apply replaces karnis.cfg
        // before it saves the download limit, so a fault on the first write, flush or move hits
        // karnis.cfg and downloads.cfg still goes through.
        c.arrange();
        EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Handled) << c.what;
        EXPECT_TRUE(g_settingsPanelOpen) << c.what;
        EXPECT_EQ(g_editedSettings, edited) << c.what;
        // The saved copy is split on purpose: fog keeps its old value while the limit, already
        // written, is taken over.
        EXPECT_EQ(g_savedSettings.fog, 1) << c.what;
        EXPECT_EQ(g_savedSettings.downloadSpeedLimit, 5) << c.what << ": in force, so Cancel keeps it";
        EXPECT_EQ(File(kDownloads), "5\r\n") << c.what;
        EXPECT_EQ(File(kUserConfig), old) << c.what;
        EXPECT_EQ(fake::Exists(kUserConfig + L".tmp"), c.tmpLeft) << c.what;
        ASSERT_EQ(fake::WarningsShown().size(), 1u) << c.what;
        // The text is looked up by language number, so this also shows that the warning follows
        // the launcher's language.
        EXPECT_EQ(fake::WarningsShown()[0].text, MainStringIn(2, MainText::CannotWrite));
        EXPECT_EQ(fake::WarningsShown()[0].caption, L"Arvenhal");
        if (std::string(c.what).ends_with("read-only")) {
            EXPECT_EQ(LogMessages(), readOnlyLog);
            // The unchanged content checked above would not prove this, as the fake itself refuses
            // such a move. The list of moves shows that none was aimed at karnis.cfg.
            for (const fake::MoveRecord& move : fake::Moves())
                EXPECT_NE(move.to, kUserConfig) << "refused before replacing";
        } else {
            // A write that was tried and failed is reported by the warning alone; the log line
            // belongs to a refusal.
            EXPECT_FALSE(fake::Exists(kLog)) << c.what;
        }
        // Apply returns before the Discord and voice files when karnis.cfg was not written.
        EXPECT_FALSE(fake::Exists(kUser + L"\\discord.cfg")) << c.what;
        EXPECT_FALSE(fake::Exists(kUser + L"\\voice.cfg")) << c.what;
    }

    // Once the cause is gone, the same edits apply.
    fake::SetAttributes(kUserConfig, plat::kAttrNormal);
    // Goes on from the last case, with its panel still open and its edits in place. The panel is
    // not opened again, because that would read fog back as 1.
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    EXPECT_NE(File(kUserConfig).find("FOG                     0\r\n"), std::string::npos);
}

TEST_F(SettingsPanelTest, AFailedWriteOfDiscordOrVoiceDoesNotFailTheApply) {
    OpenGameSettings();
    // Both holds start after opening, so the reads are not disturbed. One is on discord.cfg
    // itself, the other on the temporary name beside voice.cfg, so that both ways of writing meet
    // an obstacle.
    fake::HoldOpen(kUser + L"\\discord.cfg", true, plat::kShareNone);
    fake::HoldOpen(kUser + L"\\voice.cfg.tmp", true, plat::kShareNone);
    Set(&GameSettings::voiceVolume, 2);
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    EXPECT_FALSE(g_settingsPanelOpen);
    // The saved copy takes over all edits once karnis.cfg is written, whatever became of these two
    // files.
    EXPECT_EQ(g_savedSettings.voiceVolume, 2);
    EXPECT_TRUE(fake::WarningsShown().empty());
}

TEST_F(SettingsPanelTest, TabsChoicesAndStepsChangeOnlyTheEditedCopy) {
    OpenGameSettings();
    const GameSettings saved = g_savedSettings;
    Click(SettingsRowKind::SelectTab, 2);
    EXPECT_EQ(g_settingsTab, SettingsTab::Sound);
    Set(&GameSettings::fieldOfView, 2);
    EXPECT_EQ(g_editedSettings.fieldOfView, 2);
    // A null target has to be caught before it is used, since writing through a null member
    // pointer is undefined.
    Click(SettingsRowKind::SetValue, 7, nullptr); // a choice without a field
    // Step looks at the row's control first. Fog's bounds are both 0, so without that check this
    // step would turn it off: 1 + 1 limited to 0.
    Step(&GameSettings::fog, +1);                 // not a stepper field
    EXPECT_EQ(g_editedSettings.fog, 1);
    Click(SettingsRowKind::SelectTab, 3);
    EXPECT_EQ(g_settingsTab, SettingsTab::Downloads);
    Set(&GameSettings::downloadSpeedLimit, 10);
    EXPECT_EQ(g_editedSettings.downloadSpeedLimit, 10);
    // Compared after all the edits: until Apply, clicks on tabs and values leave the saved copy
    // and the files alone.
    EXPECT_EQ(g_savedSettings, saved);
    EXPECT_FALSE(fake::Exists(kUserConfig));
    EXPECT_FALSE(fake::Exists(kDownloads));
    EXPECT_FALSE(fake::Exists(kLog));
}

// The upper bound is applied before the lower. A resolution index of 9, past the three modes,
// steps down to 8 and is then limited to 3, so one click brings it back into the list.
TEST_F(SettingsPanelTest, StepsStopAtTheirBounds) {
    OpenGameSettings(); // three display modes
    struct Case {
        int32_t GameSettings::*field;
        int32_t from, delta, to;
    } cases[] = {
        {&GameSettings::resolutionIndex, 1, -1, 0}, {&GameSettings::resolutionIndex, 0, -1, 0},
        {&GameSettings::resolutionIndex, 2, +1, 3}, {&GameSettings::resolutionIndex, 3, +1, 3},
        {&GameSettings::resolutionIndex, 9, -1, 3}, {&GameSettings::musicVolume, 10, +1, 10},
        {&GameSettings::musicVolume, 0, -1, 0},     {&GameSettings::musicVolume, 4, +1, 5},
        {&GameSettings::effectsVolume, 5, +1, 5},   {&GameSettings::effectsVolume, 0, -1, 0},
        {&GameSettings::effectsVolume, 5, -1, 4},   {&GameSettings::voiceVolume, 10, +1, 10},
        {&GameSettings::voiceVolume, 0, -1, 0},     {&GameSettings::voiceVolume, 9, +1, 10},
    };
    for (const Case& c : cases) {
        // The start value goes straight into the edited copy, so that the step is the only click
        // under test.
        g_editedSettings.*c.field = c.from;
        Step(c.field, c.delta);
        EXPECT_EQ(g_editedSettings.*c.field, c.to) << c.from << " " << c.delta;
    }
    fake::SetScreenModes({});
    OpenGameSettings();
    // With an empty list the upper bound is 0: 0 + 1 is limited to 0, and 0 - 1 is lifted back to
    // the lower bound 0.
    Step(&GameSettings::resolutionIndex, +1);
    EXPECT_EQ(g_editedSettings.resolutionIndex, 0) << "no sizes: both arrows leave automatic";
    Step(&GameSettings::resolutionIndex, -1);
    EXPECT_EQ(g_editedSettings.resolutionIndex, 0);
}

// The file gives each of the eleven preset fields a value different from High's, so a field that
// the preset missed would show. Field of view, frame limit and the two volumes are moved off their
// defaults to show that a preset leaves them alone.
TEST_F(SettingsPanelTest, PresetsSetTheirElevenFieldsOnly) {
    fake::PutFile(kUserConfig, "SHADOW_LEVEL 0\nMSAA_CHOSEN 1\nMSAA 0\nVISIBILITY 1\nPOSTFX 0\nWATER_ANIM 0\n"
                               "TREE_WIND 0\nPORTAL 0\nADV_FX 0\nFOG 0\nOUTLINE 0\nCOLOR_GRADE 0\nFOV 2\n"
                               "FPS_CHOSEN 1\nFPS_LIMIT 60\nMUSIC_VOLUME 0.2\nVOICE_VOLUME 1\n");
    OpenGameSettings();
    // The other eight fields are Low's values; fog, outline and grading, which are 1 in all three
    // presets, are what keeps this from being Low.
    EXPECT_EQ(DetectQualityPreset(g_editedSettings), QualityPreset::Custom) << "fog, outline and grading off";
    GameSettings before = g_editedSettings;
    Click(SettingsRowKind::ApplyPreset, 2);
    // Starts from the record before the click, so a change to a field not listed here fails the
    // comparison.
    GameSettings expected = before;
    expected.shadowLevel = 5;
    expected.antiAliasing = 1;
    expected.viewDistance = 3;
    expected.postProcessing = expected.animatedWater = expected.treeWind = expected.modernPortals = 1;
    expected.fog = expected.hoverOutline = expected.advancedEffects = expected.colorGrading = 1;
    EXPECT_EQ(g_editedSettings, expected);
    EXPECT_EQ(DetectQualityPreset(g_editedSettings), QualityPreset::High);

    Click(SettingsRowKind::ApplyPreset, 0);
    EXPECT_EQ(DetectQualityPreset(g_editedSettings), QualityPreset::Low);
    EXPECT_EQ(g_editedSettings.fog, 1);
    Click(SettingsRowKind::ApplyPreset, 1);
    EXPECT_EQ(DetectQualityPreset(g_editedSettings), QualityPreset::Medium);
    EXPECT_EQ(g_editedSettings.treeWind, 0);
    // Medium with treeWind 1 is no other preset either: High also needs shadowLevel 5,
    // viewDistance 3 and advancedEffects 1.
    Set(&GameSettings::treeWind, 1);
    EXPECT_EQ(DetectQualityPreset(g_editedSettings), QualityPreset::Custom) << "changed by hand";
    before = g_editedSettings;
    // 3 is the Custom pill, and the other two lie outside the enum. ClickSettingsRow ignores all
    // three before it casts to a preset.
    Click(SettingsRowKind::ApplyPreset, 3);
    Click(SettingsRowKind::ApplyPreset, -1);
    Click(SettingsRowKind::ApplyPreset, 4);
    EXPECT_EQ(g_editedSettings, before) << "Custom and anything else change nothing";
    EXPECT_EQ(g_editedSettings.fieldOfView, 2);
    EXPECT_EQ(g_editedSettings.fpsLimit, 60);
    EXPECT_EQ(g_editedSettings.musicVolume, 2);
    EXPECT_EQ(g_editedSettings.effectsVolume, 1);
}

TEST_F(SettingsPanelTest, PresetDetection) {
    GameSettings s;
    // The default member values are High's column throughout: shadowLevel 5, antiAliasing 1,
    // viewDistance 3 and the eight switches at 1. Changing one of them in the header without the
    // table would turn a new player's preset into Custom.
    EXPECT_EQ(DetectQualityPreset(s), QualityPreset::High);
    s.shadowLevel = 2;
    EXPECT_EQ(DetectQualityPreset(s), QualityPreset::Custom);
    ApplyQualityPreset(QualityPreset::Medium, &s);
    EXPECT_EQ(DetectQualityPreset(s), QualityPreset::Medium);
    // Grading is 1 in every preset, so switching it off rules out all three at once.
    s.colorGrading = 0;
    EXPECT_EQ(DetectQualityPreset(s), QualityPreset::Custom);
}

// Default edits only the copy in memory, which is why Cancel can still undo it. The first half
// proves that the files are untouched, the second that Apply then writes the reset values to all
// four.
TEST_F(SettingsPanelTest, DefaultThenCancelChangesNothingAndDefaultThenApplyWritesTheResetRecord) {
    fake::PutFile(kUserConfig, "SHADOW_LEVEL 1\nFOV 2\n");
    fake::PutFile(kUser + L"\\voice.cfg", "mode ptt\nvolume 20\nplayer 8 0\n");
    fake::PutFile(kUser + L"\\discord.cfg", "0");
    fake::PutFile(kDownloads, "10\r\n");
    OpenGameSettings();
    const GameSettings saved = g_savedSettings;
    ASSERT_EQ(saved.downloadSpeedLimit, 10);
    Click(SettingsRowKind::ResetDefaults);
    EXPECT_EQ(g_editedSettings, kResetSettings);
    EXPECT_TRUE(g_settingsPanelOpen);
    // Handled, not Applied: nothing was written, so the caller has no reason to drop prepared
    // games.
    EXPECT_EQ(Click(SettingsRowKind::Cancel), SettingsClick::Handled);
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_EQ(g_editedSettings, saved);
    EXPECT_EQ(g_savedSettings, saved);
    EXPECT_EQ(File(kUserConfig), "SHADOW_LEVEL 1\nFOV 2\n");
    EXPECT_EQ(File(kDownloads), "10\r\n");

    OpenGameSettings();
    Click(SettingsRowKind::ResetDefaults);
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    // The old file held managed keys only, so nothing is carried over in front of the new block
    // and the empty text is the right base.
    EXPECT_EQ(File(kUserConfig), FormatGameConfig("", kResetSettings, g_displayModes));
    // windowMode is where the reset record differs from the default values: 0, written as WINDOWED
    // 1 with BORDERLESS 0.
    EXPECT_NE(File(kUserConfig).find("WINDOWED                1\r\nBORDERLESS              0\r\n"),
              std::string::npos);
    EXPECT_EQ(File(kUser + L"\\discord.cfg"), "1");
    // voiceMode 1 is written as "open" and 5 tenths as 50. Default resets the panel's own two
    // values; the "player" line is kept.
    EXPECT_EQ(File(kUser + L"\\voice.cfg"), "mode open\nvolume 50\nplayer 8 0\n");
    EXPECT_EQ(File(kDownloads), "0\r\n") << "Default lifts the download limit too";
}

// With no files the panel opens on the default windowMode 2, so the edit to 0 can be told from the
// value it must return to.
TEST_F(SettingsPanelTest, CloseCancelAndEscapeDropTheEdits) {
    for (SettingsRowKind kind : {SettingsRowKind::Close, SettingsRowKind::Cancel}) {
        OpenGameSettings();
        Set(&GameSettings::windowMode, 0);
        Click(kind);
        EXPECT_FALSE(g_settingsPanelOpen);
        EXPECT_EQ(g_editedSettings.windowMode, 2);
    }
    OpenGameSettings();
    Set(&GameSettings::windowMode, 0);
    Set(&GameSettings::downloadSpeedLimit, 5);
    // Called directly, as Escape has no row to click.
    RevertGameSettings();
    EXPECT_FALSE(g_settingsPanelOpen);
    EXPECT_EQ(g_editedSettings.windowMode, 2);
    EXPECT_EQ(g_editedSettings.downloadSpeedLimit, 0);
    EXPECT_FALSE(fake::Exists(kUserConfig));
    EXPECT_FALSE(fake::Exists(kDownloads));
}

// A player file the launcher cannot take whole as text (too large, not
// readable, UTF-16 or anything else with a zero byte) is never replaced by
// the shipped copy: the panel opens on the defaults and says so in its
// footer, and Apply shows the warning and writes none of the game's files
// (downloads.cfg, the launcher's, is written).
TEST_F(SettingsPanelTest, AFileThatCannotBeTakenWholeAsTextIsNeverRewritten) {
    // The length is given because the text is full of zero bytes: 12 characters of two bytes each.
    // The digit 1 is written \x31, since a plain 1 after \0 would be read as part of the octal
    // escape.
    const std::string utf16("W\0I\0N\0D\0O\0W\0E\0D\0 \0\x31\0\r\0\n\0", 24);
    struct Case {
        const char* what;
        std::string content;
        void (*arrange)();
        // What the log must hold in the end, and nothing besides: opening is silent, and Apply
        // logs its refusal once.
        const char* logLine;
    } cases[] = {
        {"over 16 MiB", "WINDOWED 1\n" + std::string(16 * 1048576, '#'), [] {},
         "karnis.cfg trop grand (plus de 16 Mio) : rien n'est \xC3\xA9"
         "crit"},
        {"a read that fails", "WINDOWED 1\nBORDERLESS 1\n", [] { fake::FailEvery(fake::FakeOp::Read, 5); },
         "karnis.cfg illisible : rien n'est \xC3\xA9"
         "crit"},
        {"UTF-16", "\xFF\xFE" + utf16, [] {},
         "karnis.cfg n'est pas du texte d'un octet par caract\xC3\xA8re : rien n'est \xC3\xA9"
         "crit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 0\r\nSHIPPED 1\r\n");
        fake::PutFile(kUserConfig, c.content);
        // Comes before opening here, unlike in the failed writes above: the read fault has to hit
        // both the opening, which sets the footer flag, and Apply, which reads the file again for
        // its own decision.
        c.arrange();
        OpenGameSettings();
        EXPECT_TRUE(g_settingsFileNotRewritten);
        EXPECT_EQ(g_editedSettings.windowMode, 2) << "the defaults, not the shipped copy's values";
        Set(&GameSettings::downloadSpeedLimit, 1);
        EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Handled);
        // The content must match byte for byte, even for the file of over 16 MiB.
        EXPECT_EQ(File(kUserConfig), c.content);
        EXPECT_FALSE(fake::Exists(kUserConfig + L".tmp"));
        EXPECT_EQ(fake::WarningsShown().size(), 1u);
        EXPECT_FALSE(fake::Exists(kUser + L"\\voice.cfg"));
        EXPECT_FALSE(fake::Exists(kUser + L"\\discord.cfg"));
        EXPECT_EQ(LogMessages(), std::vector<std::string>{c.logLine});
        EXPECT_TRUE(g_settingsPanelOpen);
    }
    // A file that reads well again is rewritten, and the footer is the usual one.
    fake::PutFile(kUserConfig, "WINDOWED 1\n");
    // Opening assigns the flag anew, so it clears by itself. Apply then succeeds because it judges
    // the file as it reads it, not by the flag.
    OpenGameSettings();
    EXPECT_FALSE(g_settingsFileNotRewritten);
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
}

// Notepad's byte-order mark and old Mac line ends are read as any other
// file: the first key counts, every line is a line; the mark is kept, and
// the lines are written back with CR LF.
TEST_F(SettingsPanelTest, AByteOrderMarkAndCrOnlyLineEndsReadAndWriteAsTheyShould) {
    // In the last case the final line has no line end; the expected head shows that one is added,
    // so that the managed block starts on a line of its own.
    struct Case {
        const char* what;
        std::string content;
        std::string head; // what Apply writes before the managed block
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBFWINDOWED 1\r\nBORDERLESS 1\r\nPLAYER_NAME Ilse\r\n",
         "\xEF\xBB\xBFPLAYER_NAME Ilse\r\n"},
        {"CR-only line ends", "WINDOWED 1\rBORDERLESS 1\rPLAYER_NAME Ilse\rCHAT 2\r",
         "PLAYER_NAME Ilse\r\nCHAT 2\r\n"},
        {"both", "\xEF\xBB\xBFWINDOWED 1\rBORDERLESS 1\rPLAYER_NAME Ilse",
         "\xEF\xBB\xBFPLAYER_NAME Ilse\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake::PutFile(kUserConfig, c.content);
        OpenGameSettings();
        EXPECT_FALSE(g_settingsFileNotRewritten);
        // The value 1 takes both lines: WINDOWED 1 alone opens as 0. A mark left glued to the
        // first key, or CR not seen as a line end, would lose at least one of them.
        EXPECT_EQ(g_editedSettings.windowMode, 1) << "windowed borderless, as the file says";
        EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
        const std::string written = File(kUserConfig);
        // The mark stays at the very front, the player's lines follow, and the managed block comes
        // last, starting with WIDTH.
        EXPECT_TRUE(written.starts_with(c.head + "WIDTH ")) << written;
        EXPECT_NE(written.find("WINDOWED                1\r\nBORDERLESS              1\r\n"),
                  std::string::npos);
        OpenGameSettings();
        EXPECT_EQ(g_editedSettings.windowMode, 1) << "read back the same";
    }
}

// voice.cfg's "player" lines belong to the game: a voice.cfg that is there
// but cannot be read whole is left as it is, while Apply still succeeds.
TEST_F(SettingsPanelTest, AVoiceFileThatCannotBeReadIsLeftAlone) {
    // The padding takes the file past 16 MiB while its first lines look ordinary, so a launcher
    // that read just the beginning and wrote it back would be caught.
    const std::string voice = "mode ptt\nvolume 30\nplayer 42 mute\n" + std::string(16 * 1048576, '#');
    fake::PutFile(kUser + L"\\voice.cfg", voice);
    OpenGameSettings();
    Set(&GameSettings::voiceVolume, 9);
    EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    EXPECT_EQ(File(kUser + L"\\voice.cfg"), voice);
    // Leaving voice.cfg alone does not hold up discord.cfg, which gets the default 1.
    EXPECT_EQ(File(kUser + L"\\discord.cfg"), "1");
}

// Every file operation of Apply fails in turn, then is cut off by a power
// cut in turn: karnis.cfg, voice.cfg and downloads.cfg each hold their old or
// their new content, never a mix nor nothing, and a clean Apply after it
// writes them all and leaves no ".tmp".
TEST_F(SettingsPanelTest, EveryFileOperationOfApplyFailsOrLosesThePowerInTurn) {
    const std::string oldConfig = "NAME Ilse\r\nWINDOWED 1\r\n",
                      oldVoice = "mode ptt\nvolume 30\nplayer 7 mute\n", oldDownloads = "2\r\n";
    // Rebuilds the same starting point before every round, with the panel open and three edits
    // pending, one for each file that is followed.
    auto arrange = [&] {
        SetUp();
        fake::PutFile(kUserConfig, oldConfig);
        fake::PutFile(kUser + L"\\voice.cfg", oldVoice);
        fake::PutFile(kDownloads, oldDownloads);
        OpenGameSettings();
        Set(&GameSettings::fog, 0);
        Set(&GameSettings::voiceVolume, 9);
        Set(&GameSettings::downloadSpeedLimit, 50);
    };
    arrange();
    // The rounds below number the operations from 1, so 0 makes none fail: this clean run supplies
    // the operation count and the new contents to compare with.
    fake::FailNthFileOperation(0);
    ASSERT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
    const int operations = fake::FileOperationCount();
    const std::string newConfig = File(kUserConfig), newVoice = File(kUser + L"\\voice.cfg");
    // If old and new were the same, the either-or checks below would prove nothing.
    ASSERT_NE(newConfig, oldConfig);
    ASSERT_NE(newVoice, oldVoice);
    ASSERT_EQ(File(kDownloads), "50\r\n");

    int points = 0;
    for (const bool powerCut : {false, true}) {
        for (int n = 1; n <= operations; ++n) {
            SCOPED_TRACE((powerCut ? "power cut at file operation " : "file operation ") + std::to_string(n));
            arrange();
            // Started after arrange, so that the old files are in place before the watch begins.
            if (powerCut) fake::WatchPower();
            fake::FailNthFileOperation(n, powerCut);
            // The result is not checked, because it depends on which operation failed: a fault on
            // karnis.cfg gives Handled, while one on voice.cfg or downloads.cfg still gives
            // Applied.
            Click(SettingsRowKind::Apply);
            // The fault must be gone before the power cut and the second Apply, which has to run
            // undisturbed.
            fake::ClearFileFaults();
            if (powerCut) fake::CutPower();
            const std::string config = File(kUserConfig), voice = File(kUser + L"\\voice.cfg");
            EXPECT_TRUE(config == oldConfig || config == newConfig) << config;
            EXPECT_TRUE(voice == oldVoice || voice == newVoice) << voice;
            const std::string downloads = File(kDownloads);
            EXPECT_TRUE(downloads == oldDownloads || downloads == "50\r\n") << downloads;
            // No SetUp here: the second Apply starts from whatever the fault left behind, a stray
            // ".tmp" included. The edits are made again because opening reads the files, which may
            // hold the old values.
            OpenGameSettings();
            Set(&GameSettings::fog, 0);
            Set(&GameSettings::voiceVolume, 9);
            Set(&GameSettings::downloadSpeedLimit, 50);
            EXPECT_EQ(Click(SettingsRowKind::Apply), SettingsClick::Applied);
            // The result is the same whether the file was old or new before, since the line that
            // is not managed is in both and the edits are identical.
            EXPECT_EQ(File(kUserConfig), newConfig);
            EXPECT_EQ(File(kUser + L"\\voice.cfg"), newVoice);
            EXPECT_EQ(File(kDownloads), "50\r\n");
            for (const std::wstring& file : fake::ListFiles())
                EXPECT_FALSE(file.ends_with(L".tmp")) << Utf8FromWide(file);
            ++points;
            // Stops at the first point that fails; its trace names the operation, and later rounds
            // would mostly repeat the message.
            if (HasFailure()) return;
        }
    }
    // `points` ends at twice the operation count, one round for each kind of fault.
    std::printf("Apply: %d file operations, %d points cut (a failure, then a power cut, at each)\n",
                operations, points);
}
