// The fake platform backend: an in-memory system for the host tests. See
// fake_platform.h for what it models. One lock guards all of it, so the
// update worker's thread and a test's thread can use it together.
#include "platform/fake/fake_platform.h"

#include "platform/fake/fake_internal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorAlreadyExists = 183;

struct Node {
    std::wstring path;               // as first written
    bool folder = false;
    std::string data;
    uint32_t attributes = plat::kAttrNormal;
    uint64_t lastWriteTime = 1;
    bool ownedByUser = true;
    bool ownerOnly = false;
};

struct OpenedFile {
    std::wstring key;
    bool read = false, write = false, append = false;
    uint32_t share = 0;
    size_t position = 0;
    bool held = false;               // opened by "another process"
};

struct Fault {
    int remaining;
    uint32_t error;
};

struct MutexState {
    bool elsewhere = false;
    plat::WaitResult result = plat::WaitResult::Acquired;
    uint32_t waitMs = 0;
    bool owned = false;
};

struct FakeSystem {
    std::recursive_mutex lock;
    uint32_t tick = 0;
    uint64_t systemTime = 0;
    plat::LocalTime localTime{2024, 3, 7, 18, 4, 9};
    uint32_t pid = 5120;
    std::wstring commandLine = L"\"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe\"";
    std::wstring modulePath = L"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe";
    std::map<std::wstring, std::wstring> env;
    uint16_t uiLanguage = 0x0409;
    std::map<std::wstring, Node> nodes;  // key: lower-case path
    std::map<std::wstring, std::pair<std::wstring, bool>> shortNames;
    wchar_t ansiLimit = 0xFF;
    std::map<uintptr_t, OpenedFile> files;
    uintptr_t nextHandle = 0x100;
    std::map<fake::FakeOp, std::vector<Fault>> faults;
    std::map<fake::FakeOp, int> calls;
    int readOpens = 0;
    std::vector<fake::FakeProcess> processes;
    std::map<uintptr_t, uint32_t> processHandles;
    std::vector<fake::StartedProcess> started;
    bool failStart = false;
    std::map<std::wstring, MutexState> mutexes;
    std::vector<std::wstring> foreignWindows;
    int broughtForward = 0;
    plat::Rect workArea{0, 0, 1920, 1040};
    float scale = 1.0f;
    std::unique_ptr<fake::WindowRecord> mainWindow;
    std::vector<std::wstring> shellOpened;
    bool handCursor = false;
    int nextMenuCommand = 0;
    std::vector<fake::ShownMenu> menus;
    std::vector<std::pair<uint32_t, void (*)()>> scheduled;  // tick -> action, run once
    void (*postHook)(uint32_t) = nullptr;
    bool runThreads = false;
    int recordedThreads = 0;
};

FakeSystem& Sys() {
    static FakeSystem* sys = new FakeSystem();
    return *sys;
}

thread_local uint32_t t_lastError = 0;

bool Fail(uint32_t error) {
    t_lastError = error;
    return false;
}

std::wstring Key(const std::wstring& path) {
    std::wstring k = path;
    for (auto& c : k) {
        if (c == L'/') c = L'\\';
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    }
    while (k.size() > 3 && k.back() == L'\\') k.pop_back();
    return k;
}

std::wstring ParentKey(const std::wstring& key) {
    size_t slash = key.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
}

bool IsDriveRoot(const std::wstring& key) { return key.size() == 2 && key[1] == L':'; }

bool FolderExists(const std::wstring& key) {
    if (key.empty() || IsDriveRoot(key)) return true;
    auto it = Sys().nodes.find(key);
    return it != Sys().nodes.end() && it->second.folder;
}

// Counts the call and tells whether an injected fault fires for it.
bool Injected(fake::FakeOp op) {
    FakeSystem& s = Sys();
    s.calls[op]++;
    auto& list = s.faults[op];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (--it->remaining == 0) {
            t_lastError = it->error;
            list.erase(it);
            return true;
        }
    }
    return false;
}

bool ShareConflict(const std::wstring& key, bool read, bool write, bool deleting, uint32_t share) {
    for (auto& [h, f] : Sys().files) {
        if (f.key != key) continue;
        if (deleting && !(f.share & plat::kShareDelete)) return true;
        if (read && !(f.share & plat::kShareRead)) return true;
        if (write && !(f.share & plat::kShareWrite)) return true;
        if (!deleting) {
            if (f.read && !(share & plat::kShareRead)) return true;
            if (f.write && !(share & plat::kShareWrite)) return true;
        }
    }
    return false;
}

void MakeParents(const std::wstring& path) {
    std::wstring key = Key(path);
    std::vector<std::wstring> parents;
    for (std::wstring p = ParentKey(key); !p.empty() && !IsDriveRoot(p); p = ParentKey(p)) parents.push_back(p);
    std::wstring original = path;
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        if (Sys().nodes.count(*it)) continue;
        Node n;
        n.folder = true;
        n.path = original.substr(0, it->size());
        n.attributes = plat::kAttrDirectory;
        Sys().nodes[*it] = n;
    }
}

OpenedFile* FindOpen(plat::FileHandle h) {
    auto it = Sys().files.find(reinterpret_cast<uintptr_t>(h));
    return it == Sys().files.end() ? nullptr : &it->second;
}

} // namespace

// =============================================================================
// plat:: implementation
// =============================================================================

namespace plat {

uint32_t TickCount() {
    std::lock_guard g(Sys().lock);
    return Sys().tick;
}

void SleepMs(uint32_t ms) { fake::AdvanceTime(ms); }

uint32_t CurrentProcessId() {
    std::lock_guard g(Sys().lock);
    return Sys().pid;
}

uint64_t SystemTimeNow() {
    std::lock_guard g(Sys().lock);
    return Sys().systemTime;
}

LocalTime LocalTimeNow() {
    std::lock_guard g(Sys().lock);
    return Sys().localTime;
}

std::wstring CommandLine() {
    std::lock_guard g(Sys().lock);
    return Sys().commandLine;
}

std::wstring ModulePath() {
    std::lock_guard g(Sys().lock);
    return Sys().modulePath;
}

bool GetEnvironment(const wchar_t* name, std::wstring* value) {
    std::lock_guard g(Sys().lock);
    auto it = Sys().env.find(name);
    if (it == Sys().env.end() || it->second.size() >= 260) return Fail(203);
    *value = it->second;
    return true;
}

uint16_t UserDefaultUiLanguage() {
    std::lock_guard g(Sys().lock);
    return Sys().uiLanguage;
}

uint32_t LastError() { return t_lastError; }

FileHandle OpenFile(const std::wstring& path, FileOpen mode, uint32_t share) {
    std::lock_guard g(Sys().lock);
    FakeSystem& s = Sys();
    if (Injected(fake::FakeOp::Open)) return nullptr;
    std::wstring key = Key(path);
    bool reading = mode == FileOpen::ReadExisting || mode == FileOpen::ReadSequential;
    auto it = s.nodes.find(key);
    if (it != s.nodes.end() && it->second.folder) return Fail(kErrorAccessDenied), nullptr;
    if (reading && it == s.nodes.end())
        return Fail(FolderExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound), nullptr;
    if (!reading && it == s.nodes.end() && !FolderExists(ParentKey(key))) return Fail(kErrorPathNotFound), nullptr;
    if (!reading && it != s.nodes.end() && (it->second.attributes & kAttrReadOnly))
        return Fail(kErrorAccessDenied), nullptr;
    if (ShareConflict(key, reading, !reading, false, share)) return Fail(kErrorSharingViolation), nullptr;
    if (it == s.nodes.end()) {
        Node n;
        n.path = path;
        it = s.nodes.emplace(key, n).first;
    }
    if (mode == FileOpen::CreateAlways) it->second.data.clear();
    if (!reading) it->second.lastWriteTime = s.systemTime;
    if (reading) s.readOpens++;
    OpenedFile f;
    f.key = key;
    f.read = reading;
    f.write = !reading;
    f.append = mode == FileOpen::AppendAlways;
    f.share = share;
    uintptr_t h = s.nextHandle++;
    s.files[h] = f;
    return reinterpret_cast<FileHandle>(h);
}

bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    std::lock_guard g(Sys().lock);
    *got = 0;
    if (Injected(fake::FakeOp::Read)) return false;
    OpenedFile* f = FindOpen(file);
    if (!f || !f->read) return Fail(kErrorInvalidHandle);
    const std::string& data = Sys().nodes[f->key].data;
    size_t n = std::min<size_t>(size, data.size() > f->position ? data.size() - f->position : 0);
    std::copy_n(data.data() + f->position, n, static_cast<char*>(buffer));
    f->position += n;
    *got = static_cast<uint32_t>(n);
    return true;
}

bool WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    std::lock_guard g(Sys().lock);
    *written = 0;
    if (Injected(fake::FakeOp::Write)) return false;
    OpenedFile* f = FindOpen(file);
    if (!f || !f->write) return Fail(kErrorInvalidHandle);
    Node& n = Sys().nodes[f->key];
    if (f->append) f->position = n.data.size();
    if (n.data.size() < f->position + size) n.data.resize(f->position + size);
    std::copy_n(static_cast<const char*>(data), size, n.data.begin() + static_cast<long>(f->position));
    f->position += size;
    n.lastWriteTime = Sys().systemTime;
    *written = size;
    return true;
}

bool FlushFile(FileHandle file) {
    std::lock_guard g(Sys().lock);
    if (Injected(fake::FakeOp::Flush)) return false;
    return FindOpen(file) ? true : Fail(kErrorInvalidHandle);
}

void CloseFile(FileHandle file) {
    std::lock_guard g(Sys().lock);
    Sys().files.erase(reinterpret_cast<uintptr_t>(file));
}

bool GetFileInfo(const std::wstring& path, FileInfo* info) {
    std::lock_guard g(Sys().lock);
    if (Injected(fake::FakeOp::GetInfo)) return false;
    std::wstring key = Key(path);
    if (IsDriveRoot(key)) {
        *info = FileInfo{kAttrDirectory, 0, 0};
        return true;
    }
    auto it = Sys().nodes.find(key);
    if (it == Sys().nodes.end()) return Fail(FolderExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound);
    info->attributes = it->second.attributes;
    info->size = it->second.folder ? 0 : it->second.data.size();
    info->lastWriteTime = it->second.lastWriteTime;
    return true;
}

bool SetFileAttributesTo(const std::wstring& path, uint32_t attributes) {
    std::lock_guard g(Sys().lock);
    auto it = Sys().nodes.find(Key(path));
    if (it == Sys().nodes.end()) return Fail(kErrorFileNotFound);
    uint32_t keep = it->second.attributes & (kAttrDirectory | kAttrReparsePoint);
    it->second.attributes = (attributes == kAttrNormal && keep) ? keep : (attributes | keep);
    return true;
}

bool CreateFolder(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    if (Injected(fake::FakeOp::CreateFolder)) return false;
    std::wstring key = Key(path);
    if (IsDriveRoot(key) || Sys().nodes.count(key)) return Fail(kErrorAlreadyExists);
    if (!FolderExists(ParentKey(key))) return Fail(kErrorPathNotFound);
    Node n;
    n.folder = true;
    n.path = path;
    n.attributes = kAttrDirectory;
    Sys().nodes[key] = n;
    return true;
}

bool DeleteFileAt(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    if (Injected(fake::FakeOp::Delete)) return false;
    std::wstring key = Key(path);
    auto it = Sys().nodes.find(key);
    if (it == Sys().nodes.end()) return Fail(kErrorFileNotFound);
    if (it->second.folder || (it->second.attributes & kAttrReadOnly)) return Fail(kErrorAccessDenied);
    if (ShareConflict(key, false, false, true, 0)) return Fail(kErrorSharingViolation);
    Sys().nodes.erase(it);
    return true;
}

bool MoveFileTo(const std::wstring& from, const std::wstring& to, uint32_t flags) {
    std::lock_guard g(Sys().lock);
    if (Injected(fake::FakeOp::Move)) return false;
    std::wstring src = Key(from), dst = Key(to);
    auto it = Sys().nodes.find(src);
    if (it == Sys().nodes.end()) return Fail(kErrorFileNotFound);
    if (!FolderExists(ParentKey(dst))) return Fail(kErrorPathNotFound);
    if (ShareConflict(src, false, false, true, 0)) return Fail(kErrorSharingViolation);
    auto target = Sys().nodes.find(dst);
    if (target != Sys().nodes.end() && src != dst) {
        if (!(flags & kMoveReplaceExisting)) return Fail(kErrorAlreadyExists);
        if (target->second.folder || (target->second.attributes & kAttrReadOnly)) return Fail(kErrorAccessDenied);
        if (ShareConflict(dst, false, false, true, 0)) return Fail(kErrorAccessDenied);
    }
    Node n = it->second;
    n.path = to;
    Sys().nodes.erase(src);
    Sys().nodes[dst] = n;
    return true;
}

uint32_t ShortPathName(const std::wstring& path, std::wstring* shortPath) {
    std::lock_guard g(Sys().lock);
    std::wstring key = Key(path);
    if (!FolderExists(key) && !Sys().nodes.count(key)) return Fail(kErrorFileNotFound), 0;
    std::wstring result = path;
    auto it = Sys().shortNames.find(key);
    if (it != Sys().shortNames.end()) {
        if (!it->second.second) return Fail(kErrorAccessDenied), 0;
        result = it->second.first;
    }
    if (result.size() >= 260) return static_cast<uint32_t>(result.size() + 1);
    *shortPath = result;
    return static_cast<uint32_t>(result.size());
}

bool FitsAnsiCodePage(const std::wstring& text) {
    std::lock_guard g(Sys().lock);
    if (text.size() > 520) return false;
    for (wchar_t c : text)
        if (c > Sys().ansiLimit) return false;
    return true;
}

bool CreateOwnerOnlyFolder(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    if (!CreateFolder(path)) return false;
    Sys().nodes[Key(path)].ownerOnly = true;
    return true;
}

bool OwnedByCurrentUser(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    auto it = Sys().nodes.find(Key(path));
    return it != Sys().nodes.end() && it->second.ownedByUser;
}

std::vector<ProcessEntry> ListProcesses() {
    std::lock_guard g(Sys().lock);
    std::vector<ProcessEntry> list;
    for (auto& p : Sys().processes) {
        if (!p.running) continue;
        size_t slash = p.imagePath.rfind(L'\\');
        list.push_back({p.pid, slash == std::wstring::npos ? p.imagePath : p.imagePath.substr(slash + 1)});
    }
    return list;
}

bool ProcessHasVisibleWindow(uint32_t pid) {
    std::lock_guard g(Sys().lock);
    const fake::FakeProcess* p = fake::FindProcess(pid);
    return p && p->visibleWindow;
}

ProcessHandle OpenProcessForClose(uint32_t pid) {
    std::lock_guard g(Sys().lock);
    const fake::FakeProcess* p = fake::FindProcess(pid);
    if (!p || !p->canOpen) return Fail(kErrorAccessDenied), nullptr;
    uintptr_t h = Sys().nextHandle++;
    Sys().processHandles[h] = pid;
    return reinterpret_cast<ProcessHandle>(h);
}

namespace {
fake::FakeProcess* ProcessFromHandle(ProcessHandle h) {
    auto it = Sys().processHandles.find(reinterpret_cast<uintptr_t>(h));
    if (it == Sys().processHandles.end()) return nullptr;
    for (auto& p : Sys().processes)
        if (p.pid == it->second) return &p;
    return nullptr;
}
} // namespace

bool ProcessImagePath(ProcessHandle process, std::wstring* path) {
    std::lock_guard g(Sys().lock);
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    *path = p->imagePath;
    return true;
}

bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime) {
    std::lock_guard g(Sys().lock);
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    *creationTime = p->creationTime;
    return true;
}

bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode) {
    std::lock_guard g(Sys().lock);
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p || !p->running) return Fail(kErrorAccessDenied);
    p->running = false;
    p->terminated = true;
    p->exitCode = exitCode;
    return true;
}

bool WaitForProcess(ProcessHandle process, uint32_t ms) {
    std::lock_guard g(Sys().lock);
    fake::FakeProcess* p = ProcessFromHandle(process);
    if (!p) return Fail(kErrorInvalidHandle);
    if (p->running) fake::AdvanceTime(ms);
    return !p->running;
}

void CloseProcess(ProcessHandle process) {
    std::lock_guard g(Sys().lock);
    Sys().processHandles.erase(reinterpret_cast<uintptr_t>(process));
}

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder) {
    std::lock_guard g(Sys().lock);
    if (Sys().failStart) return Fail(kErrorFileNotFound);
    Sys().started.push_back({application, commandLine, workingFolder});
    return true;
}

bool StartDetachedThread(void (*entry)()) {
    {
        std::lock_guard g(Sys().lock);
        Sys().recordedThreads++;
        if (!Sys().runThreads) return true;
    }
    std::thread(entry).detach();
    return true;
}

MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted) {
    std::lock_guard g(Sys().lock);
    MutexState& m = Sys().mutexes[name];
    *alreadyExisted = m.elsewhere;
    if (!m.elsewhere) m.owned = true;
    t_lastError = m.elsewhere ? kErrorAlreadyExists : 0;
    return reinterpret_cast<MutexHandle>(&m);
}

WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms) {
    std::lock_guard g(Sys().lock);
    auto* m = static_cast<MutexState*>(mutex);
    if (!m->elsewhere) return WaitResult::Acquired;
    if (m->result == WaitResult::TimedOut || m->waitMs > ms) {
        fake::AdvanceTime(ms);
        return WaitResult::TimedOut;
    }
    fake::AdvanceTime(m->waitMs);
    if (m->result == WaitResult::Acquired || m->result == WaitResult::Abandoned) m->owned = true;
    return m->result;
}

Rect PrimaryWorkArea() {
    std::lock_guard g(Sys().lock);
    return Sys().workArea;
}

float ScreenScale() {
    std::lock_guard g(Sys().lock);
    return Sys().scale;
}

WindowHandle FindTopWindowByClass(const wchar_t* className) {
    std::lock_guard g(Sys().lock);
    for (auto& w : Sys().foreignWindows)
        if (w == className) return reinterpret_cast<WindowHandle>(&w);
    return nullptr;
}

void RestoreAndBringForward(WindowHandle) {
    std::lock_guard g(Sys().lock);
    Sys().broughtForward++;
}

WindowHandle CreateMainWindow(const MainWindowSpec& spec) {
    std::lock_guard g(Sys().lock);
    auto w = std::make_unique<fake::WindowRecord>();
    w->className = spec.className;
    w->title = spec.title;
    w->x = spec.x;
    w->y = spec.y;
    w->width = spec.width;
    w->height = spec.height;
    w->cornerSize = spec.cornerSize;
    Sys().mainWindow = std::move(w);
    return Sys().mainWindow.get();
}

void PostToWindow(WindowHandle window, uint32_t message) {
    void (*hook)(uint32_t) = nullptr;
    {
        std::lock_guard g(Sys().lock);
        if (!window || window != Sys().mainWindow.get()) return;
        Sys().mainWindow->posted.push_back(message);
        hook = Sys().postHook;
    }
    if (hook) hook(message);
}

void RepaintWindow(WindowHandle window) {
    std::lock_guard g(Sys().lock);
    if (window && window == Sys().mainWindow.get()) Sys().mainWindow->repaints++;
}

void MoveWindowTo(WindowHandle window, int x, int y, int width, int height) {
    std::lock_guard g(Sys().lock);
    if (!window || window != Sys().mainWindow.get()) return;
    auto& w = *Sys().mainWindow;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
}

void ReshapeWindow(WindowHandle window, int, int, int cornerSize) {
    std::lock_guard g(Sys().lock);
    if (window && window == Sys().mainWindow.get()) Sys().mainWindow->cornerSize = cornerSize;
}

void DestroyMainWindow(WindowHandle window) {
    std::lock_guard g(Sys().lock);
    if (window && window == Sys().mainWindow.get()) Sys().mainWindow->destroyed = true;
}

void PostQuit() {}
void RunMessageLoop() {}

bool OpenWithShell(const std::wstring& target) {
    std::lock_guard g(Sys().lock);
    Sys().shellOpened.push_back(target);
    return true;
}

void SetHandCursor(bool hand) {
    std::lock_guard g(Sys().lock);
    Sys().handCursor = hand;
}

void MinimiseWindow(WindowHandle window) {
    std::lock_guard g(Sys().lock);
    if (window && window == Sys().mainWindow.get()) Sys().mainWindow->minimised = true;
}

void SetTopmost(WindowHandle window, bool topmost) {
    std::lock_guard g(Sys().lock);
    if (!window || window != Sys().mainWindow.get()) return;
    Sys().mainWindow->topmost = topmost;
    Sys().mainWindow->topmostChanges++;
}

int ShowPopupMenu(WindowHandle, const std::vector<MenuItem>& items, int clientX, int clientY) {
    std::lock_guard g(Sys().lock);
    Sys().menus.push_back({items, clientX, clientY});
    int command = Sys().nextMenuCommand;
    Sys().nextMenuCommand = 0;
    // A greyed item cannot be chosen.
    for (const MenuItem& item : items)
        if (item.command == command && item.grayed) return 0;
    return command;
}

} // namespace plat

// =============================================================================
// fake:: control surface
// =============================================================================

namespace fake {

void Reset() {
    FakeSystem& s = Sys();
    std::lock_guard g(s.lock);
    s.tick = 0;
    s.systemTime = 133'000'000'000'000'000ULL;  // early 2022
    s.localTime = {2024, 3, 7, 18, 4, 9};
    s.pid = 5120;
    s.commandLine = L"\"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe\"";
    s.modulePath = L"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe";
    s.env.clear();
    s.uiLanguage = 0x0409;
    s.nodes.clear();
    s.shortNames.clear();
    s.ansiLimit = 0xFF;
    s.files.clear();
    s.faults.clear();
    s.calls.clear();
    s.readOpens = 0;
    s.processes.clear();
    s.processHandles.clear();
    s.started.clear();
    s.failStart = false;
    s.mutexes.clear();
    s.foreignWindows.clear();
    s.broughtForward = 0;
    s.workArea = {0, 0, 1920, 1040};
    s.scale = 1.0f;
    s.mainWindow.reset();
    s.shellOpened.clear();
    s.handCursor = false;
    s.nextMenuCommand = 0;
    s.menus.clear();
    s.scheduled.clear();
    s.postHook = nullptr;
    s.runThreads = false;
    s.recordedThreads = 0;
    t_lastError = 0;
    ResetNetwork();
}

void SetTick(uint32_t tick) {
    std::lock_guard g(Sys().lock);
    Sys().tick = tick;
}

void AdvanceTime(uint32_t ms) {
    std::lock_guard g(Sys().lock);
    FakeSystem& s = Sys();
    s.tick += ms;
    s.systemTime += static_cast<uint64_t>(ms) * 10'000;
    for (size_t i = 0; i < s.scheduled.size();) {
        if (s.scheduled[i].first <= s.tick) {
            void (*action)() = s.scheduled[i].second;
            s.scheduled.erase(s.scheduled.begin() + static_cast<long>(i));
            action();
        } else {
            ++i;
        }
    }
}

void AtTick(uint32_t tick, void (*action)()) {
    std::lock_guard g(Sys().lock);
    Sys().scheduled.push_back({tick, action});
}

void SetSystemTime(uint64_t fileTime) {
    std::lock_guard g(Sys().lock);
    Sys().systemTime = fileTime;
}

void SetLocalTime(const plat::LocalTime& time) {
    std::lock_guard g(Sys().lock);
    Sys().localTime = time;
}

void SetProcessId(uint32_t pid) {
    std::lock_guard g(Sys().lock);
    Sys().pid = pid;
}

void SetCommandLine(const std::wstring& commandLine) {
    std::lock_guard g(Sys().lock);
    Sys().commandLine = commandLine;
}

void SetModulePath(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    Sys().modulePath = path;
}

void SetEnvironment(const std::wstring& name, const std::wstring& value) {
    std::lock_guard g(Sys().lock);
    Sys().env[name] = value;
}

void UnsetEnvironment(const std::wstring& name) {
    std::lock_guard g(Sys().lock);
    Sys().env.erase(name);
}

void SetUiLanguage(uint16_t langId) {
    std::lock_guard g(Sys().lock);
    Sys().uiLanguage = langId;
}

void PutFolder(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    MakeParents(path + L"\\x");
}

void PutFile(const std::wstring& path, const std::string& bytes, uint64_t lastWriteTime) {
    std::lock_guard g(Sys().lock);
    MakeParents(path);
    Node n;
    n.path = path;
    n.data = bytes;
    n.lastWriteTime = lastWriteTime;
    Sys().nodes[Key(path)] = n;
}

bool GetFile(const std::wstring& path, std::string* bytes) {
    std::lock_guard g(Sys().lock);
    auto it = Sys().nodes.find(Key(path));
    if (it == Sys().nodes.end() || it->second.folder) return false;
    *bytes = it->second.data;
    return true;
}

bool Exists(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    return Sys().nodes.count(Key(path)) != 0;
}

bool IsFolder(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    return FolderExists(Key(path));
}

void SetAttributes(const std::wstring& path, uint32_t attributes) {
    std::lock_guard g(Sys().lock);
    Sys().nodes[Key(path)].attributes = attributes;
}

void SetOwnedByCurrentUser(const std::wstring& path, bool owned) {
    std::lock_guard g(Sys().lock);
    Sys().nodes[Key(path)].ownedByUser = owned;
}

bool CreatedOwnerOnly(const std::wstring& path) {
    std::lock_guard g(Sys().lock);
    auto it = Sys().nodes.find(Key(path));
    return it != Sys().nodes.end() && it->second.ownerOnly;
}

void SetShortPathName(const std::wstring& path, const std::wstring& shortPath, bool available) {
    std::lock_guard g(Sys().lock);
    Sys().shortNames[Key(path)] = {shortPath, available};
}

void SetAnsiLimit(wchar_t highestFitting) {
    std::lock_guard g(Sys().lock);
    Sys().ansiLimit = highestFitting;
}

void HoldOpen(const std::wstring& path, bool forWrite, uint32_t share) {
    std::lock_guard g(Sys().lock);
    OpenedFile f;
    f.key = Key(path);
    f.read = !forWrite;
    f.write = forWrite;
    f.share = share;
    f.held = true;
    Sys().files[Sys().nextHandle++] = f;
}

void ReleaseHeld() {
    std::lock_guard g(Sys().lock);
    for (auto it = Sys().files.begin(); it != Sys().files.end();)
        it = it->second.held ? Sys().files.erase(it) : std::next(it);
}

std::vector<std::wstring> ListFiles() {
    std::lock_guard g(Sys().lock);
    std::vector<std::wstring> list;
    for (auto& [k, n] : Sys().nodes)
        if (!n.folder) list.push_back(n.path);
    return list;
}

void FailNth(FakeOp op, int nth, uint32_t error) {
    std::lock_guard g(Sys().lock);
    Sys().faults[op].push_back({nth, error});
}

int CallCount(FakeOp op) {
    std::lock_guard g(Sys().lock);
    return Sys().calls[op];
}

int OpenForReadCount() {
    std::lock_guard g(Sys().lock);
    return Sys().readOpens;
}

void AddProcess(const FakeProcess& process) {
    std::lock_guard g(Sys().lock);
    Sys().processes.push_back(process);
}

const FakeProcess* FindProcess(uint32_t pid) {
    std::lock_guard g(Sys().lock);
    for (auto& p : Sys().processes)
        if (p.pid == pid) return &p;
    return nullptr;
}

const std::vector<StartedProcess>& StartedProcesses() { return Sys().started; }

void FailProcessStart(bool fail) {
    std::lock_guard g(Sys().lock);
    Sys().failStart = fail;
}

void SetRunThreads(bool run) {
    std::lock_guard g(Sys().lock);
    Sys().runThreads = run;
}

int RecordedThreadCount() {
    std::lock_guard g(Sys().lock);
    return Sys().recordedThreads;
}

void SetMutexHeldElsewhere(const std::wstring& name, plat::WaitResult result, uint32_t waitMs) {
    std::lock_guard g(Sys().lock);
    MutexState& m = Sys().mutexes[name];
    m.elsewhere = true;
    m.result = result;
    m.waitMs = waitMs;
}

bool OwnsMutex(const std::wstring& name) {
    std::lock_guard g(Sys().lock);
    auto it = Sys().mutexes.find(name);
    return it != Sys().mutexes.end() && it->second.owned;
}

void AddForeignWindow(const std::wstring& className) {
    std::lock_guard g(Sys().lock);
    Sys().foreignWindows.push_back(className);
}

int BroughtForwardCount() {
    std::lock_guard g(Sys().lock);
    return Sys().broughtForward;
}

void SetScreen(const plat::Rect& workArea, float scale) {
    std::lock_guard g(Sys().lock);
    Sys().workArea = workArea;
    Sys().scale = scale;
}

const WindowRecord* MainWindow() {
    std::lock_guard g(Sys().lock);
    return Sys().mainWindow.get();
}

void OnPost(void (*hook)(uint32_t message)) {
    std::lock_guard g(Sys().lock);
    Sys().postHook = hook;
}

std::vector<std::wstring> OpenedWithShell() {
    std::lock_guard g(Sys().lock);
    return Sys().shellOpened;
}

} // namespace fake

namespace fake {

bool HandCursor() {
    std::lock_guard g(Sys().lock);
    return Sys().handCursor;
}

void SetNextMenuCommand(int command) {
    std::lock_guard g(Sys().lock);
    Sys().nextMenuCommand = command;
}

const std::vector<ShownMenu>& MenusShown() { return Sys().menus; }

} // namespace fake
