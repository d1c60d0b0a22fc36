// The platform seam: clock and process information. The tick count, the
// system and local time, this process's identity and command line, the
// environment and the UI language.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

uint32_t TickCount(); // milliseconds, wraps after 49.7 days
void SleepMs(uint32_t ms);
uint64_t SystemTimeNow(); // 100-ns intervals since 1601-01-01 UTC

struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime LocalTimeNow();

uint32_t CurrentProcessId();
std::wstring CommandLine(); // the whole process command line
std::wstring ModulePath();  // full path of the running executable, at most 260 characters
// Reads an environment variable into a 260-character buffer; false when it is
// not set (or does not fit).
bool GetEnvironment(const wchar_t* name, std::wstring* value);
uint16_t UserDefaultUiLanguage(); // LANGID; the low 10 bits are the primary language
uint32_t LastError();             // the error code of the last failed call on this thread

} // namespace plat
