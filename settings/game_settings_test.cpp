/*
 * Holds the settings table to the rules that the panel and the karnis.cfg code rely on. The first
 * two tests walk kSettings and kManagedKeys themselves, so a new row or key is covered without a
 * change here. The others tie the download row to the engine's steps and check that applying a
 * preset and detecting it agree. They work on local records and formatted text, without the
 * panel's two global copies.
 */
#include "settings/game_settings.h"

#include "settings/game_config.h"
#include "update/download_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A setting is one descriptor: a part left out fails here, not in a player's
// karnis.cfg.
TEST(GameSettingsTable, EveryFieldHasOneCompleteDescriptor) {
    // Gathers the fields seen so far: it exposes a field with two rows, and its final size is
    // compared with the number of integers in the model, 88 / 4 = 22.
    std::vector<int32_t GameSettings::*> fields;
    int presets = 0;
    for (const SettingDescriptor& s : kSettings) {
        SCOPED_TRACE(static_cast<int>(s.label));
        if (s.control == SettingControl::Preset) {
            ++presets;
            EXPECT_EQ(s.field, nullptr);
            EXPECT_EQ(s.optionCount, 4);
            // The preset row has no field, label or key rule to meet below; it only has to occur
            // once.
            continue;
        }
        ASSERT_NE(s.field, nullptr);
        EXPECT_EQ(std::count(fields.begin(), fields.end(), s.field), 0) << "a field described twice";
        fields.push_back(s.field);
        EXPECT_NE(s.label, SettingsText::Count);
        switch (s.control) {
        case SettingControl::Choice:
            EXPECT_GE(s.optionCount, 2);
            EXPECT_LE(s.optionCount, kMaxSettingOptions);
            // EXPECT_LE does not stop the test, so the second bound keeps a wrong optionCount from
            // indexing past `options`.
            for (int i = 0; i < s.optionCount && i < kMaxSettingOptions; ++i) {
                for (int j = 0; j < i; ++j)
                    EXPECT_NE(s.options[i].value, s.options[j].value) << "two pills for one value";
                if (s.options[i].megabytesPerSecond) {
                    EXPECT_GT(s.options[i].value, 0) << "a speed in MB/s";
                    EXPECT_EQ(s.options[i].literal, nullptr);
                }
            }
            break;
        case SettingControl::Stepper:
            EXPECT_NE(s.stepperText, StepperText::None);
            // kModeCountBound is -1 and would fail `max > min`, so it is accepted by name.
            EXPECT_TRUE(s.max == kModeCountBound || s.max > s.min) << s.min << ".." << s.max;
            break;
        case SettingControl::Preset:
        case SettingControl::None:
            break;
        }
        // These three codecs take their key from the row. The others leave `key` null, their keys
        // being fixed by the codec.
        if (s.codec == ConfigCodec::Flag || s.codec == ConfigCodec::Number ||
            s.codec == ConfigCodec::Tenths) {
            ASSERT_NE(s.key, nullptr);
            EXPECT_TRUE(IsManagedKey(s.key)) << s.key;
        }
        // With both bounds left at 0, clamping would turn every value read into 0.
        if (s.clampOnRead) {
            EXPECT_LT(s.min, s.max);
        }
    }
    EXPECT_EQ(presets, 1);
    // Every field of the model: it holds 32-bit integers only.
    EXPECT_EQ(fields.size(), sizeof(GameSettings) / sizeof(int32_t));
}

// Each managed key is written by exactly one setting, once.
TEST(GameSettingsTable, EveryManagedKeyIsWrittenOnce) {
    GameSettings s;
    s.resolutionIndex = 1; // a chosen size writes SIZE_CHOSEN too
    const std::string written = FormatGameConfig("", s, {{1920, 1080}});
    for (const char* key : kManagedKeys) {
        // The space ends the key, so that "VSYNC " does not also match VSYNC_CHOSEN.
        const std::string line = std::string(key) + " ";
        size_t count = 0;
        // A match counts at the start of a line only; testing `at == 0` first avoids reading
        // before the string.
        for (size_t at = written.find(line); at != std::string::npos; at = written.find(line, at + 1))
            count += at == 0 || written[at - 1] == '\n';
        EXPECT_EQ(count, 1u) << key;
    }
    // With each key found once, an equal line count proves that no other line was written.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), kManagedKeyCount);
}

// The download limit's pills are the engine's steps, in the same order, and
// karnis.cfg does not keep the limit.
TEST(GameSettingsTable, TheDownloadSpeedRowOffersTheEnginesSteps) {
    const SettingDescriptor* row = SettingFor(&GameSettings::downloadSpeedLimit);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->tab, SettingsTab::Downloads);
    EXPECT_EQ(row->control, SettingControl::Choice);
    EXPECT_EQ(row->codec, ConfigCodec::None);
    EXPECT_FALSE(row->inPresets);
    ASSERT_EQ(row->optionCount, static_cast<int>(std::size(kSpeedLimitSteps)));
    for (int i = 0; i < row->optionCount; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(row->options[i].value), kSpeedLimitSteps[i]) << i;
        EXPECT_EQ(row->options[i].megabytesPerSecond, kSpeedLimitSteps[i] != 0) << i;
    }
    EXPECT_EQ(row->options[0].text, SettingsText::Unlimited);
    EXPECT_EQ(GameSettings{}.downloadSpeedLimit, 0) << "no limit unless the player sets one";
    EXPECT_EQ(kResetSettings.downloadSpeedLimit, 0) << "Default lifts it";
    EXPECT_EQ(FormatGameConfig("", GameSettings{}, {}).find("DOWNLOAD"), std::string::npos);
}

TEST(GameSettingsTable, EachPresetIsRecognisedAfterItIsApplied) {
    for (QualityPreset preset : {QualityPreset::Low, QualityPreset::Medium, QualityPreset::High}) {
        GameSettings s;
        // A new record already matches High, so without this change that round would pass even if
        // applying did nothing.
        s.shadowLevel = 4; // a value no preset has
        ApplyQualityPreset(preset, &s);
        EXPECT_EQ(DetectQualityPreset(s), preset) << static_cast<int>(preset);
    }
}

} // namespace
