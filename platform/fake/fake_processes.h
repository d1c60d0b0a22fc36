// Fake backend controls: processes, named objects, services and the shell.
//
// A process is a record in a table. What a started program then does is
// written down beforehand, by its executable name, as a FakeProgram: when
// its window shows, when it ends and with which code, what it writes into
// its launch mapping, whether it starts the game (a bootstrapper). All of it
// happens in fake time, measured from the process's start, and is applied
// whenever the launcher looks, so a test moves the clock and sees the game
// behave as a real one would.
#pragma once

#include "platform/processes.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake {

constexpr uint32_t kNever = UINT32_MAX;

struct LaunchStep {
    uint32_t afterMs = 0; // from the process's start
    float progress = 0;   // written to the launch mapping's progress field
    int32_t stage = 0;    // and to its stage field
};

// What a program does once started, in fake time from its start.
struct FakeProgram {
    uint32_t windowAfterMs = kNever;           // a visible top-level window appears
    plat::Rect windowRect{100, 100, 740, 460}; // where, in screen pixels
    bool windowWaitsForShowEvent = false;      // ...counted from its show event's signal instead
    uint32_t exitAfterMs = kNever;             // it ends by itself, with exitCode
    uint32_t exitCode = 0;
    bool createsLaunchMapping = false; // its launch mapping exists from its start, with the magic
    std::vector<LaunchStep> progress;  // written into the mapping as time goes by
    bool protectedProcess = false;     // terminating it fails (a game behind the anti-cheat)
    bool obeysCloseRequest = true;     // it ends (code 0) once the mapping holds the close request
    // A bootstrapper: starts the Arvenhal.exe of its own folder with its own
    // arguments this long after its start.
    uint32_t startsGameAfterMs = kNever;
    std::wstring registersService; // a setup program: on ending with code 0, this service exists
};
// The program that StartProcess runs for executables of this file name
// (case-insensitive). Unknown programs run and do nothing.
void SetProgram(const std::wstring& exeName, const FakeProgram& program);

struct FakeProcess {
    uint32_t pid = 0;
    std::wstring imagePath;     // full path; the process list shows its file name
    uint64_t creationTime = 0;  // FILETIME
    bool visibleWindow = false; // owns a visible top-level window
    bool canOpen = true;        // OpenProcess succeeds
    bool running = true;
    bool terminated = false; // ended by TerminateProcess
    uint32_t exitCode = 0;
    // Started by the launcher (or given to AddProcess with a program):
    std::wstring commandLine, workingFolder;
    plat::Priority priority = plat::Priority::Normal;
    bool allowedForeground = false; // AllowForeground was called for it
    plat::Rect windowRect;          // its window's place, once it has one
    FakeProgram program;            // what it does, from startTick on
    uint32_t startTick = 0;
    uint32_t parentPid = 0; // a bootstrapper's game: the bootstrapper
};
// A process that runs already (started by someone else).
void AddProcess(const FakeProcess& process);
std::optional<FakeProcess> FindProcess(uint32_t pid);
// Every process started through the seam, in order, as it is now.
std::vector<FakeProcess> StartedProcesses();
// What a running process does from now on (its times still count from its
// start); its window moves to the program's rectangle.
void ChangeProgram(uint32_t pid, const FakeProgram& program);
// Ends a running process now, as if it exited by itself.
void EndProcess(uint32_t pid, uint32_t exitCode);
// Open process handles (a test checks that none leaks).
int OpenProcessHandles();

// Marks the mutex as existing in another process; the wait then returns `result`
// after advancing the clock by `waitMs` (capped by the caller's limit when it
// times out).
void SetMutexHeldElsewhere(const std::wstring& name, plat::WaitResult result, uint32_t waitMs);
bool OwnsMutex(const std::wstring& name);

bool EventExists(const std::wstring& name);
bool EventSignalled(const std::wstring& name);
// The launch mapping of a game, as the game would write it. A mapping
// exists only while its game runs or a view of it is open.
void WriteLaunchMapping(uint32_t pid, uint32_t magic, float progress, int32_t stage);
std::optional<uint32_t> LaunchCommand(uint32_t pid); // the command field, when the mapping exists
int OpenMappingViews();
// Another user's object holds this name from now on (a squatter): creating
// the event or opening the mapping of that name fails with foreign = true
// and ERROR_ACCESS_DENIED, whatever the game does with its own objects.
void PlantForeignObject(const std::wstring& name);

void SetServiceManagerAvailable(bool available);
void AddService(const std::wstring& name);
bool ServiceExists(const std::wstring& name);

struct ElevatedRun {
    std::wstring file, parameters, workingFolder;
    uint32_t pid = 0;                 // the process it started
    bool fileCouldBeReplaced = false; // another program could write or delete the file as it started
};
std::vector<ElevatedRun> ElevatedRuns(); // FakeOp::Elevation makes the player decline
std::vector<std::wstring> OpenedWithShell();

} // namespace fake
