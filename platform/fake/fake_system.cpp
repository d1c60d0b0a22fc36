// The fake clock, process identity and environment; see fake_system.h.
#include "platform/fake/fake_internal.h"

#include <map>
#include <vector>

namespace {

using fake::internal::Lock;

struct SystemState {
    uint32_t tick = 0;
    uint64_t systemTime = 133'000'000'000'000'000ULL; // early 2022
    // Stands apart from systemTime: AdvanceTime leaves it alone, so it changes only through
    // SetLocalTime or a reset.
    plat::LocalTime localTime{2024, 3, 7, 18, 4, 9};
    std::vector<std::pair<uint32_t, void (*)()>> scheduled; // tick -> action, run once
    uint32_t pid = 5120;
    std::wstring commandLine = L"\"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe\"";
    std::wstring modulePath = L"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe";
    std::map<std::wstring, std::wstring> env;
    uint16_t uiLanguage = 0x0409;
};

SystemState& S() {
    // Created on first use and never deleted, so it stays valid even while other statics are being
    // destroyed at exit.
    static SystemState* state = new SystemState();
    return *state;
}

} // namespace

namespace fake::internal {
void ResetSystem() {
    // Replacing the whole state also drops scheduled actions that have not run yet.
    S() = SystemState{};
}
} // namespace fake::internal

// =============================================================================
// plat:: implementation
// =============================================================================

namespace plat {

uint32_t TickCount() {
    std::lock_guard g(Lock());
    return S().tick;
}

// Returns without real waiting, but actions that fall due within the span run before it returns.
void SleepMs(uint32_t ms) {
    fake::AdvanceTime(ms);
}

uint64_t SystemTimeNow() {
    std::lock_guard g(Lock());
    return S().systemTime;
}

LocalTime LocalTimeNow() {
    std::lock_guard g(Lock());
    return S().localTime;
}

uint32_t CurrentProcessId() {
    std::lock_guard g(Lock());
    return S().pid;
}

std::wstring CommandLine() {
    std::lock_guard g(Lock());
    return S().commandLine;
}

std::wstring ModulePath() {
    std::lock_guard g(Lock());
    return S().modulePath;
}

bool GetEnvironment(const wchar_t* name, std::wstring* value) {
    std::lock_guard g(Lock());
    auto it = S().env.find(name);
    // A value of 260 characters or more is reported like a missing one (203,
    // ERROR_ENVVAR_NOT_FOUND), and *value stays untouched; 259 still fits.
    if (it == S().env.end() || it->second.size() >= 260) return fake::internal::Fail(203);
    *value = it->second;
    return true;
}

uint16_t UserDefaultUiLanguage() {
    std::lock_guard g(Lock());
    return S().uiLanguage;
}

uint32_t LastError() {
    return fake::internal::GetLastError();
}

} // namespace plat

// =============================================================================
// fake:: controls
// =============================================================================

namespace fake {

// Moves the tick alone: systemTime stays, and actions now due wait for the next AdvanceTime, for
// which 0 ms is enough.
void SetTick(uint32_t tick) {
    std::lock_guard g(Lock());
    S().tick = tick;
}

void AdvanceTime(uint32_t ms) {
    // Held while the actions run, so an action calling AtTick or AdvanceTime locks again on the
    // same thread; Lock() has to allow that.
    std::lock_guard g(Lock());
    SystemState& s = S();
    s.tick += ms;
    // FILETIME counts 100 ns units, 10,000 per millisecond. Without the cast the product would
    // overflow 32 bits from 429,497 ms on.
    s.systemTime += static_cast<uint64_t>(ms) * 10'000;
    // Due actions run in the order they were scheduled; an action may
    // schedule another or move the clock itself.
    for (size_t i = 0; i < s.scheduled.size();) {
        // The signed difference survives tick wraparound: an action for 0xFFFFFFF0 seen at tick
        // 0x10 gives 32, so it is due.
        if (static_cast<int32_t>(s.tick - s.scheduled[i].first) >= 0) {
            // Copied out and erased before the call, because the action may grow or shrink the
            // vector, and a nested AdvanceTime must not run it again.
            void (*action)() = s.scheduled[i].second;
            s.scheduled.erase(s.scheduled.begin() + static_cast<long>(i));
            action();
        } else {
            ++i;
        }
    }
}

// A tick already reached does not run the action here; the next AdvanceTime does.
void AtTick(uint32_t tick, void (*action)()) {
    std::lock_guard g(Lock());
    S().scheduled.push_back({tick, action});
}

void SetSystemTime(uint64_t fileTime) {
    std::lock_guard g(Lock());
    S().systemTime = fileTime;
}

void SetLocalTime(const plat::LocalTime& time) {
    std::lock_guard g(Lock());
    S().localTime = time;
}

void SetProcessId(uint32_t pid) {
    std::lock_guard g(Lock());
    S().pid = pid;
}

void SetCommandLine(const std::wstring& commandLine) {
    std::lock_guard g(Lock());
    S().commandLine = commandLine;
}

void SetModulePath(const std::wstring& path) {
    std::lock_guard g(Lock());
    S().modulePath = path;
}

void SetEnvironment(const std::wstring& name, const std::wstring& value) {
    std::lock_guard g(Lock());
    S().env[name] = value;
}

void UnsetEnvironment(const std::wstring& name) {
    std::lock_guard g(Lock());
    S().env.erase(name);
}

void SetUiLanguage(uint16_t langId) {
    std::lock_guard g(Lock());
    S().uiLanguage = langId;
}

} // namespace fake
