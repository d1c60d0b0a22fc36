// The settings the settings panel edits: 22 integers, 18 of them kept in
// karnis.cfg, three (Discord activity, voice mode and volume) in discord.cfg
// and voice.cfg, and the launcher's own download speed limit in
// downloads.cfg. Each is described once, in kSettings: its place and control
// in the panel, its bounds, how karnis.cfg keeps it and its value in each
// quality preset. Also the values the Default button restores.
//
// Adding a setting: a field below, a descriptor in kSettings (in the panel's
// order) and, when karnis.cfg keeps it, its keys in kManagedKeys
// (game_config.h); the tests fail for a part left out.
#pragma once

#include "core/localization.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct GameSettings {
    int32_t windowMode = 2;      // 0 windowed, 1 borderless window, 2 fullscreen
    int32_t resolutionIndex = 0; // 0 automatic; k: entry k of the display mode list, counted from 1
    int32_t vsync = 1;           // 0 off, 1 on; no row of its own
    int32_t fpsLimit = 120;      // 60 or 120
    int32_t fieldOfView = 0;     // 0 normal, 1 wide, 2 very wide
    int32_t shadowLevel = 5;     // 0 none, 1 low, 3 medium, 5 high; other values are kept as read
    int32_t antiAliasing = 1;    // 0 off, 1 TAA, 2 or 4 times multisampling
    int32_t viewDistance = 3;    // 1 near, 2 medium, 3 far
    int32_t fog = 1;
    int32_t postProcessing = 1;
    int32_t animatedWater = 1;
    int32_t treeWind = 1;
    int32_t modernPortals = 1; // 0: the older portal style
    int32_t hoverOutline = 1;
    int32_t musicVolume = 5;   // tenths, 0 to 10
    int32_t effectsVolume = 5; // 0 to 5 (karnis.cfg's VOICE_VOLUME)
    int32_t advancedEffects = 1;
    int32_t colorGrading = 1;
    int32_t discordActivity = 1; // show the player's activity on Discord
    int32_t voiceMode = 1;       // 0 push-to-talk, 1 continuous voice
    int32_t voiceVolume = 5;     // voice chat volume in tenths, 0 to 10
    // The launcher's download speed limit in MB/s (1,000,000 bytes a second),
    // one of the steps of its row; 0: no limit (downloads.cfg).
    int32_t downloadSpeedLimit = 0;
    bool operator==(const GameSettings&) const = default;
};
// The default member values above are what an empty karnis.cfg gives.

// What the Default button restores: the values above, but windowed. The
// download speed limit goes back to none with the rest, whatever tab is open.
constexpr GameSettings kResetSettings = [] {
    GameSettings s;
    s.windowMode = 0;
    return s;
}();

enum class QualityPreset : int { Low = 0, Medium = 1, High = 2, Custom = 3 };

enum class SettingsTab : int { Display = 0, Graphics = 1, Sound = 2, Downloads = 3 };
constexpr int kSettingsTabCount = static_cast<int>(SettingsTab::Downloads) + 1;

// What the panel draws for a setting.
enum class SettingControl : uint8_t {
    Choice,  // a pill per option
    Stepper, // previous and next arrows around the value, within min and max
    Preset,  // the quality presets' pills, which set every field that names a preset value
    None,    // kept in the file, not shown (v-sync)
};

// How karnis.cfg keeps a setting; most are one key, a few more or none.
enum class ConfigCodec : uint8_t {
    None,         // not in karnis.cfg (the Discord, voice and downloads files keep it)
    Flag,         // KEY 0 or 1: any other number than 0 reads as 1
    Number,       // KEY n, clamped to min and max when read if `clampOnRead`
    Tenths,       // KEY 0.500: a fraction written with three decimals, kept in tenths
    WindowMode,   // WINDOWED and BORDERLESS
    Resolution,   // WIDTH, HEIGHT and SIZE_CHOSEN (only when a size is chosen)
    Vsync,        // VSYNC and VSYNC_CHOSEN
    FpsLimit,     // FPS_LIMIT and FPS_CHOSEN: 60, or 120 when not chosen or 120 or more
    AntiAliasing, // MSAA (at most 4) and MSAA_CHOSEN: 1 when not chosen
};

// How a stepper shows its value.
enum class StepperText : uint8_t { None, DisplayMode, TenthsAsPercent, FifthsAsPercent };

struct SettingOption {
    int32_t value;
    SettingsText text;
    const wchar_t* literal = nullptr; // shown instead of `text` when set ("60", "TAA", "2×")
    bool megabytesPerSecond = false; // shown instead as the value in MB/s, in the language's units ("5 Mo/s")
};
// The most pills a choice row has (the download speed limit's seven).
constexpr int kMaxSettingOptions = 7;

// Stepper bounds that follow the display: the number of display modes.
constexpr int32_t kModeCountBound = -1;
// A setting that opens no section of its own.
constexpr SettingsText kNoSection = SettingsText::Count;

struct SettingDescriptor {
    int32_t GameSettings::*field; // null only for the quality preset row
    // The panel.
    SettingsTab tab;
    SettingsText section; // the section header drawn above it, or kNoSection
    SettingsText label;
    SettingControl control;
    SettingOption options[kMaxSettingOptions];
    int optionCount;
    int32_t min, max; // a stepper's bounds (max kModeCountBound: the display modes)
    StepperText stepperText;
    // karnis.cfg.
    ConfigCodec codec;
    const char* key; // Flag, Number and Tenths
    bool clampOnRead;
    // The quality presets.
    bool inPresets;
    int32_t presets[3]; // the values in Low, Medium and High
};
// Every setting, in the panel's order.
extern const std::span<const SettingDescriptor> kSettings;

// The descriptor of a field; null for a field that has none.
const SettingDescriptor* SettingFor(int32_t GameSettings::*field);

// Sets the graphics fields of a preset (Low, Medium or High) and nothing
// else; Custom changes nothing.
void ApplyQualityPreset(QualityPreset preset, GameSettings* settings);
// The preset whose values the settings hold exactly; Custom when none.
QualityPreset DetectQualityPreset(const GameSettings& settings);

// What the settings files held when the panel last opened, or what was last
// applied; and the copy the open panel shows and changes. UI thread.
extern GameSettings g_savedSettings;
extern GameSettings g_editedSettings;
