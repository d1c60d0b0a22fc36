// The portable part of the test stand-ins (Arvenhal.exe,
// start_protected_game.exe, EasyAntiCheat_EOS_Setup.exe): their key=value
// options, the test game's loading timeline, and the argument tail that the
// bootstrapper passes on. Pure functions, so standin_logic_test.cpp checks
// them from tables; the programs themselves are the *_win32.cpp files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Options of a stand-in: key to value, both ASCII as written.
using StandinOptions = std::map<std::string, std::string>;

// Limits that keep a hostile or broken option file harmless.
constexpr size_t kOptionsMaxBytes = 65536; // the rest of a longer text is ignored
constexpr size_t kOptionsMaxEntries = 64;
constexpr size_t kOptionKeyMax = 32;
constexpr size_t kOptionValueMax = 256;

// Adds the entries of `text` to `options`, a later entry replacing an earlier
// one, so the environment read after the file overrides it. Entries are
// separated by line ends or ';', written key=value with blanks around either
// part ignored; keys are [a-z0-9_]; a '#' starts a comment line. Anything
// else, and anything past the limits above, is skipped.
void ParseStandinOptions(std::string_view text, StandinOptions* options);

// The option as a decimal integer within [min, max] (an optional '-', then
// digits), else `fallback`: a value that is missing, malformed or out of
// range changes nothing.
int64_t OptionInt(const StandinOptions& options, const char* key, int64_t fallback, int64_t min, int64_t max);

// What the test game does, from its options (see game_win32.cpp).
struct GameOptions {
    uint32_t loadMs = 3000;       // loading time: progress 0 to 1, stages 0 to 3
    uint32_t windowAtMs = 3000;   // loading time at which the window shows (default: the end of loading)
    int64_t stallAfterMs = -1;    // loading freezes at this loading time for good; -1 never
    int64_t exitAfterMs = -1;     // time since the process start when it exits, window or not; -1 never
    bool noWindow = false;        // never shows a window
    uint32_t exitCode = 0;        // the code of every exit
    uint32_t lifetimeMs = 600000; // exits after this long whatever happens
};
GameOptions GameOptionsFrom(const StandinOptions& options);

// The state of the loading after `loadingMs` of it (loading starts with the
// process, also for a prepared game, which only waits to show its window).
struct GameFrame {
    float progress; // 0 to 1
    int32_t stage;  // 0 to 3: a quarter of the progress each
    bool window;    // the window is due to be visible
};
GameFrame GameFrameAt(const GameOptions& options, uint32_t loadingMs);

// The arguments after the program path of a command line, exactly as written
// (leading blanks included), with the program path delimited as the launch
// SDK does: quotes toggle, the first blank outside quotes ends it.
std::wstring_view ArgumentTail(std::wstring_view commandLine);
