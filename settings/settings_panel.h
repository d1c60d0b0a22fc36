// The game settings panel as the window sees it: whether it is open, the
// clickable rows the last frame recorded, and the operations the window
// procedure calls. The panel itself arrives with the game settings; until
// then it never opens.
#pragma once

#include <vector>

enum SettingsRowKind : int {
    SelectTab = 1, Close = 2, ResetDefaults = 3, Cancel = 4, Apply = 5, SetValue = 6, Step = 7, ApplyPreset = 8,
};

struct SettingsRow {
    float left = 0, top = 0, width = 0, height = 0;  // logical pixels
    int kind = 0;                    // SettingsRowKind
    int value = 0;                   // option value, tab number or step
};

extern bool g_settingsPanelOpen;
extern std::vector<SettingsRow> g_settingsRows;  // refilled by every frame

void OpenGameSettings();
void RevertGameSettings();           // Escape: drop the edits and close
void ClickSettingsRow(int index);
void DrawSettingsPanel();            // last layer of every frame; refills the rows
