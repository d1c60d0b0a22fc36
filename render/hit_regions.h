// Clickability as data: the painter records the rectangle of every control
// it draws, indexed by ControlId, and the hit test turns a mouse position
// into the ControlId under it.
#pragma once

enum ControlId : int {
    kNoControl = -1,
    kPlay = 0,
    kWebsite = 1,
    kCommunity = 2,
    kGear = 3,
    kMinimise = 4,
    kClose = 5,
    kRetry = 6,
    kNotesLink = 7,
    kNotesClose = 8,
    kWindowCount = 9,
    kLanguageToggle = 10,
    kLanguageList = 11,
    kLanguageRow0 = 12,              // 12 to 24, in language-table order
    kSettingsPanel = 500,
    kSettingsRow0 = 600,             // 600 + the row's position
};

constexpr int kHitRegionCount = 25;

struct HitRegion {
    float x = 0, y = 0, width = 0, height = 0;  // logical pixels; all zero: absent
};

extern HitRegion g_hitRegions[kHitRegionCount];

// Lower edges inside, upper edges outside; a zero-size region holds nothing.
bool RegionContains(const HitRegion& region, float x, float y);

// The ControlId under a client point in device pixels, at the current UI
// scale: the settings panel is modal; an open language list comes first;
// then 0 to 10 in order; else -1.
int HitTest(int mouseX, int mouseY);
