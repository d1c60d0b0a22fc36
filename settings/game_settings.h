// The game client's settings as the settings panel edits them: 21 integers,
// 18 of them kept in karnis.cfg and three (Discord activity, voice mode and
// volume) in discord.cfg and voice.cfg. Also the values the Default button
// restores and the three graphics quality presets.
#pragma once

#include <cstdint>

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
    bool operator==(const GameSettings&) const = default;
};
// The default member values above are what an empty karnis.cfg gives.

// What the Default button restores: the values above, but windowed.
constexpr GameSettings kResetSettings = [] {
    GameSettings s;
    s.windowMode = 0;
    return s;
}();

enum class QualityPreset : int { Low = 0, Medium = 1, High = 2, Custom = 3 };

// Sets the 11 graphics fields of a preset (Low, Medium or High) and nothing
// else; Custom changes nothing.
void ApplyQualityPreset(QualityPreset preset, GameSettings* settings);
// The preset whose 11 fields the settings hold exactly, tried by shadow level
// (5 High, 3 Medium, 0 Low); Custom when none.
QualityPreset DetectQualityPreset(const GameSettings& settings);

// What the settings files held when the panel last opened, or what was last
// applied; and the copy the open panel shows and changes. UI thread.
extern GameSettings g_savedSettings;
extern GameSettings g_editedSettings;
