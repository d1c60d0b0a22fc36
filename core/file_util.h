// Whole-file helpers over the platform seam, for the files that the launcher
// reads in one piece and the small files it writes in one call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads a whole file of at most `maxBytes` bytes. False (and nothing read)
// when it cannot be opened, is larger, or a read fails.
bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string* bytes);

// Reads the first `maxBytes` bytes of a file (less when it is shorter), for
// the small configuration files of which only the start counts. False when
// it cannot be opened or the read fails.
bool ReadFilePrefix(const std::wstring& path, size_t maxBytes, std::string* bytes);

// Creates or truncates the file (write access, no sharing) and writes the
// bytes in one call. False when it cannot be created or fully written.
bool WriteSmallFile(const std::wstring& path, std::string_view bytes);

// Creates each missing folder between `root` and the file `targetPath`, so
// that a new file may sit several new levels deep. Nothing outside `root` is
// ever created; an existing folder is fine.
void CreateFoldersFor(const std::wstring& root, const std::wstring& targetPath);

// Replaces a file whose loss would matter: writes `path` + ".tmp" (no
// sharing) in one call, flushes it to the disk, closes it and moves it over
// `path` with write-through. A power cut at any moment leaves the old file
// or the new one, never a cut or empty one. On a failure the ".tmp" file is
// deleted (when it was made) and `path` keeps its old content.
bool ReplaceFileSafely(const std::wstring& path, std::string_view bytes);
