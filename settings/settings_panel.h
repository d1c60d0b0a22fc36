// The game settings panel as the window sees it: whether it is open, what a
// clickable row of it is, and the operations the window procedure calls. The
// panel itself arrives with the game settings; until then it never opens.
#pragma once

enum class SettingsRowKind : int {
    SelectTab = 1,
    Close = 2,
    ResetDefaults = 3,
    Cancel = 4,
    Apply = 5,
    SetValue = 6,
    Step = 7,
    ApplyPreset = 8,
};

// A clickable rectangle of the open panel, recorded by the frame that drew it.
struct SettingsRow {
    float left = 0, top = 0, width = 0, height = 0; // logical pixels
    SettingsRowKind kind = SettingsRowKind::Close;
    int value = 0; // option value, tab number or step
};

extern bool g_settingsPanelOpen; // UI thread

void OpenGameSettings();
void RevertGameSettings(); // Escape: drop the edits and close
void ClickSettingsRow(const SettingsRow& row);
