// The launcher's side of the anti-cheat (Easy Anti-Cheat, which it only
// calls): whether the game folder holds its bootstrapper, its system
// service and the elevated setup that installs it, whether a bootstrapper
// runs, and how the game that a bootstrapper started is recognised.
//
// With the anti-cheat, every start goes through "start_protected_game.exe",
// which starts the game client itself and may then exit; the launcher finds
// that game on its own, with a handle that cannot terminate it.
#pragma once

#include "platform/processes.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr const wchar_t* kBootstrapperName = L"start_protected_game.exe";
constexpr const wchar_t* kAntiCheatSettings = L"EasyAntiCheat\\Settings.json";
constexpr const wchar_t* kServiceSetup = L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe";
constexpr const wchar_t* kAntiCheatService = L"EasyAntiCheat_EOS";
constexpr uint32_t kServiceSetupWaitMs = 120000;

// Both the bootstrapper and the anti-cheat's settings file are in the game
// folder. Looked at afresh at every use.
bool AntiCheatPresent(const std::wstring& gameFolder);

// The service exists, or the service manager cannot be asked (then the
// bootstrapper is left to report a missing service).
bool AntiCheatServiceExists();

// Pure: the product id of the anti-cheat's settings file, found by plain
// text search: the first "productid" key in double quotes, the first colon
// after it, the first double quote after that, up to the next double quote.
// Nothing when the content is 10 bytes or shorter, a piece is missing, or
// the value holds anything but letters, digits, '-', '_' and '.' (it goes
// onto an elevated command line, where a quote or a space would add
// arguments), or is longer than 64 characters.
std::optional<std::string> ProductIdFromSettings(std::string_view content);

// Makes sure the service exists before a start through the bootstrapper:
// when it is missing, runs the setup program elevated with "install " and
// the product id, waits up to 120 s for it, and logs how it went. False
// only when the elevation was declined or the setup could not start: the
// caller then starts nothing.
bool EnsureAntiCheatService(const std::wstring& gameFolder, plat::WindowHandle owner);

// A process named "start_protected_game.exe" (any letter case) runs.
bool BootstrapperRunning();

struct FoundGame {
    plat::ProcessHandle process; // wait and limited-query rights only
    uint32_t pid = 0;
};
// The game that a bootstrapper started at tick `startTick`: the first
// "Arvenhal.exe" in the process list, not among `skip` (games the launcher
// already holds), whose image is the game folder's Arvenhal.exe in any
// letter case and which was created no earlier than 2 s before startTick.
std::optional<FoundGame> FindGameStartedByBootstrapper(const std::wstring& gameFolder, uint32_t startTick,
                                                       const std::vector<uint32_t>& skip);
