// The install state: what the launcher last saw of each game file (size,
// last-write time, SHA-256), kept in "launcher.state" in the game folder so
// that an update run only hashes files that were added, resized or touched
// since the previous run.
//
// File format: UTF-8, LF line ends, no header, one record per line in
// UTF-16 code-unit order of the path:
//   <size> <lastWriteTime> <sha256> <path>
// e.g. "1048576 133512345678901234 9f86...0a08 data\maps\field.dat". The path
// is the last field and may contain spaces.
#pragma once

#include "core/text.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct InstallRecord {
    uint64_t size = 0;          // bytes when the digest was taken
    uint64_t lastWriteTime = 0; // FILETIME as one number (100 ns since 1601)
    std::string sha256;         // 64 lower-case hex characters (stored as read)
};

// Relative path (backslash-separated, as in the file list) -> record, in
// UTF-16 code-unit order, case-sensitive; also the order of the file's lines.
using InstallState = std::map<std::wstring, InstallRecord, Utf16Less>;

// Pure: the records of a state file's bytes. Lines without three spaces are
// dropped; unreadable numbers become 0; a later line for a path wins.
InstallState ParseInstallState(std::string_view bytes);
// Pure: the bytes of a state file for these records.
std::string FormatInstallState(const InstallState& state);

// Reads gameFolder + "launcher.state"; a missing or unreadable file gives an
// empty state (files are then hashed again, which costs only time).
InstallState LoadInstallState(const std::wstring& gameFolder);
// Writes "launcher.state.tmp", flushes it and moves it over "launcher.state".
// Any failure keeps the previous state file and is not reported: the next
// run simply hashes more.
void SaveInstallState(const InstallState& state, const std::wstring& gameFolder);
