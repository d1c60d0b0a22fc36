// Process start and orderly end: first log line, single instance, leftovers
// of a self-replacement and of earlier launchers, configuration, language,
// the window, the two worker threads, the message loop and the shutdown wait.
#pragma once

#include <string>

constexpr const wchar_t* kSingleInstanceMutex = L"Arvenhal.Launcher";
constexpr uint32_t kRestartWaitMs = 15000;
constexpr uint64_t kHiddenCopyMinAge = 200'000'000; // 20 s in 100-ns units
constexpr uint32_t kCopyEndWaitMs = 3000;
// Pauses before each attempt at creating the window. Under Wine the desktop
// of a session that is just starting can still be forming when the first
// program asks for its first window: creation then fails with
// ERROR_INVALID_WINDOW_HANDLE (1400), about once in 600 starts of the
// end-to-end tests, where every test starts a new session. Asking again a
// little later finds the desktop.
constexpr uint32_t kWindowAttemptDelaysMs[] = {0, 250, 500, 1000, 2000};
// When every attempt failed, the launcher starts a fresh copy of itself with
// this on its command line and ends: under Wine a process whose display
// driver did not load (the session's desktop program failed to start, "no
// driver could be loaded") keeps the null driver for its whole life, while a
// new process loads the driver again. A copy started this way that cannot
// create its window either gives up.
constexpr wchar_t kFreshWindowArgument[] = L"--fresh-window";

// Runs the launcher from its first log line to its return value: 0, or 1
// when the window cannot be created.
int RunLauncher();

// "--restarted" or "--fresh-window" anywhere in the command line
// (case-sensitive): the launcher that started this one is ending, so this
// one waits for its lock instead of giving way.
bool IsRestartCommandLine(const std::wstring& commandLine);

// Takes the single-instance mutex. False when this process must give way:
// another launcher's window was brought forward, or the mutex stayed held for
// 15 s (both logged). A launcher whose window is hidden is closing: it is
// waited for like the launcher a restart replaces.
bool TakeSingleInstance(bool restart);

// Stops hidden Arvenhal.exe copies of this game folder that have run for
// more than 20 s (prepared instances an earlier launcher left behind):
// terminated, or asked to close through their launch mapping when they run
// behind the anti-cheat; all of them waited for 3 s at most, together.
void CloseHiddenGameCopies(const std::wstring& gameFolder);
