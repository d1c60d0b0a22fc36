// The fake processes, named objects, services and shell; see fake_processes.h.
#include "platform/fake/fake_internal.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

using fake::FakeOp;
using fake::FakeProcess;
using fake::FakeProgram;
using fake::internal::Fail;
using fake::internal::Injected;
using fake::internal::Lock;
using namespace fake::internal; // error codes

constexpr uint32_t kLaunchMagic = 0x4C565241;  // "ARVL" in memory order
// Sent through field 3 of the launch mapping. Refresh ends the process with exit code 0 when it
// finds this there and the program obeys close requests.
constexpr uint32_t kCloseCommand = 0x43414E43; // "CNAC" in memory order

// A named mutex as a wait will find it. `result` and `waitMs` matter only while `elsewhere` is
// set; `owned` tells that this side has got it.
struct MutexState {
    bool elsewhere = false;
    plat::WaitResult result = plat::WaitResult::Acquired;
    uint32_t waitMs = 0;
    bool owned = false;
};

// Once signalled, an event stays so. The tick is that of the first signal, and Refresh measures a
// waiting window's delay from it.
struct EventState {
    bool signalled = false;
    uint32_t signalTick = 0;
    int handles = 0;
};

struct MappingState {
    uint32_t fields[4] = {}; // magic, progress (float bits), stage, command
    uint32_t owner = 0;      // the game that created it
    // Open views keep the mapping alive after its owner has ended.
    int views = 0;
};

struct Process {
    FakeProcess state;
    bool gameStarted = false; // a bootstrapper's game was started
};

// Names the process by pid, not by pointer, because the process table moves its entries when it
// grows. Handles opened only for watching have canTerminate false.
struct HandleRecord {
    uint32_t pid = 0;
    bool canTerminate = true;
};

// The state behind this whole service, used under the fake's recursive lock. Nothing runs in the
// background: calls move the clock, and Refresh then works out from the ticks what the programs
// have done. Ended processes stay in the table with `running` false, so their pids, exit codes and
// open handles can still be looked up.
struct ProcessTable {
    std::vector<Process> processes;
    std::vector<uint32_t> started; // pids started through the seam, in order
    std::map<uintptr_t, HandleRecord> handles;
    // Shared by process handles and mapping views, so one value cannot be both. It only counts up
    // between resets, so a closed handle does not come back to life as another.
    uintptr_t nextHandle = 0x10000;
    uint32_t nextPid = 7000;
    std::map<std::wstring, FakeProgram> programs; // key: lower-case file name
    std::map<std::wstring, MutexState> mutexes;
    std::map<std::wstring, EventState> events;
    std::map<std::wstring, MappingState> mappings;
    std::map<uintptr_t, std::wstring> views; // view -> mapping name
    std::set<std::wstring> foreignObjects;   // names another user's object holds
    bool managerAvailable = true;
    std::set<std::wstring> services;
    std::vector<fake::ElevatedRun> elevated;
    std::vector<std::wstring> shellOpened;
};

ProcessTable& P() {
    static ProcessTable* table = new ProcessTable();
    return *table;
}

// Changes only A to Z. SetProgram and Create both pass names through it, which makes the program
// lookup ignore case for those letters.
std::wstring Lower(std::wstring text) {
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return text;
}

std::wstring FileName(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing backslash, so a file name can be added directly: "C:\a\b.exe" gives "C:\a\".
// A bare file name gives an empty folder.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring MappingName(uint32_t pid) {
    return L"Local\\ArvenhalLaunch_" + std::to_wstring(pid);
}
std::wstring EventName(uint32_t pid) {
    return L"Local\\ArvenhalPlay_" + std::to_wstring(pid);
}

// Copies the bits unchanged, as a mapping field is an integer: 1.0 becomes 0x3F800000, not 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The pointer is good only until the table grows, so look the process up again after anything that
// may call Create or move the clock.
Process* ById(uint32_t pid) {
    for (Process& p : P().processes)
        if (p.state.pid == pid) return &p;
    return nullptr;
}

const HandleRecord* RecordOf(plat::ProcessHandle h) {
    auto it = P().handles.find(reinterpret_cast<uintptr_t>(h.raw));
    return it == P().handles.end() ? nullptr : &it->second;
}

Process* FromHandle(plat::ProcessHandle h) {
    const HandleRecord* record = RecordOf(h);
    return record ? ById(record->pid) : nullptr;
}

plat::ProcessHandle NewHandle(uint32_t pid, bool canTerminate) {
    uintptr_t h = P().nextHandle++;
    P().handles[h] = {pid, canTerminate};
    return plat::ProcessHandle{reinterpret_cast<void*>(h)};
}

// A mapping lives while its owner runs or a view is open, as a Windows named object lives until
// its last handle closes. Both End and CloseMappingView call this, so whichever comes last removes
// it. An owner that is not in the table counts as ended.
void DropMappingIfUnused(const std::wstring& name) {
    auto it = P().mappings.find(name);
    if (it == P().mappings.end() || it->second.views > 0) return;
    const Process* owner = ById(it->second.owner);
    if (!owner || !owner->state.running) P().mappings.erase(it);
}

void End(Process& p, uint32_t exitCode) {
    // A process ends once; a later call cannot change its exit code.
    if (!p.state.running) return;
    p.state.running = false;
    p.state.visibleWindow = false;
    p.state.exitCode = exitCode;
    // Stands for an installer that succeeded: with any other exit code the service is not
    // registered.
    if (exitCode == 0 && !p.state.program.registersService.empty())
        P().services.insert(p.state.program.registersService);
    // Comes after `running` is cleared, because the check looks at whether the owner still runs.
    DropMappingIfUnused(MappingName(p.state.pid));
}

Process& Create(const std::wstring& image, const std::wstring& commandLine, const std::wstring& folder,
                plat::Priority priority, uint64_t creationTime, uint32_t startTick, uint32_t parentPid = 0) {
    Process p;
    // Adds before it takes the value, so the first pid after a reset is 7004, then 7008.
    p.state.pid = P().nextPid += 4;
    p.state.parentPid = parentPid;
    p.state.imagePath = image;
    p.state.creationTime = creationTime;
    p.state.commandLine = commandLine;
    p.state.workingFolder = folder;
    p.state.priority = priority;
    p.state.startTick = startTick;
    auto program = P().programs.find(Lower(FileName(image)));
    // The program is copied, so a later SetProgram does not affect processes that exist;
    // ChangeProgram does. An unknown file name keeps the default program.
    if (program != P().programs.end()) p.state.program = program->second;
    p.state.windowRect = p.state.program.windowRect;
    if (p.state.program.createsLaunchMapping) {
        MappingState& m = P().mappings[MappingName(p.state.pid)];
        m = MappingState{};
        m.fields[0] = kLaunchMagic;
        m.owner = p.state.pid;
    }
    // May move the whole table and so invalidates references into it. The one returned below holds
    // until the next Create.
    P().processes.push_back(p);
    // Games that Refresh starts for a bootstrapper are listed as well, since they come through
    // here; processes put in by AddProcess are not.
    P().started.push_back(p.state.pid);
    return P().processes.back();
}

// Applies what each running program has done by now. Time is measured from
// each process's own start, so this may run at any moment with the same
// outcome (a bootstrapper's game is created at the very moment it was due).
void Refresh() {
    const uint32_t now = plat::TickCount();
    // Goes by index and reads the size anew each time, as Create may add to the table. A game
    // added here is visited in the same pass: with a bootstrapper started at tick 1000, a game due
    // after 300 and now 2000, the game has already run for 700.
    for (size_t i = 0; i < P().processes.size(); ++i) {
        if (!P().processes[i].state.running) continue;
        const FakeProgram program = P().processes[i].state.program;
        // Unsigned arithmetic stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32.
        const uint32_t elapsed = now - P().processes[i].state.startTick;
        // A bootstrapper that ends before its time never starts the game.
        if (program.startsGameAfterMs != fake::kNever && elapsed >= program.startsGameAfterMs &&
            program.startsGameAfterMs <= program.exitAfterMs && !P().processes[i].gameStarted) {
            // Set so that the next Refresh does not start a second game. The start is handled
            // before the exit check below, so a clock that jumps past both moments at once still
            // yields the game.
            P().processes[i].gameStarted = true;
            // A copy, because Create below may move the table while its arguments still refer to
            // this process.
            const FakeProcess boot = P().processes[i].state;
            const std::wstring image = FolderOf(boot.imagePath) + L"Arvenhal.exe";
            const std::wstring& line = boot.commandLine;
            const size_t afterPath =
                line.size() > 1 && line[0] == L'"' ? line.find(L'"', 1) : std::wstring::npos;
            // Passes on what follows the quoted path, with its leading space: a line of "C:\b.exe"
            // in quotes and then -x hands on " -x". An unquoted path passes nothing on.
            const std::wstring arguments = afterPath == std::wstring::npos ? L"" : line.substr(afterPath + 1);
            // Creation times count in steps of 100 ns, 10,000 to the millisecond: a game due after
            // 500 ms is created 5,000,000 later.
            const uint64_t created = boot.creationTime + uint64_t{program.startsGameAfterMs} * 10'000;
            Create(image, L"\"" + image + L"\"" + arguments, FolderOf(image), plat::Priority::Normal, created,
                   boot.startTick + program.startsGameAfterMs, boot.pid);
        }
        Process& p = P().processes[i]; // Create may have moved the table
        auto mapping = P().mappings.find(MappingName(p.state.pid));
        if (mapping != P().mappings.end()) {
            for (const fake::LaunchStep& step : program.progress) {
                // The steps must be in rising order of afterMs, and the last one due wins. With
                // steps at 0, 100 and 300 and 150 elapsed, the second one's values stay.
                if (elapsed < step.afterMs) break;
                mapping->second.fields[1] = FloatBits(step.progress);
                mapping->second.fields[2] = static_cast<uint32_t>(step.stage);
            }
            if (program.obeysCloseRequest && mapping->second.fields[3] == kCloseCommand) {
                // Taken before the program's own exit, so a close request that was seen ends it
                // with 0 even when exitAfterMs has passed too.
                End(p, 0);
                continue;
            }
        }
        if (elapsed >= program.exitAfterMs) {
            End(p, program.exitCode);
            continue;
        }
        uint32_t windowFrom = p.state.startTick;
        bool windowPossible = program.windowAfterMs != fake::kNever;
        if (program.windowWaitsForShowEvent) {
            auto event = P().events.find(EventName(p.state.pid));
            // Until the launcher has created and signalled the event, the window stays hidden,
            // however long the process has run.
            windowPossible = windowPossible && event != P().events.end() && event->second.signalled;
            if (windowPossible) windowFrom = event->second.signalTick;
        }
        // With a signal at tick 5000 and windowAfterMs 200, the window shows from tick 5200. This
        // only turns it on; End and ChangeProgram turn it off.
        if (windowPossible && now - windowFrom >= program.windowAfterMs) p.state.visibleWindow = true;
    }
}

// How long until the process ends by itself, when it will.
std::optional<uint32_t> TimeToExit(const Process& p) {
    if (p.state.program.exitAfterMs == fake::kNever) return std::nullopt;
    const uint32_t elapsed = plat::TickCount() - p.state.startTick;
    // A process that is overdue gives 0, not a wrapped difference.
    return elapsed >= p.state.program.exitAfterMs ? 0 : p.state.program.exitAfterMs - elapsed;
}

} // namespace

namespace fake::internal {

void ResetProcesses() {
    // Mutex and event handles are pointers into the old maps, and handle numbers start again from
    // the beginning, so no handle from before may be used afterwards.
    P() = ProcessTable{};
}

void RefreshProcesses() {
    Refresh();
}

// Brings the processes up to date first, so a window that has just become due counts. The
// rectangle is written only when the result is true.
bool ProcessWindowRect(uint32_t pid, plat::Rect* rect) {
    Refresh();
    const Process* p = ById(pid);
    if (!p || !p->state.running || !p->state.visibleWindow) return false;
    *rect = p->state.windowRect;
    return true;
}

void MoveProcessWindow(uint32_t pid, int x, int y) {
    Process* p = ById(pid);
    if (!p) return;
    plat::Rect& r = p->state.windowRect;
    // Keeps the size. The new rectangle is complete before it is assigned, so the old edges can
    // still be read: {10, 10, 110, 60} moved to 0, 0 becomes {0, 0, 100, 50}.
    r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
}

} // namespace fake::internal

// =============================================================================
// plat:: implementation
// =============================================================================

namespace plat {

std::vector<ProcessEntry> ListProcesses() {
    std::lock_guard g(Lock());
    Refresh();
    std::vector<ProcessEntry> list;
    for (const Process& p : P().processes)
        if (p.state.running) list.push_back({p.state.pid, FileName(p.state.imagePath), p.state.parentPid});
    return list;
}

// Gives a handle that may terminate. A protected process refuses this while it runs but can be
// opened once it has ended.
ProcessHandle OpenProcessForClose(uint32_t pid) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::ProcessOpen)) return {};
    Refresh();
    const Process* p = ById(pid);
    if (!p || !p->state.canOpen || (p->state.program.protectedProcess && p->state.running))
        return Fail(kErrorAccessDenied), ProcessHandle{};
    return NewHandle(pid, true);
}

// Works on protected processes too, at the price of a handle that TerminateProcessWith refuses.
ProcessHandle OpenProcessForWatch(uint32_t pid) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::ProcessOpen)) return {};
    Refresh();
    const Process* p = ById(pid);
    if (!p || !p->state.canOpen) return Fail(kErrorAccessDenied), ProcessHandle{};
    return NewHandle(pid, false);
}

bool ProcessImagePath(ProcessHandle process, std::wstring* path) {
    std::lock_guard g(Lock());
    const Process* p = FromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    *path = p->state.imagePath;
    return true;
}

bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime) {
    std::lock_guard g(Lock());
    const Process* p = FromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    *creationTime = p->state.creationTime;
    return true;
}

bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Terminate)) return false;
    Refresh();
    const HandleRecord* record = RecordOf(process);
    Process* p = FromHandle(process);
    if (!record || !p) return Fail(kErrorInvalidHandle);
    // A process that has already ended is refused as well, so its first exit code stands.
    if (!record->canTerminate || p->state.program.protectedProcess || !p->state.running)
        return Fail(kErrorAccessDenied);
    // Lets a test tell a process that was killed from one that ended by itself, which End alone
    // does not record.
    p->state.terminated = true;
    End(*p, exitCode);
    return true;
}

// Moves the fake clock instead of blocking. False means either that the process still runs or that
// the handle is not known; only the second sets the last error.
bool WaitForProcess(ProcessHandle process, uint32_t ms) {
    std::lock_guard g(Lock());
    Refresh();
    const Process* p = FromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    if (!p->state.running) return true;
    if (ms == 0) return false;
    // Kept by value: moving the clock may run actions that start processes, and `p` may then point
    // into the old table.
    const uint32_t pid = p->state.pid;
    const std::optional<uint32_t> exit = TimeToExit(*p);
    // Stops at the exit when it falls within the wait. For a process due to end in 300 ms, a wait
    // of 1000 moves the clock by 300 and succeeds; a wait of 200 moves it by 200 and returns
    // false.
    fake::AdvanceTime(exit && *exit <= ms ? *exit : ms);
    Refresh();
    return !ById(pid)->state.running;
}

bool ProcessExitCode(ProcessHandle process, uint32_t* exitCode) {
    std::lock_guard g(Lock());
    Refresh();
    const Process* p = FromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    // Still running is no error, so the last error is left as it was.
    if (p->state.running) return false;
    *exitCode = p->state.exitCode;
    return true;
}

// Forgets the handle only; the process runs on. A handle that is not known is ignored.
void CloseProcess(ProcessHandle process) {
    std::lock_guard g(Lock());
    P().handles.erase(reinterpret_cast<uintptr_t>(process.raw));
}

bool SetProcessPriority(ProcessHandle process, Priority priority) {
    std::lock_guard g(Lock());
    Process* p = FromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    p->state.priority = priority;
    return true;
}

bool AllowForeground(uint32_t pid) {
    std::lock_guard g(Lock());
    Process* p = ById(pid);
    if (!p) return Fail(kErrorInvalidParameter);
    p->state.allowedForeground = true;
    return true;
}

// Does not look for the application in the fake file system; an unknown name starts with the
// default program. The caller owns the handle in `started` and closes it with CloseProcess.
bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder, Priority priority, StartedProcess* started) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::ProcessStart)) return false;
    Process& p = Create(application, commandLine, workingFolder, priority, SystemTimeNow(), TickCount());
    started->pid = p.state.pid;
    started->process = NewHandle(p.state.pid, true);
    return true;
}

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder) {
    StartedProcess started;
    // The handle must be closed here, since the caller does not get it and OpenProcessHandles
    // would go on counting it.
    if (!StartProcess(application, commandLine, workingFolder, Priority::Normal, &started)) return false;
    CloseProcess(started.process);
    return true;
}

MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted) {
    std::lock_guard g(Lock());
    *alreadyExisted = false;
    if (Injected(FakeOp::MutexCreate)) return {};
    // Creates the entry when the name is new, and that entry starts out free.
    MutexState& m = P().mutexes[name];
    *alreadyExisted = m.elsewhere;
    if (!m.elsewhere) m.owned = true;
    // Sets 0 as well, so that an error left by an earlier call is not taken for an existing mutex.
    SetLastError(m.elsewhere ? kErrorAlreadyExists : 0);
    return MutexHandle{&m}; // map nodes stay where they are
}

WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms) {
    std::lock_guard g(Lock());
    // The handle is the address of the map entry, so it must come from a CreateNamedMutex that
    // succeeded.
    auto* m = static_cast<MutexState*>(mutex.raw);
    if (!m->elsewhere) return WaitResult::Acquired;
    // A mutex that comes free after 500 ms is a timeout for a wait of 400, which moves the clock
    // by 400; a wait of 1000 moves it by 500 and returns the result set for it.
    if (m->result == WaitResult::TimedOut || m->waitMs > ms) {
        fake::AdvanceTime(ms);
        return WaitResult::TimedOut;
    }
    fake::AdvanceTime(m->waitMs);
    // An abandoned mutex also passes to the waiter, as in Win32.
    if (m->result == WaitResult::Acquired || m->result == WaitResult::Abandoned) m->owned = true;
    return m->result;
}

EventHandle CreateNamedEvent(const std::wstring& name, bool* foreign) {
    std::lock_guard g(Lock());
    if (foreign) *foreign = false;
    if (Injected(FakeOp::EventCreate)) return {};
    // An object of another user refuses access; `foreign` lets the caller tell this from an
    // injected failure. Callers that do not care may pass null.
    if (P().foreignObjects.count(name)) {
        if (foreign) *foreign = true;
        return Fail(kErrorAccessDenied), EventHandle{};
    }
    // Opens an existing event or makes a new one, so both sides reach the same state whichever
    // comes first. The last error tells which it was.
    auto [it, created] = P().events.try_emplace(name);
    SetLastError(created ? 0 : kErrorAlreadyExists);
    it->second.handles++;
    return EventHandle{&*it}; // map nodes stay where they are
}

bool SignalEvent(EventHandle event) {
    std::lock_guard g(Lock());
    // The handle points to the map's whole entry, name and state, so this type must match the one
    // the map of events stores.
    auto* entry = static_cast<std::pair<const std::wstring, EventState>*>(event.raw);
    // Later signals do not move the tick, or a second one would push back a window that is already
    // on its way.
    if (!entry->second.signalled) {
        entry->second.signalled = true;
        entry->second.signalTick = TickCount();
    }
    return true;
}

void CloseEvent(EventHandle event) {
    std::lock_guard g(Lock());
    auto* entry = static_cast<std::pair<const std::wstring, EventState>*>(event.raw);
    // The entry stays at zero handles, so EventExists, EventSignalled and Refresh go on seeing it.
    entry->second.handles--;
}

MappingView OpenMappingView(const std::wstring& name, uint32_t size, bool* foreign) {
    std::lock_guard g(Lock());
    if (foreign) *foreign = false;
    if (Injected(FakeOp::MappingOpen)) return {};
    // Lets a game whose start has come due create its mapping before the lookup.
    Refresh();
    auto it = P().mappings.find(name);
    // A squatter's object, or a mapping smaller than the view (as the Win32
    // backend sees one whose view fails).
    if (P().foreignObjects.count(name) || (it != P().mappings.end() && size > sizeof it->second.fields)) {
        if (foreign) *foreign = true;
        return Fail(kErrorAccessDenied), MappingView{};
    }
    if (it == P().mappings.end()) return Fail(kErrorFileNotFound), MappingView{};
    // Must be matched by CloseMappingView: while the count is above 0 the mapping outlives its
    // game.
    it->second.views++;
    uintptr_t h = P().nextHandle++;
    P().views[h] = name;
    return MappingView{reinterpret_cast<void*>(h)};
}

namespace {
// Goes from view to name to mapping on each use, so a view that has been closed gives null, not
// stale memory.
MappingState* MappingOf(MappingView view) {
    auto it = P().views.find(reinterpret_cast<uintptr_t>(view.raw));
    if (it == P().views.end()) return nullptr;
    auto mapping = P().mappings.find(it->second);
    return mapping == P().mappings.end() ? nullptr : &mapping->second;
}
} // namespace

uint32_t ReadViewField(MappingView view, uint32_t offset) {
    std::lock_guard g(Lock());
    Refresh();
    MappingState* m = MappingOf(view);
    // Offsets are in bytes: 8 reads field 2. One that is not a multiple of 4, or is 16 or more,
    // reads 0, as does a closed view.
    return m && offset % 4 == 0 && offset < 16 ? m->fields[offset / 4] : 0;
}

void WriteViewField(MappingView view, uint32_t offset, uint32_t value) {
    std::lock_guard g(Lock());
    MappingState* m = MappingOf(view);
    // Writing offset 12 sets the command field, which takes effect at the next Refresh, not here.
    if (m && offset % 4 == 0 && offset < 16) m->fields[offset / 4] = value;
}

void CloseMappingView(MappingView view) {
    std::lock_guard g(Lock());
    auto it = P().views.find(reinterpret_cast<uintptr_t>(view.raw));
    if (it == P().views.end()) return;
    // Copied because erasing the view destroys the string, and the name is needed twice below.
    const std::wstring name = it->second;
    P().views.erase(it);
    auto mapping = P().mappings.find(name);
    if (mapping != P().mappings.end()) mapping->second.views--;
    // After the count has gone down, so that closing the last view of an ended game removes the
    // mapping.
    DropMappingIfUnused(name);
}

ServiceState QueryService(const wchar_t* name) {
    std::lock_guard g(Lock());
    // An installer that is due to have finished by now registers its service here, before the
    // lookup.
    Refresh();
    if (!P().managerAvailable) return ServiceState::ManagerUnavailable;
    return P().services.count(name) ? ServiceState::Present : ServiceState::Missing;
}

bool RunElevated(const std::wstring& file, const std::wstring& parameters, const std::wstring& workingFolder,
                 WindowHandle, ProcessHandle* process) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Elevation)) return false;
    // What a program that tried to swap the file just then would have managed.
    FileHandle writer = OpenFile(file, FileOpen::UpdateExisting, kShareRead | kShareWrite | kShareDelete);
    // Closed before the process is created; the record below only asks whether the open succeeded.
    // It does so when no handle on the file denies writing, so a caller that guards the file makes
    // that field false.
    if (writer) CloseFile(writer);
    Process& p = Create(file, L"\"" + file + L"\" " + parameters, workingFolder, Priority::Normal,
                        SystemTimeNow(), TickCount());
    P().elevated.push_back({file, parameters, workingFolder, p.state.pid, static_cast<bool>(writer)});
    *process = NewHandle(p.state.pid, true);
    return true;
}

bool OpenWithShell(const std::wstring& target) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::ShellOpen)) return false;
    P().shellOpened.push_back(target);
    return true;
}

} // namespace plat

// =============================================================================
// fake:: controls
// =============================================================================

namespace fake {

// Applies to processes created from now on; use ChangeProgram for one that exists.
void SetProgram(const std::wstring& exeName, const FakeProgram& program) {
    std::lock_guard g(Lock());
    P().programs[Lower(exeName)] = program;
}

// Takes the state as given, pid included. The pid should be one not yet in the table, as lookups
// return the first match.
void AddProcess(const FakeProcess& process) {
    std::lock_guard g(Lock());
    P().processes.push_back({process, false});
}

std::optional<FakeProcess> FindProcess(uint32_t pid) {
    std::lock_guard g(Lock());
    Refresh();
    const Process* p = ById(pid);
    return p ? std::optional<FakeProcess>(p->state) : std::nullopt;
}

std::vector<FakeProcess> StartedProcesses() {
    std::lock_guard g(Lock());
    Refresh();
    std::vector<FakeProcess> list;
    // Each pid here is still in the table, because ended processes are not removed, so the lookup
    // finds it.
    for (uint32_t pid : P().started)
        list.push_back(ById(pid)->state);
    return list;
}

void ChangeProgram(uint32_t pid, const FakeProgram& program) {
    std::lock_guard g(Lock());
    if (Process* p = ById(pid)) {
        // The start tick stays, so the new times count from the original start: a process started
        // at tick 1000 and given exitAfterMs 2500 at tick 3000 ends at 3500.
        p->state.program = program;
        p->state.windowRect = program.windowRect;
        if (program.windowAfterMs == kNever) p->state.visibleWindow = false;
    }
}

void EndProcess(uint32_t pid, uint32_t exitCode) {
    std::lock_guard g(Lock());
    if (Process* p = ById(pid)) End(*p, exitCode);
}

// Counts handles not closed yet, so a test that expects none left over compares this with 0.
int OpenProcessHandles() {
    std::lock_guard g(Lock());
    return static_cast<int>(P().handles.size());
}

void SetMutexHeldElsewhere(const std::wstring& name, plat::WaitResult result, uint32_t waitMs) {
    std::lock_guard g(Lock());
    // May be called before or after the mutex is created: a handle already given out points to
    // this same entry.
    MutexState& m = P().mutexes[name];
    m.elsewhere = true;
    m.result = result;
    m.waitMs = waitMs;
}

bool OwnsMutex(const std::wstring& name) {
    std::lock_guard g(Lock());
    auto it = P().mutexes.find(name);
    return it != P().mutexes.end() && it->second.owned;
}

bool EventExists(const std::wstring& name) {
    std::lock_guard g(Lock());
    return P().events.count(name) != 0;
}

bool EventSignalled(const std::wstring& name) {
    std::lock_guard g(Lock());
    auto it = P().events.find(name);
    return it != P().events.end() && it->second.signalled;
}

void WriteLaunchMapping(uint32_t pid, uint32_t magic, float progress, int32_t stage) {
    std::lock_guard g(Lock());
    // Makes the mapping if there is none. The command field and the view count are left alone, and
    // a Refresh overwrites progress and stage if the program has steps that are due.
    MappingState& m = P().mappings[MappingName(pid)];
    m.fields[0] = magic;
    m.fields[1] = FloatBits(progress);
    m.fields[2] = static_cast<uint32_t>(stage);
    m.owner = pid;
}

// No value means that there is no mapping; 0 means that there is one with no command written to
// it.
std::optional<uint32_t> LaunchCommand(uint32_t pid) {
    std::lock_guard g(Lock());
    auto it = P().mappings.find(MappingName(pid));
    return it == P().mappings.end() ? std::nullopt : std::optional<uint32_t>(it->second.fields[3]);
}

int OpenMappingViews() {
    std::lock_guard g(Lock());
    return static_cast<int>(P().views.size());
}

void PlantForeignObject(const std::wstring& name) {
    std::lock_guard g(Lock());
    // Wins over a real object of the same name, as CreateNamedEvent and OpenMappingView check this
    // set before they hand anything out.
    P().foreignObjects.insert(name);
}

void SetServiceManagerAvailable(bool available) {
    std::lock_guard g(Lock());
    P().managerAvailable = available;
}

void AddService(const std::wstring& name) {
    std::lock_guard g(Lock());
    P().services.insert(name);
}

bool ServiceExists(const std::wstring& name) {
    std::lock_guard g(Lock());
    // Counts a service whose installer has come to its end since the last call.
    Refresh();
    return P().services.count(name) != 0;
}

std::vector<ElevatedRun> ElevatedRuns() {
    std::lock_guard g(Lock());
    // A copy, as for the other lists, so a test can go through it while the fake system moves on.
    return P().elevated;
}

std::vector<std::wstring> OpenedWithShell() {
    std::lock_guard g(Lock());
    return P().shellOpened;
}

} // namespace fake
