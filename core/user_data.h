// The per-user folder of lang.cfg, windows.cfg, notes.cfg, discord.cfg,
// voice.cfg, downloads.cfg, the player's karnis.cfg, and the launcher's
// records that what can write the game folder must not lower (lists.cfg,
// keys.cfg).
//
// Normally %LOCALAPPDATA%\Arvenhal. When that path cannot be written in the
// system's ANSI code page, even in its 8.3 short form, the game client could
// not open it, so the folder moves to "userdata" in the game folder, but only
// when that is a real directory of the current user (created owner-only when
// missing). Resolved anew at every use; empty when LOCALAPPDATA is not set.
#pragma once

#include <string>

std::wstring ResolveUserDataFolder(const std::wstring& gameFolder);
