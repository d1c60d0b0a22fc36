// Hit testing; see hit_regions.h.
#include "render/hit_regions.h"

#include "app/launcher_state.h"
#include "app/window_input.h"
#include "settings/settings_panel.h"

HitRegion g_hitRegions[kHitRegionCount];

bool RegionContains(const HitRegion& r, float x, float y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

int HitTest(int mouseX, int mouseY) {
    float scale = g_launcher.uiScale > 0 ? g_launcher.uiScale : 1.0f;
    float x = static_cast<float>(mouseX) / scale;
    float y = static_cast<float>(mouseY) / scale;
    if (g_settingsPanelOpen) {
        for (size_t i = 0; i < g_settingsRows.size(); ++i) {
            const SettingsRow& row = g_settingsRows[i];
            if (RegionContains({row.left, row.top, row.width, row.height}, x, y))
                return kSettingsRow0 + static_cast<int>(i);
        }
        return kSettingsPanel;
    }
    if (g_ui.languageListOpen) {
        for (int id = kLanguageRow0; id < kHitRegionCount; ++id)
            if (RegionContains(g_hitRegions[id], x, y)) return id;
        if (RegionContains(g_hitRegions[kLanguageList], x, y)) return kLanguageList;
    }
    for (int id = kPlay; id <= kLanguageToggle; ++id)
        if (RegionContains(g_hitRegions[id], x, y)) return id;
    return kNoControl;
}
