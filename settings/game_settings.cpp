// The settings model's table; see game_settings.h.
#include "settings/game_settings.h"

// The default member values initialise this copy and the next at compile time, so both hold a
// complete record, and compare equal, before a settings file has been read.
GameSettings g_savedSettings;
// The model is a plain block of integers, so opening, Cancel and Apply carry it between the two
// copies by whole assignment. A field that owned a resource would change what those assignments
// mean.
GameSettings g_editedSettings;

namespace {

using T = SettingsText;
using G = GameSettings;
// Pairs the value 1 with a text; `literal` stays null and `megabytesPerSecond` false. The rows
// below list On before Off, so pill 0 carries value 1: a pill's index is not its value.
constexpr SettingOption On(T on) {
    return {1, on};
}
// The value-0 half of the pair. A Flag key reads as 0 or 1, so a flag field from karnis.cfg always
// matches one of the two pills.
constexpr SettingOption Off(T off) {
    return {0, off};
}
// A speed pill: its text is made from the value and the language's units.
constexpr SettingOption MegabytesPerSecond(int32_t value) {
    // The members are filled by position, so the null `literal` has to be spelled out to reach the
    // flag after it. MegabytesPerSecond(5) gives {5, DownloadSpeed, nullptr, true}: the field
    // takes 5, and the flag has the panel show the speed in place of the text.
    return {value, T::DownloadSpeed, nullptr, true};
}

} // namespace

// clang-format off
constexpr SettingDescriptor kSettingTable[] = {
    // Display.
    {.field = &G::windowMode, .tab = SettingsTab::Display, .section = T::Screen, .label = T::Mode,
     .control = SettingControl::Choice,
     .options = {{0, T::Windowed}, {1, T::Borderless}, {2, T::Fullscreen}}, .optionCount = 3,
     .codec = ConfigCodec::WindowMode},
    {.field = &G::resolutionIndex, .tab = SettingsTab::Display, .section = kNoSection, .label = T::Resolution,
     .control = SettingControl::Stepper, .min = 0, .max = kModeCountBound, .stepperText = StepperText::DisplayMode,
     .codec = ConfigCodec::Resolution},
    {.field = &G::vsync, .tab = SettingsTab::Display, .section = kNoSection, .label = T::VSync,
     .control = SettingControl::None, .codec = ConfigCodec::Vsync},
    {.field = &G::fpsLimit, .tab = SettingsTab::Display, .section = T::Smoothness, .label = T::MaxFps,
     .control = SettingControl::Choice,
     .options = {{60, T::MaxFps, L"60"}, {120, T::MaxFps, L"120"}}, .optionCount = 2,
     .codec = ConfigCodec::FpsLimit},
    {.field = &G::fieldOfView, .tab = SettingsTab::Display, .section = T::View, .label = T::FieldOfView,
     .control = SettingControl::Choice,
     .options = {{0, T::FovNormal}, {1, T::FovWide}, {2, T::FovVeryWide}}, .optionCount = 3,
     .min = 0, .max = 2, .codec = ConfigCodec::Number, .key = "FOV", .clampOnRead = true},
    // Graphics.
    {.field = nullptr, .tab = SettingsTab::Graphics, .section = T::Quality, .label = T::Preset,
     .control = SettingControl::Preset,
     .options = {{0, T::QualityLow}, {1, T::QualityMedium}, {2, T::QualityHigh}, {3, T::QualityCustom}},
     .optionCount = 4},
    {.field = &G::shadowLevel, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::Shadows,
     .control = SettingControl::Choice,
     .options = {{0, T::ShadowsNone}, {1, T::ShadowsLow}, {3, T::ShadowsMedium}, {5, T::ShadowsHigh}},
     .optionCount = 4, .codec = ConfigCodec::Number, .key = "SHADOW_LEVEL", .clampOnRead = false,
     .inPresets = true, .presets = {0, 3, 5}},
    {.field = &G::antiAliasing, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::AntiAliasing,
     .control = SettingControl::Choice,
     .options = {{0, T::No}, {1, T::No, L"TAA"}, {2, T::No, L"2\u00D7"}, {4, T::No, L"4\u00D7"}}, .optionCount = 4,
     .codec = ConfigCodec::AntiAliasing, .inPresets = true, .presets = {0, 1, 1}},
    {.field = &G::viewDistance, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::ViewDistance,
     .control = SettingControl::Choice,
     .options = {{1, T::DistanceNear}, {2, T::DistanceMedium}, {3, T::DistanceFar}}, .optionCount = 3,
     .min = 1, .max = 3, .codec = ConfigCodec::Number, .key = "VISIBILITY", .clampOnRead = true,
     .inPresets = true, .presets = {1, 2, 3}},
    {.field = &G::fog, .tab = SettingsTab::Graphics, .section = T::Effects, .label = T::Fog,
     .control = SettingControl::Choice, .options = {On(T::Yes), Off(T::No)}, .optionCount = 2,
     .codec = ConfigCodec::Flag, .key = "FOG", .inPresets = true, .presets = {1, 1, 1}},
    {.field = &G::postProcessing, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::PostProcessing,
     .control = SettingControl::Choice, .options = {On(T::PostProcessingOn), Off(T::PostProcessingOff)},
     .optionCount = 2, .codec = ConfigCodec::Flag, .key = "POSTFX", .inPresets = true, .presets = {0, 1, 1}},
    {.field = &G::animatedWater, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::AnimatedWater,
     .control = SettingControl::Choice, .options = {On(T::WaterOn), Off(T::WaterOff)}, .optionCount = 2,
     .codec = ConfigCodec::Flag, .key = "WATER_ANIM", .inPresets = true, .presets = {0, 1, 1}},
    {.field = &G::treeWind, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::WindInTrees,
     .control = SettingControl::Choice, .options = {On(T::PostProcessingOn), Off(T::PostProcessingOff)},
     .optionCount = 2, .codec = ConfigCodec::Flag, .key = "TREE_WIND", .inPresets = true, .presets = {0, 0, 1}},
    {.field = &G::modernPortals, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::Portals,
     .control = SettingControl::Choice, .options = {On(T::PortalsModern), Off(T::PortalsOriginal)},
     .optionCount = 2, .codec = ConfigCodec::Flag, .key = "PORTAL", .inPresets = true, .presets = {0, 1, 1}},
    {.field = &G::hoverOutline, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::HoverOutline,
     .control = SettingControl::Choice, .options = {On(T::PostProcessingOn), Off(T::PostProcessingOff)},
     .optionCount = 2, .codec = ConfigCodec::Flag, .key = "OUTLINE", .inPresets = true, .presets = {1, 1, 1}},
    {.field = &G::advancedEffects, .tab = SettingsTab::Graphics, .section = kNoSection,
     .label = T::AdvancedEffects, .control = SettingControl::Choice,
     .options = {On(T::PostProcessingOn), Off(T::PostProcessingOff)}, .optionCount = 2,
     .codec = ConfigCodec::Flag, .key = "ADV_FX", .inPresets = true, .presets = {0, 0, 1}},
    {.field = &G::colorGrading, .tab = SettingsTab::Graphics, .section = kNoSection, .label = T::ColourGrading,
     .control = SettingControl::Choice, .options = {On(T::PostProcessingOn), Off(T::PostProcessingOff)},
     .optionCount = 2, .codec = ConfigCodec::Flag, .key = "COLOR_GRADE", .inPresets = true, .presets = {1, 1, 1}},
    // Sound.
    {.field = &G::musicVolume, .tab = SettingsTab::Sound, .section = T::Volume, .label = T::Music,
     .control = SettingControl::Stepper, .min = 0, .max = 10, .stepperText = StepperText::TenthsAsPercent,
     .codec = ConfigCodec::Tenths, .key = "MUSIC_VOLUME"},
    {.field = &G::effectsVolume, .tab = SettingsTab::Sound, .section = kNoSection, .label = T::SoundEffects,
     .control = SettingControl::Stepper, .min = 0, .max = 5, .stepperText = StepperText::FifthsAsPercent,
     .codec = ConfigCodec::Number, .key = "VOICE_VOLUME", .clampOnRead = true},
    {.field = &G::discordActivity, .tab = SettingsTab::Sound, .section = T::Discord, .label = T::ShowMyActivity,
     .control = SettingControl::Choice, .options = {On(T::Yes), Off(T::No)}, .optionCount = 2},
    {.field = &G::voiceMode, .tab = SettingsTab::Sound, .section = T::Voice, .label = T::VoiceMode,
     .control = SettingControl::Choice, .options = {{0, T::PushToTalk}, {1, T::ContinuousVoice}},
     .optionCount = 2},
    {.field = &G::voiceVolume, .tab = SettingsTab::Sound, .section = kNoSection, .label = T::VoiceVolume,
     .control = SettingControl::Stepper, .min = 0, .max = 10, .stepperText = StepperText::TenthsAsPercent},
    // Downloads: the launcher's own, in downloads.cfg. The steps are the
    // engine's (kSpeedLimitSteps in update/download_controls.h; a test ties them).
    {.field = &G::downloadSpeedLimit, .tab = SettingsTab::Downloads, .section = T::Speed,
     .label = T::DownloadSpeed, .control = SettingControl::Choice,
     .options = {{0, T::Unlimited}, MegabytesPerSecond(1), MegabytesPerSecond(2), MegabytesPerSecond(5),
                 MegabytesPerSecond(10), MegabytesPerSecond(20), MegabytesPerSecond(50)},
     .optionCount = 7},
};
// clang-format on
const std::span<const SettingDescriptor> kSettings{kSettingTable};

// Compares member pointers row by row and returns the first match; the tests keep a field from
// having two rows, so the first is the only one. The pointer leads into the constant table: it
// stays valid for the whole run and is not the caller's to free.
const SettingDescriptor* SettingFor(int32_t GameSettings::*field) {
    // A null argument must be turned away here, because the quality preset row has a null field
    // and two null member pointers compare equal: without the check, SettingFor(nullptr) would
    // return that row.
    for (const SettingDescriptor& setting : kSettings)
        if (field != nullptr && setting.field == field) return &setting;
    // Callers have to expect null. The panel's Step takes it, like a row that is not a stepper, as
    // a reason to leave the field alone.
    return nullptr;
}

// Copies one column of the table's `presets` into the rows marked `inPresets`. Medium, for
// example, gives shadowLevel 3, antiAliasing 1, viewDistance 2, treeWind and advancedEffects 0,
// and 1 to the other six. `settings` must not be null.
void ApplyQualityPreset(QualityPreset preset, GameSettings* settings) {
    // The enumerator's number is the index into `presets`, so the order Low, Medium, High in the
    // enum and in each row's three values must stay the same.
    const int p = static_cast<int>(preset);
    // `presets` has three entries, so Custom (3) would read past its end. The enum is based on int
    // and may carry other numbers after a cast; they stop here too.
    if (p < 0 || p > 2) return;
    // The quality preset row has no field to write through. It is skipped because it leaves
    // `inPresets` false, and a row that sets `inPresets` must name a field.
    for (const SettingDescriptor& setting : kSettings)
        if (setting.inPresets) settings->*setting.field = setting.presets[p];
}

// Compares the same rows that ApplyQualityPreset writes, so a preset just applied is found again,
// and fields outside the presets, such as fieldOfView, have no say. Applying the result to the
// same settings changes nothing.
QualityPreset DetectQualityPreset(const GameSettings& settings) {
    // At most one preset can match while the columns differ in some row, as shadowLevel's 0, 3 and
    // 5 do. Were two columns ever equal, this order would name the higher one.
    for (QualityPreset preset : {QualityPreset::High, QualityPreset::Medium, QualityPreset::Low}) {
        bool matches = true;
        // One differing row is enough to rule the preset out. The loop still runs to the end of
        // the table, which costs little and cannot turn `matches` true again.
        for (const SettingDescriptor& setting : kSettings)
            if (setting.inPresets && settings.*setting.field != setting.presets[static_cast<int>(preset)])
                matches = false;
        if (matches) return preset;
    }
    // A single change can end up here: the default values with treeWind 0 miss High by that field,
    // and miss Medium and Low because shadowLevel is 5, not 3 or 0.
    return QualityPreset::Custom;
}
