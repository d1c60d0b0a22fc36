// The settings model's tables; see game_settings.h.
#include "settings/game_settings.h"

GameSettings g_savedSettings;
GameSettings g_editedSettings;

namespace {

// The 11 fields a preset sets, and their values in Low, Medium and High.
constexpr int32_t GameSettings::*kPresetFields[] = {
    &GameSettings::shadowLevel,     &GameSettings::antiAliasing,  &GameSettings::viewDistance,
    &GameSettings::postProcessing,  &GameSettings::animatedWater, &GameSettings::treeWind,
    &GameSettings::modernPortals,   &GameSettings::fog,           &GameSettings::hoverOutline,
    &GameSettings::advancedEffects, &GameSettings::colorGrading,
};
constexpr int kPresetFieldCount = sizeof(kPresetFields) / sizeof(kPresetFields[0]);
constexpr int32_t kPresetValues[3][kPresetFieldCount] = {
    {0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1}, // Low
    {3, 1, 2, 1, 1, 0, 1, 1, 1, 0, 1}, // Medium
    {5, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1}, // High
};

bool Matches(const GameSettings& settings, int preset) {
    for (int f = 0; f < kPresetFieldCount; ++f)
        if (settings.*kPresetFields[f] != kPresetValues[preset][f]) return false;
    return true;
}

} // namespace

void ApplyQualityPreset(QualityPreset preset, GameSettings* settings) {
    const int p = static_cast<int>(preset);
    if (p < 0 || p > 2) return;
    for (int f = 0; f < kPresetFieldCount; ++f)
        settings->*kPresetFields[f] = kPresetValues[p][f];
}

QualityPreset DetectQualityPreset(const GameSettings& settings) {
    QualityPreset candidate;
    switch (settings.shadowLevel) {
    case 5:
        candidate = QualityPreset::High;
        break;
    case 3:
        candidate = QualityPreset::Medium;
        break;
    case 0:
        candidate = QualityPreset::Low;
        break;
    default:
        return QualityPreset::Custom;
    }
    return Matches(settings, static_cast<int>(candidate)) ? candidate : QualityPreset::Custom;
}
