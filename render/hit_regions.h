// Clickability as data: the painter records the rectangle of every control
// it draws, indexed by ControlId, and the hit test turns a mouse position
// into the ControlId under it. Every frame starts from no regions at all
// (ResetHitRegions) and records those of what it draws.
#pragma once

#include "core/localization.h"
#include "settings/settings_panel.h"

#include <vector>

enum class ControlId : int {
    None = -1,
    Play = 0,
    Website = 1,
    Community = 2,
    Gear = 3,
    Minimise = 4,
    Close = 5,
    Retry = 6,
    NotesLink = 7,
    NotesClose = 8,
    WindowCount = 9,
    LanguageToggle = 10,
    LanguageList = 11,
    LanguageRow0 = 12,   // 12 to 24, in language-table order
    PauseDownloads = 25, // the status card's Pause / Resume while downloading
    SettingsPanel = 500,
    SettingsRow0 = 600, // 600 + the row's position
};

// One region for each control of the main screen, language rows included.
constexpr int kHitRegionCount = static_cast<int>(ControlId::PauseDownloads) + 1;
static_assert(static_cast<int>(ControlId::LanguageRow0) + kLanguageCount ==
                  static_cast<int>(ControlId::PauseDownloads),
              "the language rows end where the later controls begin");

// The control of language row i and of settings row i, and back: the index,
// or -1 when `id` is not one.
ControlId LanguageRowControl(int language);
ControlId SettingsRowControl(int row);
int LanguageOfControl(ControlId id);
int SettingsRowOfControl(ControlId id);

struct HitRegion {
    float x = 0, y = 0, width = 0, height = 0; // logical pixels; all zero: absent
};

// A clickable part of the open settings panel as a frame drew it: where it
// is, and what a click on it does.
struct SettingsRow : SettingsAction {
    float left = 0, top = 0, width = 0, height = 0; // logical pixels
};

extern HitRegion g_hitRegions[kHitRegionCount]; // UI thread
// The rows of the open settings panel as the last frame drew them; hit
// testing turns row i into SettingsRowControl(i).
extern std::vector<SettingsRow> g_settingsRows; // UI thread

// Forgets every region and settings row; the first thing of every frame.
void ResetHitRegions();
void SetHitRegion(ControlId id, HitRegion region);
const HitRegion& HitRegionOf(ControlId id);

// Lower edges inside, upper edges outside; a zero-size region holds nothing.
bool RegionContains(const HitRegion& region, float x, float y);

// The ControlId under a client point in device pixels, at the current UI
// scale: the settings panel is modal; an open language list comes first;
// then 0 to 10 in order, then the Pause button; else None.
ControlId HitTest(int mouseX, int mouseY);
