// The fake processes, named objects and shell; see fake_processes.h.
#include "platform/fake/fake_internal.h"

#include <map>

namespace {

using fake::FakeOp;
using fake::internal::Fail;
using fake::internal::Injected;
using fake::internal::Lock;
using namespace fake::internal; // error codes

struct MutexState {
    bool elsewhere = false;
    plat::WaitResult result = plat::WaitResult::Acquired;
    uint32_t waitMs = 0;
    bool owned = false;
};

struct ProcessTable {
    std::vector<fake::FakeProcess> processes;
    std::map<uintptr_t, uint32_t> handles; // process handle -> pid
    uintptr_t nextHandle = 0x10000;
    std::vector<fake::StartedProcess> started;
    std::map<std::wstring, MutexState> mutexes;
    std::vector<std::wstring> shellOpened;
};

ProcessTable& P() {
    static ProcessTable* table = new ProcessTable();
    return *table;
}

fake::FakeProcess* ProcessById(uint32_t pid) {
    for (auto& p : P().processes)
        if (p.pid == pid) return &p;
    return nullptr;
}

fake::FakeProcess* ProcessFromHandle(plat::ProcessHandle h) {
    auto it = P().handles.find(reinterpret_cast<uintptr_t>(h.raw));
    return it == P().handles.end() ? nullptr : ProcessById(it->second);
}

} // namespace

namespace fake::internal {
void ResetProcesses() {
    P() = ProcessTable{};
}
} // namespace fake::internal

// =============================================================================
// plat:: implementation
// =============================================================================

namespace plat {

std::vector<ProcessEntry> ListProcesses() {
    std::lock_guard g(Lock());
    std::vector<ProcessEntry> list;
    for (auto& p : P().processes) {
        if (!p.running) continue;
        size_t slash = p.imagePath.rfind(L'\\');
        list.push_back({p.pid, slash == std::wstring::npos ? p.imagePath : p.imagePath.substr(slash + 1)});
    }
    return list;
}

ProcessHandle OpenProcessForClose(uint32_t pid) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::ProcessOpen)) return {};
    const fake::FakeProcess* p = ProcessById(pid);
    if (!p || !p->canOpen) return Fail(kErrorAccessDenied), ProcessHandle{};
    uintptr_t h = P().nextHandle++;
    P().handles[h] = pid;
    return ProcessHandle{reinterpret_cast<void*>(h)};
}

bool ProcessImagePath(ProcessHandle process, std::wstring* path) {
    std::lock_guard g(Lock());
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    *path = p->imagePath;
    return true;
}

bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime) {
    std::lock_guard g(Lock());
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    *creationTime = p->creationTime;
    return true;
}

bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Terminate)) return false;
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p || !p->running) return Fail(kErrorAccessDenied);
    p->running = false;
    p->terminated = true;
    p->exitCode = exitCode;
    return true;
}

bool WaitForProcess(ProcessHandle process, uint32_t ms) {
    std::lock_guard g(Lock());
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    if (p->running) fake::AdvanceTime(ms);
    return !p->running;
}

void CloseProcess(ProcessHandle process) {
    std::lock_guard g(Lock());
    P().handles.erase(reinterpret_cast<uintptr_t>(process.raw));
}

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::ProcessStart)) return false;
    P().started.push_back({application, commandLine, workingFolder});
    return true;
}

MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted) {
    std::lock_guard g(Lock());
    *alreadyExisted = false;
    if (Injected(FakeOp::MutexCreate)) return {};
    MutexState& m = P().mutexes[name];
    *alreadyExisted = m.elsewhere;
    if (!m.elsewhere) m.owned = true;
    SetLastError(m.elsewhere ? kErrorAlreadyExists : 0);
    return MutexHandle{&m}; // map nodes stay where they are
}

WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms) {
    std::lock_guard g(Lock());
    auto* m = static_cast<MutexState*>(mutex.raw);
    if (!m->elsewhere) return WaitResult::Acquired;
    if (m->result == WaitResult::TimedOut || m->waitMs > ms) {
        fake::AdvanceTime(ms);
        return WaitResult::TimedOut;
    }
    fake::AdvanceTime(m->waitMs);
    if (m->result == WaitResult::Acquired || m->result == WaitResult::Abandoned) m->owned = true;
    return m->result;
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

void AddProcess(const FakeProcess& process) {
    std::lock_guard g(Lock());
    P().processes.push_back(process);
}

std::optional<FakeProcess> FindProcess(uint32_t pid) {
    std::lock_guard g(Lock());
    const FakeProcess* p = ProcessById(pid);
    return p ? std::optional<FakeProcess>(*p) : std::nullopt;
}

std::vector<StartedProcess> StartedProcesses() {
    std::lock_guard g(Lock());
    return P().started;
}

void SetMutexHeldElsewhere(const std::wstring& name, plat::WaitResult result, uint32_t waitMs) {
    std::lock_guard g(Lock());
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

std::vector<std::wstring> OpenedWithShell() {
    std::lock_guard g(Lock());
    return P().shellOpened;
}

} // namespace fake
