// The platform seam: processes, named objects and the shell. The launcher
// starts, watches and stops game clients, takes its single-instance mutex,
// and opens web pages and folders through the shell.
#pragma once

#include "platform/handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// --- Processes ----------------------------------------------------------------

struct ProcessEntry {
    uint32_t pid = 0;
    std::wstring exeName; // executable file name without folder
};
// A snapshot of the running processes, in the system's order.
std::vector<ProcessEntry> ListProcesses();

using ProcessHandle = Handle<struct ProcessKind>;
// Opens with the rights to wait, query limited information and terminate.
ProcessHandle OpenProcessForClose(uint32_t pid);
bool ProcessImagePath(ProcessHandle process, std::wstring* path);
bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime);
bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode);
bool WaitForProcess(ProcessHandle process, uint32_t ms); // true when it has ended
void CloseProcess(ProcessHandle process);
// Starts a process without inherited handles and closes its handles.
bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder);

// --- Named objects ------------------------------------------------------------

using MutexHandle = Handle<struct MutexKind>;
// Creates (or opens) a named mutex asking for initial ownership;
// `alreadyExisted` tells whether another process had created it.
MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted);
enum class WaitResult { Acquired, Abandoned, TimedOut, Failed };
WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms);

// --- Shell --------------------------------------------------------------------

bool OpenWithShell(const std::wstring& target); // the shell's "open" verb, shown normally

} // namespace plat
