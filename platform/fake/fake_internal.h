// What the files of the fake backend share with each other; not for tests.
//
// One recursive lock guards the whole fake system, so the update worker's
// thread and a test's thread can use it together, and a call that moves the
// clock (a wait, a sleep) may run scheduled actions that call back into it.
#pragma once

#include "platform/fake/fake_platform.h"

#include <cstdint>
#include <mutex>

namespace fake::internal {

std::recursive_mutex& Lock();

// Sets this thread's last error and returns false, so a failing call reads
// `return Fail(kErrorAccessDenied);`.
bool Fail(uint32_t error);
void SetLastError(uint32_t error);
uint32_t GetLastError();

// Counts a call of `op` and tells whether an injected fault fires for it
// (the last error is then set to the fault's error).
bool Injected(FakeOp op);

// Each service puts its state back to its defaults; fake::Reset() calls them all.
void ResetSystem();
void ResetFiles();
void ResetProcesses();
void ResetThreads();
void ResetWindow();
void ResetHttp();
void ResetSockets();

// Applies what the fake programs have done by now (windows shown, exits,
// games started by bootstrappers); the window service calls it before it
// looks at other processes' windows.
void RefreshProcesses();
// The window of a process: its rectangle while it shows, and moving it.
bool ProcessWindowRect(uint32_t pid, plat::Rect* rect);
void MoveProcessWindow(uint32_t pid, int x, int y);

// Windows error codes the fake returns.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorAlreadyExists = 183;

} // namespace fake::internal
