// The platform seam: processes, named objects, services and the shell. The
// launcher starts, watches and stops game clients, shares a named event and
// a named file mapping with each of them, takes its single-instance mutex,
// asks the service manager about the anti-cheat's service, runs its setup
// elevated, and opens web pages and folders through the shell.
#pragma once

#include "platform/handle.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// --- Processes ----------------------------------------------------------------

struct ProcessEntry {
    uint32_t pid = 0;
    std::wstring exeName;   // executable file name without folder
    uint32_t parentPid = 0; // the process that created it, as the list records it (0: unknown)
};
// A snapshot of the running processes, in the system's order.
std::vector<ProcessEntry> ListProcesses();

using ProcessHandle = Handle<struct ProcessKind>;
// Opens with the rights to wait, query limited information and terminate.
ProcessHandle OpenProcessForClose(uint32_t pid);
// Opens with the rights to wait and query limited information only: such a
// handle cannot terminate the process (a game behind the anti-cheat).
ProcessHandle OpenProcessForWatch(uint32_t pid);
bool ProcessImagePath(ProcessHandle process, std::wstring* path);
bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime);
bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode);
// True when it has ended; waits at most `ms` (0: just looks).
bool WaitForProcess(ProcessHandle process, uint32_t ms);
// The exit code of a process that has ended; false while it runs or when it
// cannot be read.
bool ProcessExitCode(ProcessHandle process, uint32_t* exitCode);
void CloseProcess(ProcessHandle process);

enum class Priority { Normal, BelowNormal };
bool SetProcessPriority(ProcessHandle process, Priority priority);
// Lets the process bring its window to the foreground (the launcher has it
// and gives it away).
bool AllowForeground(uint32_t pid);

// Starts a process without inherited handles, with the launcher's
// environment and the default start-up information; closes the thread
// handle.
struct StartedProcess {
    ProcessHandle process;
    uint32_t pid = 0;
};
bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder, Priority priority, StartedProcess* started);
// The same, closing the process handle too.
bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder);

// --- Named objects ------------------------------------------------------------

using MutexHandle = Handle<struct MutexKind>;
// Creates (or opens) a named mutex asking for initial ownership;
// `alreadyExisted` tells whether another process had created it.
MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted);
enum class WaitResult { Acquired, Abandoned, TimedOut, Failed };
WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms);

// The event and the mapping shared with a game are owner-only: made with the
// current user as owner and an access list that lets in that user alone,
// and taken from the other side only when they are made that way too, since
// any program of the session can put an object under a name first. Such a
// squatter could hold a game's show event unsignalled, or feed the launcher
// a progress of its own.
//
// `foreign` (when given) tells why a call returned null: true when an object
// of that name exists but is not one to trust (another owner, an access
// list that grants anyone else anything or this user nothing, one this user
// may not fully open, another kind of object under the name, or a mapping
// smaller than the view asked for); false for other failures and for a
// mapping that does not exist yet. Always false on success.

// A named manual-reset event, created owner-only and not signalled, or
// opened when it exists already (the game created it first). Null on
// failure.
using EventHandle = Handle<struct EventKind>;
EventHandle CreateNamedEvent(const std::wstring& name, bool* foreign = nullptr);
bool SignalEvent(EventHandle event);
void CloseEvent(EventHandle event);

// A view of the first `size` bytes of a named file mapping that the game
// created, opened for reading and writing; the mapping's own handle is
// closed at once (the view keeps the mapping alive). Null when there is no
// such mapping, it is not owner-only, or it cannot be mapped for `size`
// bytes. The system may round a mapping up to whole pages (Wine does: one
// made for 8 bytes maps for 4,096), so one made smaller than `size` may
// still map.
using MappingView = Handle<struct MappingViewKind>;
MappingView OpenMappingView(const std::wstring& name, uint32_t size, bool* foreign = nullptr);
// The view's bytes, shared with the other process: each aligned 32-bit
// field is read and written whole.
uint32_t ReadViewField(MappingView view, uint32_t offset);
void WriteViewField(MappingView view, uint32_t offset, uint32_t value);
void CloseMappingView(MappingView view);

// --- Services -----------------------------------------------------------------

enum class ServiceState {
    ManagerUnavailable, // the service control manager cannot be opened
    Present,            // the service opens with query-status rights
    Missing,
};
ServiceState QueryService(const wchar_t* name);

// --- Shell --------------------------------------------------------------------

bool OpenWithShell(const std::wstring& target); // the shell's "open" verb, shown normally
// Runs a program through the shell's "runas" verb (elevation), hidden, owned
// by `owner`, and hands back its process handle. False when the shell did
// not start it (the player declined elevation, or it could not run) or gave
// no process handle.
bool RunElevated(const std::wstring& file, const std::wstring& parameters, const std::wstring& workingFolder,
                 WindowHandle owner, ProcessHandle* process);

} // namespace plat
