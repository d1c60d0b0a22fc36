// Fake backend controls: the clock, this process's identity and environment.
// The clock moves only when a test moves it or when the code sleeps or waits.
#pragma once

#include "platform/system.h"

#include <cstdint>
#include <string>

namespace fake {

void SetTick(uint32_t tick);
void AdvanceTime(uint32_t ms); // moves the tick and the system time, runs due actions
void SetSystemTime(uint64_t fileTime);
void SetLocalTime(const plat::LocalTime& time);
// Runs `action` once, on whichever thread moves the clock to or past `tick`.
void AtTick(uint32_t tick, void (*action)());

void SetProcessId(uint32_t pid);
void SetCommandLine(const std::wstring& commandLine);
void SetModulePath(const std::wstring& path);
void SetEnvironment(const std::wstring& name, const std::wstring& value);
void UnsetEnvironment(const std::wstring& name);
void SetUiLanguage(uint16_t langId);

} // namespace fake
