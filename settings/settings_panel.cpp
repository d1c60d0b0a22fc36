// Settings panel entry points; see settings_panel.h.
#include "settings/settings_panel.h"

bool g_settingsPanelOpen = false;
std::vector<SettingsRow> g_settingsRows;

void OpenGameSettings() {}
void RevertGameSettings() { g_settingsPanelOpen = false; }
void ClickSettingsRow(int) {}
void DrawSettingsPanel() { g_settingsRows.clear(); }
