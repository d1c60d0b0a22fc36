// The launcher's side of the protocol with the game client: the command
// line it starts a game with, the names of the two objects the two sides
// share, the 16-byte launch mapping the game fills, and the close request.
//
// Both objects carry the game's process id in decimal in the per-session
// namespace: the show event "Local\ArvenhalPlay_<pid>" (manual reset,
// created by whichever side comes first; signalled: show the window) and the
// launch mapping "Local\ArvenhalLaunch_<pid>", which only the game creates:
//   offset 0  magic    "ARVL"                       written by the game
//   offset 4  progress float, clamped to 0..1 here  written by the game
//   offset 8  stage    int32, clamped to 0..3 here  written by the game
//   offset 12 command  "CNAC" asks the game to close, written by the launcher
// Little-endian; each field is one aligned 32-bit value written whole.
#pragma once

#include "platform/processes.h"

#include <cstdint>
#include <string>

constexpr uint32_t kLaunchMagic = 0x4C565241;  // the bytes "ARVL" in memory order
constexpr uint32_t kCloseCommand = 0x43414E43; // the bytes "CNAC" in memory order
constexpr uint32_t kLaunchMappingSize = 16;
constexpr uint32_t kMagicOffset = 0, kProgressOffset = 4, kStageOffset = 8, kCommandOffset = 12;

std::wstring ShowEventName(uint32_t pid);     // "Local\ArvenhalPlay_1234"
std::wstring LaunchMappingName(uint32_t pid); // "Local\ArvenhalLaunch_1234"

// The quoted application path, " --lang=" and the language code; then, for
// window k + 1 of several (cascade k >= 1), " --cascade=k"; then, for a
// prepared instance, " --prelaunch=" and the launcher's process id.
std::wstring GameCommandLine(const std::wstring& application, const char* languageCode, int cascade = 0,
                             uint32_t prelaunchPid = 0);

// What the game reports in its mapping.
struct LaunchReport {
    bool valid = false;    // the magic is there; nothing else counts without it
    float progress = 0;    // clamped to 0..1; a value that is not a number reads 0
    int stage = 0;         // clamped to 0..3
    float rawProgress = 0; // as written (not a number reads 0), for the stall rule
};
// Pure: the report of the four fields as read.
LaunchReport ReportFromFields(uint32_t magic, uint32_t progressBits, uint32_t stageBits);
LaunchReport ReadLaunchReport(plat::MappingView view);

// The launch mapping of game `pid`, opened for reading and writing; null
// while there is none, and when the object under that name is not one the
// game made (another owner, an access list open to others, too small): the
// log says so once per game, "mapping de lancement refusé : ..." with the
// name.
plat::MappingView OpenLaunchView(uint32_t pid);
// The show event of game `pid`, made owner-only, or the game's own when it
// made it first; null, logged as "événement d'affichage refusé : ..." with
// the name, when another program made it.
plat::EventHandle CreateShowEvent(uint32_t pid);

// Asks a game to close through its launch mapping, for a game the launcher
// may not terminate (behind the anti-cheat): nothing when the id is 0 or the
// game has no mapping (false); else the close command is written and the log
// gets `logLine` (true).
bool SendCloseRequest(uint32_t pid,
                      const wchar_t* logLine = L"jeu pr\u00E9par\u00E9 pr\u00E9venu : fermeture");
