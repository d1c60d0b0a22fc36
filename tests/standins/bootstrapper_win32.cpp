// start_protected_game.exe, a stand-in for the anti-cheat bootstrapper in the
// end-to-end tests and the demo, never shipped. Like the real one it starts
// the Arvenhal.exe of its own folder with the arguments it was given (its
// command line after its own program path, passed on verbatim), working
// folder = its own folder, creation flags 0; then it exits. Which program it
// starts never depends on its arguments.
//
// Options, key=value: start_protected_game.test.cfg beside the exe (one per
// line, or separated by ';'), then the environment variable
// ARVENHAL_TEST_BOOTSTRAPPER (separated by ';'), whose entries win.
//   start_game=1   0: starts nothing
//   delay_ms=0     waits this long before starting the game
//   stay_ms=0      stays this long after starting it (or not)
//   stay_while=F   then stays while the file F of its folder exists (at
//                  most ten minutes): a test ends the stay when it chooses
//   exit_code=0    its exit code
//
// Records beside the exe (format in standin_win32.h):
//   start_protected_game.runs.log    a start line per start
//   start_protected_game.events.log  event=game_started game_pid=N
//                                    event=game_start_failed error=N
//                                    event=exit code=N
#include "tests/standins/standin_logic.h"
#include "tests/standins/standin_win32.h"

#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    constexpr int64_t kTenMinutes = 600000;
    const std::wstring folder = OwnFolder();
    const std::wstring events = folder + L"start_protected_game.events.log";
    StandinOptions options =
        LoadStandinOptions(folder + L"start_protected_game.test.cfg", L"ARVENHAL_TEST_BOOTSTRAPPER");
    const uint32_t exitCode = static_cast<uint32_t>(OptionInt(options, "exit_code", 0, 0, 0xFFFFFFFF));
    AppendRecord(folder + L"start_protected_game.runs.log", StartRecord(""));

    ::Sleep(static_cast<DWORD>(OptionInt(options, "delay_ms", 0, 0, kTenMinutes)));
    if (OptionInt(options, "start_game", 1, 0, 1) == 1) {
        const std::wstring game = folder + L"Arvenhal.exe";
        // The tail is empty or starts with the blank that ended the path.
        std::wstring commandLine = L"\"" + game + L"\"" + std::wstring(ArgumentTail(::GetCommandLineW()));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (::CreateProcessW(game.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder.c_str(), &startup, &process)) {
            AppendRecord(events,
                         EventRecord("game_started", "\tgame_pid=" + std::to_string(process.dwProcessId)));
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        } else {
            AppendRecord(events,
                         EventRecord("game_start_failed", "\terror=" + std::to_string(::GetLastError())));
        }
    }
    ::Sleep(static_cast<DWORD>(OptionInt(options, "stay_ms", 0, 0, kTenMinutes)));
    if (auto stay = options.find("stay_while"); stay != options.end()) {
        const std::wstring flag = folder + std::wstring(stay->second.begin(), stay->second.end());
        const DWORD start = ::GetTickCount();
        while (::GetFileAttributesW(flag.c_str()) != INVALID_FILE_ATTRIBUTES &&
               ::GetTickCount() - start < kTenMinutes)
            ::Sleep(50);
    }
    AppendRecord(events, EventRecord("exit", "\tcode=" + std::to_string(exitCode)));
    return static_cast<int>(exitCode);
}
