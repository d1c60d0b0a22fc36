// The two small files of the game's Discord and voice chat options, in the
// user data folder only: discord.cfg (one byte, "1" or "0": show the
// player's activity) and voice.cfg ("mode open" or "mode ptt", "volume N"
// with N 0 to 100, then the "player " lines the launcher keeps without
// reading them). Missing or malformed files give the defaults: activity
// shown, continuous voice, volume 5 tenths.
#pragma once

#include "settings/game_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

// 0 when the first byte that is not a space, tab, CR or LF is the digit 0 and
// the file ends there or white space follows; 1 otherwise.
int32_t DiscordActivityFromBytes(std::string_view bytes);

struct VoiceOptions {
    int32_t mode = 1;   // 0 push-to-talk, 1 continuous
    int32_t volume = 5; // tenths, 0 to 10
};
// Each line's first two words (at most 15 characters each): "mode" sets the
// mode (continuous only for exactly "open"), "volume" the volume
// ((N + 5) / 10, clamped); later lines win; anything else is ignored.
VoiceOptions VoiceOptionsFromBytes(std::string_view bytes);
// "mode open|ptt\nvolume N\n", then every line of `previous` (without its
// trailing CRs) that starts with "player ", each ended with LF.
std::string FormatVoiceConfig(const VoiceOptions& options, std::string_view previous);

// Reads discord.cfg and voice.cfg of the user data folder into the three
// fields; with no user data folder (empty path) they take 1, 1 and 5.
void LoadDiscordAndVoice(const std::wstring& userDataFolder, GameSettings* settings);
// Writes both files from the settings when there is a user data folder.
// discord.cfg is written in one call; voice.cfg, which holds lines the
// launcher does not own, through a ".tmp" file that is flushed and moved
// over, and never when it is there but cannot be read whole as text. Failures
// are silent.
void SaveDiscordAndVoice(const std::wstring& userDataFolder, const GameSettings& settings);
