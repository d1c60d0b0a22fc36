// downloads.cfg; see download_limit.h.
#include "settings/download_limit.h"

#include "core/file_util.h"
#include "core/text.h"
#include "settings/game_settings.h"

namespace {

// Far above any such file; a larger one is not read.
constexpr size_t kFileLimit = 64;
// Enough digits for any step, with leading zeros to spare.
constexpr size_t kMaxDigits = 9;

// The folder must not be empty: the path would then be "\downloads.cfg", at the root of the
// current drive. Both callers return before this on an empty folder.
std::wstring PathIn(const std::wstring& userDataFolder) {
    return userDataFolder + L"\\downloads.cfg";
}

} // namespace

bool IsDownloadSpeedStep(int32_t megabytesPerSecond) {
    // The row's own options are the one list of steps, so a pill added there is accepted here too.
    // With no row, nothing is a step, and every file reads as 0.
    const SettingDescriptor* row = SettingFor(&GameSettings::downloadSpeedLimit);
    for (int i = 0; row != nullptr && i < row->optionCount; ++i)
        if (row->options[i].value == megabytesPerSecond) return true;
    return false;
}

int32_t DownloadSpeedLimitFromBytes(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    size_t digits = 0;
    while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9')
        ++digits;
    const std::string_view end = bytes.substr(digits);
    // The digit cap comes before the conversion: nine digits reach at most 999,999,999, which fits
    // int32_t. "0005\r\n" has 4 digits and the end "\r\n", so it goes on as 5; "5 \r\n" leaves "
    // \r\n" and gives 0.
    if (digits == 0 || digits > kMaxDigits || !(end.empty() || end == "\n" || end == "\r\n")) return 0;
    const int32_t value = IntFromDecimal(bytes.substr(0, digits));
    return IsDownloadSpeedStep(value) ? value : 0;
}

std::string FormatDownloadSpeedLimit(int32_t megabytesPerSecond) {
    // A negative limit is written as 0, since the reader takes no sign.
    return DecimalFromUnsigned(megabytesPerSecond > 0 ? static_cast<uint64_t>(megabytesPerSecond) : 0) +
           "\r\n";
}

int32_t ReadDownloadSpeedLimit(const std::wstring& userDataFolder) {
    if (userDataFolder.empty()) return 0;
    std::string bytes;
    if (!ReadWholeFile(PathIn(userDataFolder), kFileLimit, &bytes)) return 0;
    return DownloadSpeedLimitFromBytes(bytes);
}

bool SaveDownloadSpeedLimit(const std::wstring& userDataFolder, int32_t megabytesPerSecond) {
    if (userDataFolder.empty()) return false;
    return ReplaceFileSafely(PathIn(userDataFolder), FormatDownloadSpeedLimit(megabytesPerSecond));
}
