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
constexpr uint32_t kFoundGameAgeSlackMs = 2000;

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

enum class ServiceSetup {
    Ready,    // the service exists, or cannot be asked about: the start goes on
    Running,  // the setup program runs: ask again on a later tick
    Declined, // the player declined the elevation: nothing starts, nothing is shown
    Failed,   // refused or failed, logged and the start-failure box shown: nothing starts
};
// Makes sure the service exists before a start through the bootstrapper.
// When it is missing, the setup program runs elevated with "install " and
// the product id, but only when it is the studio's: its size and SHA-256
// equal its line in the file list the launcher last accepted (kept in
// "launcher.list", whose signature is checked again), and its Authenticode
// signature, where the system can tell, is not broken. The file stays open
// with writing and deleting denied from that check until the elevated
// process has started. The setup is never waited for here: while it runs
// the answer is Running, and the caller asks again on a later tick; after
// it ends the service must exist, and after 120 s it is given up (left
// running). A settings file without a product id lets the start go on, as
// the bootstrapper reports a missing service itself.
ServiceSetup EnsureAntiCheatService(const std::wstring& gameFolder, plat::WindowHandle owner);

// A process named "start_protected_game.exe" (any letter case) runs.
bool BootstrapperRunning();

struct FoundGame {
    plat::ProcessHandle process; // wait and limited-query rights only
    uint32_t pid = 0;
};
// What the launcher holds already: game processes that some slot, launch
// or stop belongs to, and the bootstrappers whose handles it keeps (while
// a handle is open its process id cannot be reused).
struct HeldProcesses {
    std::vector<uint32_t> games, bootstrappers;
};
// The game that bootstrapper `ownBootstrapperPid`, started at tick
// `startTick`, started: the first "Arvenhal.exe" in the process list whose
// image is the game folder's Arvenhal.exe in any letter case, created no
// earlier than 2 s before startTick, not held already, and not started by
// another held bootstrapper (when the process list names its parent).
std::optional<FoundGame> FindGameStartedByBootstrapper(const std::wstring& gameFolder, uint32_t startTick,
                                                       const HeldProcesses& held,
                                                       uint32_t ownBootstrapperPid);
