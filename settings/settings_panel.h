// The game settings panel's state and what its rows do: opening reads the
// settings files into both copies of the model, clicks change the edited
// copy, Apply writes the files, Cancel, the close button and Escape drop the
// edits. The panel's drawing records its rows (render/settings_panel_view.h);
// a click acts on the row as the last frame recorded it.
#pragma once

#include "settings/game_settings.h"

#include <cstdint>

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

// What a click on a part of the open panel does. Where each part is, the
// frame that drew it recorded (render/hit_regions.h).
struct SettingsAction {
    SettingsRowKind kind = SettingsRowKind::Close;
    int32_t GameSettings::*target = nullptr; // the field of g_editedSettings it changes; none: null
    int32_t value = 0;                       // option value, tab number, step -1 or +1, or preset
};

extern bool g_settingsPanelOpen;  // UI thread
extern SettingsTab g_settingsTab; // UI thread

// Rebuilds the display mode list, reads karnis.cfg (the player's copy, else
// the game folder's), discord.cfg and voice.cfg into g_savedSettings and
// g_editedSettings, and opens the panel on the Display tab.
void OpenGameSettings();
// Writes karnis.cfg from g_editedSettings through a ".tmp" file, then
// discord.cfg and voice.cfg (their failures are silent), and logs "paramètres
// du jeu enregistrés". When karnis.cfg cannot be written, shows the "cannot
// write" warning, logs nothing and writes nothing else. True on success.
bool ApplyGameSettings();
// Cancel, the close button and Escape: the edits are dropped and the panel
// closes.
void RevertGameSettings();

enum class SettingsClick {
    Handled, // the panel's state or the edited copy changed, or nothing happened
    Applied, // the files were written and the panel closed: prepared games must go
};
// Does what a row of the panel does when clicked. Taken by value: Apply may
// show a message box, whose paints rebuild the row list. A step moves the
// field within its descriptor's bounds.
SettingsClick ClickSettingsRow(SettingsAction row);
