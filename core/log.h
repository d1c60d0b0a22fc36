// The launcher log: %LOCALAPPDATA%\Arvenhal\launcher.log, one French line per
// event, callable from any thread, never failing visibly.
#pragma once

#include "platform/system.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t kLogSizeLimit = 262144; // a larger log is emptied before the next line

// Appends "YYYY-MM-DD hh:mm:ss [pid] message\r\n" in UTF-8. Loses the line
// silently when LOCALAPPDATA is not set or the file cannot be opened.
void WriteLog(std::wstring_view message);

// %LOCALAPPDATA%\Arvenhal\<name>, the folder made if missing; empty when
// LOCALAPPDATA is not set.
std::wstring LocalArvenhalFile(const wchar_t* name);

// The bytes of one line as written, prefix and CR LF included.
std::string FormatLogLine(const plat::LocalTime& time, uint32_t pid, std::wstring_view message);
