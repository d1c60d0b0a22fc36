// Win32 backend: clock, process identity, environment and UI language.
#include "platform/system.h"

#include <windows.h>

namespace plat {

// Wraps to zero after about 49.7 days, so elapsed time must come from unsigned subtraction.
uint32_t TickCount() {
    return ::GetTickCount();
}
void SleepMs(uint32_t ms) {
    ::Sleep(ms);
}
uint32_t CurrentProcessId() {
    return ::GetCurrentProcessId();
}

uint64_t SystemTimeNow() {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

LocalTime LocalTimeNow() {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

std::wstring CommandLine() {
    return ::GetCommandLineW();
}

std::wstring ModulePath() {
    wchar_t buffer[260];
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, 260);
    // A full buffer means a cut path: 259 characters is the longest returned, and anything longer
    // gives an empty string.
    return (n == 0 || n >= 260) ? std::wstring() : std::wstring(buffer, n);
}

bool GetEnvironment(const wchar_t* name, std::wstring* value) {
    wchar_t buffer[260];
    DWORD n = ::GetEnvironmentVariableW(name, buffer, 260);
    // Zero covers both an unset and an empty variable; for a value over 259 characters the call
    // returns the size it needs. Either way *value is left untouched.
    if (n == 0 || n >= 260) return false;
    value->assign(buffer, n);
    return true;
}

uint16_t UserDefaultUiLanguage() {
    return ::GetUserDefaultUILanguage();
}
uint32_t LastError() {
    return ::GetLastError();
}

} // namespace plat
