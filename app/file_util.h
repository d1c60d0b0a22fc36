// Whole-file helpers over the platform seam, for the small files that the
// launcher reads once and writes in one call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Opens an existing file with read sharing and reads once, up to `maxBytes`.
// False when it cannot be opened or the read fails.
bool ReadFilePrefix(const std::wstring& path, size_t maxBytes, std::string* bytes);

// Creates or truncates the file (write access, no sharing) and writes the
// bytes in one call. False when it cannot be created or fully written.
bool WriteSmallFile(const std::wstring& path, std::string_view bytes);
