// downloads.cfg: the player's download speed limit, in the user data folder
// only. One line: the limit in MB/s as decimal digits, then CR LF ("5\r\n");
// 0 is no limit. The game never reads it: it is the launcher's own setting,
// which start-up hands to the downloads and the settings panel's Apply
// writes. A missing file, a value that is not one of the steps of the
// Downloads tab's row, or anything that cannot be read gives no limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The limit a file holds: ASCII digits (a UTF-8 byte-order mark before them
// is skipped, as Notepad may write one), then nothing, LF or CR LF; the
// value must be one of the row's steps. Anything else gives 0.
int32_t DownloadSpeedLimitFromBytes(std::string_view bytes);
// "5\r\n".
std::string FormatDownloadSpeedLimit(int32_t megabytesPerSecond);
// Whether `megabytesPerSecond` is a pill of the Downloads tab's row.
bool IsDownloadSpeedStep(int32_t megabytesPerSecond);

// What the downloads are told: MB/s in bytes a second (1 MB = 1,000,000
// bytes, as the status card counts); 0 and below: no limit.
constexpr uint64_t BytesPerSecondFromLimit(int32_t megabytesPerSecond) {
    return megabytesPerSecond > 0 ? static_cast<uint64_t>(megabytesPerSecond) * 1'000'000 : 0;
}

// The limit downloads.cfg of the user data folder holds; 0 with no user data
// folder (empty path) or no readable file.
int32_t ReadDownloadSpeedLimit(const std::wstring& userDataFolder);
// Writes downloads.cfg whole through a ".tmp" file moved over it, when there
// is a user data folder. False when it could not be written (the old file
// stays as it was); the caller's limit holds for this run all the same.
bool SaveDownloadSpeedLimit(const std::wstring& userDataFolder, int32_t megabytesPerSecond);
