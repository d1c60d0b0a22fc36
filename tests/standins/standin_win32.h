// What the three stand-in programs share on Windows: where they live, their
// options (a file beside the exe, then an environment variable), and the
// record files through which the tests see how each was started.
//
// Record lines are UTF-8, one per line, fields "key=value" separated by tabs.
// Times are milliseconds since 1970 (UTC), the wall clock a test on the same
// machine reads. A start line is
//   pid=N  created_ms=T  priority=P  <fields of the program>  cwd=FOLDER  command=LINE
// with P one of idle, below_normal, normal, above_normal, high, realtime, and
// LINE the command line exactly as GetCommandLineW returns it, last so that
// it may hold tabs (a CR or LF in it, which no launcher writes, becomes '?').
// An event line is "pid=N  time_ms=T  event=NAME  <fields>".
#pragma once

#include "tests/standins/standin_logic.h"

#include <cstdint>
#include <string>
#include <string_view>

// The folder of the running exe, with its final backslash.
std::wstring OwnFolder();
// The full path of the running exe.
std::wstring OwnPath();

// Options from `configPath` (at most kOptionsMaxBytes of it; a missing file
// is no options), then from the environment variable `environmentName`,
// whose entries win.
StandinOptions LoadStandinOptions(const std::wstring& configPath, const wchar_t* environmentName);

std::string Utf8FromWide(std::wstring_view text);
// The name of this process's priority class, as in the record lines.
std::string PriorityName();
// A start line of this process; `fields` ("\tkey=value"...) go before cwd.
std::string StartRecord(const std::string& fields);
// An event line of this process: pid, "event=" + name, then `fields`.
std::string EventRecord(const char* name, const std::string& fields);
// Appends `line` and LF to the file, creating it. Writers of several
// processes take turns: the file is opened without sharing, retried for up
// to two seconds. Failure is silent, since a record must never stop a test
// program.
void AppendRecord(const std::wstring& path, const std::string& line);
