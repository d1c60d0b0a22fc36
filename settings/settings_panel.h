// The game settings panel's state and what its rows do: opening reads the
// settings files into both copies of the model, clicks change the edited
// copy, Apply writes the files, Cancel, the close button and Escape drop the
// edits. The panel's drawing records its rows (render/settings_panel_view.h);
// a click acts on the row as the last frame recorded it.
#pragma once

#include "settings/game_config.h"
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
// karnis.cfg could not be taken whole as text when the panel opened (or at
// the last Apply): the footer says that Apply leaves it as it is.
extern bool g_settingsFileNotRewritten; // UI thread

// Rebuilds the display mode list, reads karnis.cfg (the player's copy, else
// the game folder's), discord.cfg, voice.cfg and downloads.cfg into
// g_savedSettings and g_editedSettings, and opens the panel on the Display
// tab.
void OpenGameSettings();
// Writes karnis.cfg from g_editedSettings through a ".tmp" file (after the
// byte-order mark when the file had one), then downloads.cfg, discord.cfg and
// voice.cfg (their failures are silent; voice.cfg is left alone when its
// content could not be read), and logs "paramètres du jeu enregistrés". When
// karnis.cfg cannot be taken whole as text, is read-only, or cannot be
// written, writes downloads.cfg alone (the launcher's own setting), shows the
// "cannot write" warning and returns false. True on success.
bool ApplyGameSettings();
// Why Apply must not write the karnis.cfg at `path` whose content is
// `previous` (the log line); empty when it may. Windows replaces a read-only
// file when asked to, so the launcher looks first.
const wchar_t* GameConfigRefusal(const GameConfigText& previous, const std::wstring& path);
// Cancel, the close button and Escape: the edits are dropped and the panel
// closes.
void RevertGameSettings();

enum class SettingsClick {
    Handled, // the panel's state or the edited copy changed, or nothing happened
    Applied, // the files were written and the panel closed: prepared games must go
};
// Does what a row of the panel does when clicked. Taken by value: Apply may
// show a message box, whose paints rebuild the row list. A step moves the
// field within its descriptor's bounds. Apply makes the edited download
// limit the saved one even when karnis.cfg refused the rest: downloads.cfg
// was written all the same, g_savedSettings.downloadSpeedLimit is the limit
// app/ puts in force, and Cancel keeps it.
SettingsClick ClickSettingsRow(SettingsAction row);
