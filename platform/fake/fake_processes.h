// Fake backend controls: processes, named objects and the shell.
#pragma once

#include "platform/processes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct FakeProcess {
    uint32_t pid = 0;
    std::wstring imagePath; // full path; the process list shows its file name
    uint64_t creationTime = 0;
    bool visibleWindow = false; // owns a visible top-level window
    bool canOpen = true;        // OpenProcess succeeds
    bool running = true;
    bool terminated = false; // ended by TerminateProcess
    uint32_t exitCode = 0;
};
void AddProcess(const FakeProcess& process);
std::optional<FakeProcess> FindProcess(uint32_t pid);

struct StartedProcess {
    std::wstring application, commandLine, workingFolder;
};
std::vector<StartedProcess> StartedProcesses();

// Marks the mutex as existing in another process; the wait then returns `result`
// after advancing the clock by `waitMs` (capped by the caller's limit when it
// times out).
void SetMutexHeldElsewhere(const std::wstring& name, plat::WaitResult result, uint32_t waitMs);
bool OwnsMutex(const std::wstring& name);

std::vector<std::wstring> OpenedWithShell();

} // namespace fake
