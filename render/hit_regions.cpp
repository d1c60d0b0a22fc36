// Hit testing; see hit_regions.h.
#include "render/hit_regions.h"

#include "core/launcher_state.h"
#include "render/ui_state.h"

// The index is the ControlId's number, 0 to 25. SettingsPanel and the settings rows have no slot
// here.
HitRegion g_hitRegions[kHitRegionCount];
std::vector<SettingsRow> g_settingsRows;

namespace {
constexpr int kLanguageRow0 = static_cast<int>(ControlId::LanguageRow0);
constexpr int kSettingsRow0 = static_cast<int>(ControlId::SettingsRow0);
} // namespace

// Does not check its argument: rows 0 to 12 give ids 12 to 24, and 13 would already be
// PauseDownloads.
ControlId LanguageRowControl(int language) {
    return static_cast<ControlId>(kLanguageRow0 + language);
}
ControlId SettingsRowControl(int row) {
    return static_cast<ControlId>(kSettingsRow0 + row);
}

int LanguageOfControl(ControlId id) {
    const int i = static_cast<int>(id) - kLanguageRow0;
    return i >= 0 && i < kLanguageCount ? i : -1;
}

// Has no upper limit: 604 gives 4 however many rows g_settingsRows holds.
int SettingsRowOfControl(ControlId id) {
    const int i = static_cast<int>(id) - kSettingsRow0;
    return i >= 0 ? i : -1;
}

void ResetHitRegions() {
    for (HitRegion& r : g_hitRegions)
        r = {};
    g_settingsRows.clear();
}

void SetHitRegion(ControlId id, HitRegion region) {
    const int i = static_cast<int>(id);
    if (i >= 0 && i < kHitRegionCount) g_hitRegions[i] = region;
}

// The reference points into the live array, so the next ResetHitRegions changes what it shows;
// copy the region to keep it.
const HitRegion& HitRegionOf(ControlId id) {
    static const HitRegion kNone;
    const int i = static_cast<int>(id);
    return i >= 0 && i < kHitRegionCount ? g_hitRegions[i] : kNone;
}

bool RegionContains(const HitRegion& r, float x, float y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

ControlId HitTest(int mouseX, int mouseY) {
    // A scale of zero or less counts as 1, which keeps the divisions below defined.
    float scale = g_launcher.uiScale > 0 ? g_launcher.uiScale : 1.0f;
    float x = static_cast<float>(mouseX) / scale;
    float y = static_cast<float>(mouseY) / scale;
    if (g_settingsPanelOpen) {
        for (size_t i = 0; i < g_settingsRows.size(); ++i) {
            const SettingsRow& row = g_settingsRows[i];
            if (RegionContains({row.left, row.top, row.width, row.height}, x, y))
                return SettingsRowControl(static_cast<int>(i));
        }
        // Modal: a point outside every row, even outside the panel, still answers SettingsPanel
        // and never reaches the controls beneath.
        return ControlId::SettingsPanel;
    }
    if (g_ui.languageListOpen) {
        // Rows are asked before the list's body, which surrounds them and would otherwise take
        // their clicks.
        for (int language = 0; language < kLanguageCount; ++language)
            if (RegionContains(HitRegionOf(LanguageRowControl(language)), x, y))
                return LanguageRowControl(language);
        if (RegionContains(HitRegionOf(ControlId::LanguageList), x, y)) return ControlId::LanguageList;
    }
    // Where regions overlap, the lower id wins. The language rows, 12 to 24, are left out because
    // only an open list may answer with them.
    for (int id = static_cast<int>(ControlId::Play); id <= static_cast<int>(ControlId::LanguageToggle); ++id)
        if (RegionContains(g_hitRegions[id], x, y)) return static_cast<ControlId>(id);
    if (RegionContains(HitRegionOf(ControlId::PauseDownloads), x, y)) return ControlId::PauseDownloads;
    return ControlId::None;
}
