// The game client's settings file, karnis.cfg: where it lives, how it is
// read (the player's copy in the user data folder, else the game folder's
// own copy, which seeds it), how its lines become the settings model, and
// how Apply writes it back without disturbing the lines the launcher does
// not own.
//
// The file is single-byte text made of lines "KEY value" (blanks between);
// keys match in any case. The launcher owns 24 keys (kManagedKeys) and
// writes them last, in that order, after every other line as it was.
#pragma once

#include "settings/display_modes.h"
#include "settings/game_settings.h"

#include <map>
#include <string>
#include <string_view>

// The player's karnis.cfg: the user data folder + "\karnis.cfg" when there is
// a user data folder, else the game folder's.
std::wstring GameConfigPath();
// The game folder's own karnis.cfg, shipped with the game.
std::wstring ShippedGameConfigPath();
// The bytes of GameConfigPath(); when they are empty (missing, unreadable or
// empty file), those of the game folder's copy. Single-byte text, no
// conversion.
std::string ReadGameConfig();

// The keys the launcher writes, in the order it writes them.
constexpr int kManagedKeyCount = 24;
extern const char* const kManagedKeys[kManagedKeyCount];
bool IsManagedKey(std::string_view upperCaseKey);

// Upper-cased key -> value text; a later line with the same key wins.
using GameConfigValues = std::map<std::string, std::string>;

// Splits at LF; leading spaces, tabs and CRs skipped; the key runs to the
// first space or tab and needs a value after the blanks; trailing spaces,
// tabs and CRs leave the value. "WIDTH=800" is a key without a value.
GameConfigValues ParseGameConfig(std::string_view bytes);
// The karnis.cfg fields of the model (the Discord and voice fields keep
// their defaults). A chosen size that `modes` lacks is inserted into it.
GameSettings GameSettingsFromConfig(const GameConfigValues& values, DisplayModeList* modes);

// The new content of karnis.cfg: every line of `previous` that is not blank
// and whose key is not managed, as it was without its trailing CRs, each
// ended with CR LF; then the managed lines from `settings`, formatted with
// "%-24s%d\r\n" ("%.3f" for MUSIC_VOLUME), with no SIZE_CHOSEN line when the
// size is automatic.
std::string FormatGameConfig(std::string_view previous, const GameSettings& settings,
                             const DisplayModeList& modes);
