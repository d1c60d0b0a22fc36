// Settings panel entry points; see settings_panel.h.
#include "settings/settings_panel.h"

bool g_settingsPanelOpen = false;

void OpenGameSettings() {}
void RevertGameSettings() {
    g_settingsPanelOpen = false;
}
void ClickSettingsRow(const SettingsRow&) {}
