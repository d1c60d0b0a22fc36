// Fake backend controls: the file system. Windows path rules: case-insensitive,
// backslashes (slashes accepted), parents must exist, share modes enforced.
// Drive roots ("C:") always exist; PutFile and PutFolder create the parents.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

void PutFolder(const std::wstring& path);
void PutFile(const std::wstring& path, const std::string& bytes, uint64_t lastWriteTime = 1);
bool GetFile(const std::wstring& path, std::string* bytes);
bool Exists(const std::wstring& path);
bool IsFolder(const std::wstring& path);
void SetAttributes(const std::wstring& path, uint32_t attributes);
void SetOwnedByCurrentUser(const std::wstring& path, bool owned); // folders are the user's by default
bool CreatedOwnerOnly(const std::wstring& path);                  // made by CreateOwnerOnlyFolder
// Short names: by default a path's short form is itself. `available` false
// makes ShortPathName fail for it; otherwise `shortPath` is returned.
void SetShortPathName(const std::wstring& path, const std::wstring& shortPath, bool available = true);
// Texts that hold this character do not fit the ANSI code page (default: any
// character above U+00FF).
void SetAnsiLimit(wchar_t highestFitting);
// Holds a file open with the given share mode, as another process would.
void HoldOpen(const std::wstring& path, bool forWrite, uint32_t share);
void ReleaseHeld();
std::vector<std::wstring> ListFiles(); // every file path, for tests that look for leftovers
// What FreeDiskSpace reports for every volume (default: 1 TiB).
void SetFreeDiskSpace(uint64_t bytes);
int OpenForReadCount(); // opens with read access since Reset
// A power cut, the worst one the system allows. WatchPower takes the files
// as they are as being on the disk; from then on, only what is forced there
// stays: a file's content and name once flushed, a move written through (the
// moved file keeping only what was flushed of it), a folder made. CutPower
// puts the files back to that: writes not flushed are gone, moves and
// deletions not written through undone, files never flushed gone, open
// handles lost.
void WatchPower();
void CutPower();
// What CheckFileSignature says of this file (default: None).
void SetFileSignature(const std::wstring& path, plat::FileSignature signature);

struct MoveRecord {
    std::wstring from, to;
    uint32_t flags = 0; // plat::kMove* as passed
};
std::vector<MoveRecord> Moves(); // every successful move since Reset, in order

} // namespace fake
