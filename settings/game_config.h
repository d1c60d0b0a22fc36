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
// The largest karnis.cfg (or voice.cfg) the launcher reads; a larger one is
// never rewritten.
constexpr size_t kSettingsFileLimit = 16 * 1048576;

// Why a settings file cannot be taken as text the launcher may rewrite.
enum class ConfigProblem {
    None,
    Unreadable, // it is there, but reading it failed
    TooLarge,   // over kSettingsFileLimit
    NotText,    // it holds a zero byte: UTF-16, or not text at all
};

// karnis.cfg as the launcher works on it: single-byte text in lines ended
// by LF, read from the file as it is, whatever its line ends and with or
// without a UTF-8 byte-order mark.
struct GameConfigText {
    std::string text; // lines end at LF; a file of CR-only line ends is split at its CRs
    bool bom = false; // the file began with the UTF-8 byte-order mark (not in `text`)
    ConfigProblem problem = ConfigProblem::None; // then `text` is empty
};
// Pure: the text of a file's bytes.
GameConfigText GameConfigTextFrom(std::string bytes);
// The player's karnis.cfg (GameConfigPath()); when it is missing or empty,
// the game folder's copy. A file that is there but cannot be taken whole
// as text is not replaced by the other: its problem is reported, so that
// Apply writes nothing over it.
GameConfigText ReadGameConfigText();
// Its text alone (empty when there is a problem): for reading a setting.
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
// The bytes Apply writes: FormatGameConfig of the previous text, after the
// byte-order mark when the file had one.
std::string GameConfigBytes(const GameConfigText& previous, const GameSettings& settings,
                            const DisplayModeList& modes);
