// The stand-ins' shared Win32 helpers: own folder, options, record lines.
// See standin_win32.h.
#include "tests/standins/standin_win32.h"

#include <windows.h>

#include <vector>

std::wstring OwnPath() {
    std::vector<wchar_t> buffer(32768);
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path cut to fit is reported as a length equal to the buffer size, so that counts as a
    // failure too.
    if (n == 0 || n >= buffer.size()) return L"";
    return std::wstring(buffer.data(), n);
}

std::wstring OwnFolder() {
    std::wstring path = OwnPath();
    size_t slash = path.find_last_of(L'\\');
    // Keeps the backslash, so a file name can be added directly. A path without one gives an empty
    // folder.
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

namespace {

// Returns at most `limit` bytes. A file that is missing, unreadable or empty gives an empty
// string, which parses to no options.
std::string ReadStart(const std::wstring& path, size_t limit) {
    std::string bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(limit);
    DWORD got = 0;
    if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(limit), &got, nullptr)) got = 0;
    // Cuts the buffer to what was read; otherwise the unused rest would stay as zero bytes.
    bytes.resize(got);
    ::CloseHandle(file);
    return bytes;
}

// Options are ASCII; anything else cannot form a key or a number anyway.
std::string AsciiFromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

StandinOptions LoadStandinOptions(const std::wstring& configPath, const wchar_t* environmentName) {
    StandinOptions options;
    ParseStandinOptions(ReadStart(configPath, kOptionsMaxBytes), &options);
    // 32,767 units is the longest variable Windows has; Wine refuses larger
    // buffers outright.
    std::vector<wchar_t> value(32767);
    DWORD n = ::GetEnvironmentVariableW(environmentName, value.data(), static_cast<DWORD>(value.size()));
    // Zero means the variable is missing or empty. When the buffer is too small, the call returns
    // the size it needs, so the second test keeps that from being used as a length.
    if (n > 0 && n < value.size())
        ParseStandinOptions(AsciiFromWide(std::wstring_view(value.data(), n)), &options);
    return options;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return "";
    // The first call only measures. The length is passed in, so no terminating zero is counted or
    // written.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::string PriorityName() {
    switch (::GetPriorityClass(::GetCurrentProcess())) {
    case IDLE_PRIORITY_CLASS:
        return "idle";
    case BELOW_NORMAL_PRIORITY_CLASS:
        return "below_normal";
    case NORMAL_PRIORITY_CLASS:
        return "normal";
    case ABOVE_NORMAL_PRIORITY_CLASS:
        return "above_normal";
    case HIGH_PRIORITY_CLASS:
        return "high";
    case REALTIME_PRIORITY_CLASS:
        return "realtime";
    default:
        return "unknown";
    }
}

namespace {

// Milliseconds since 1970 (UTC) of a FILETIME: the clock that a test on the
// same machine reads as wall time.
uint64_t UnixMsFromFileTime(FILETIME time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    // A FILETIME counts 100 ns steps from 1601. The subtraction moves the start to 1970, and 10000
    // steps make one millisecond.
    return (ticks - 116444736000000000ULL) / 10000;
}

uint64_t NowUnixMs() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return UnixMsFromFileTime(now);
}

uint64_t CreatedUnixMs() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return UnixMsFromFileTime(created);
}

} // namespace

std::string StartRecord(const std::string& fields) {
    std::vector<wchar_t> cwd(32768);
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
    // A length at or above the buffer size is the size needed, not text that was written, so cwd
    // is left empty.
    if (n >= cwd.size()) n = 0;
    std::wstring command = ::GetCommandLineW();
    // A line end inside the command would split the record in two for its readers.
    for (wchar_t& c : command) {
        if (c == L'\r' || c == L'\n') c = L'?';
    }
    // No tab is added before `fields`, so a non-empty one must bring its own.
    return "pid=" + std::to_string(::GetCurrentProcessId()) +
           "\tcreated_ms=" + std::to_string(CreatedUnixMs()) + "\tpriority=" + PriorityName() + fields +
           "\tcwd=" + Utf8FromWide(std::wstring_view(cwd.data(), n)) + "\tcommand=" + Utf8FromWide(command);
}

std::string EventRecord(const char* name, const std::string& fields) {
    return "pid=" + std::to_string(::GetCurrentProcessId()) + "\ttime_ms=" + std::to_string(NowUnixMs()) +
           "\tevent=" + name + fields;
}

void AppendRecord(const std::wstring& path, const std::string& line) {
    std::string bytes = line + "\n";
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 200; attempt++) {
        // Share mode 0 makes this open fail while another process has the file open, even for
        // reading. The append right puts the bytes at the end of the file.
        file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        // Only a sharing conflict is worth another try; any other error ends the loop at once.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) break;
        ::Sleep(10);
    }
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}
