// Where the game client's settings file, karnis.cfg, lives and how it is
// read: the player's copy in the user data folder, else (no such folder, or
// a missing or empty copy) the game folder's own copy, which seeds it.
#pragma once

#include <string>

// The player's karnis.cfg: the user data folder + "\karnis.cfg" when there is
// a user data folder, else the game folder's.
std::wstring GameConfigPath();
// The game folder's own karnis.cfg, shipped with the game.
std::wstring ShippedGameConfigPath();
// The bytes of GameConfigPath(); when they are empty (missing, unreadable or
// empty file), those of the game folder's copy. Single-byte text, no
// conversion.
std::string ReadGameConfig();
