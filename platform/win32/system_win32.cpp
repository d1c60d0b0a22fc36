// Win32 backend: clock, process identity, environment and files.
#include "platform/platform.h"

#include <windows.h>

namespace plat {

uint32_t TickCount() { return ::GetTickCount(); }
void SleepMs(uint32_t ms) { ::Sleep(ms); }
uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

uint64_t SystemTimeNow() {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

LocalTime LocalTimeNow() {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

std::wstring CommandLine() { return ::GetCommandLineW(); }

std::wstring ModulePath() {
    wchar_t buffer[260];
    DWORD n = ::GetModuleFileNameW(nullptr, buffer, 260);
    return (n == 0 || n >= 260) ? std::wstring() : std::wstring(buffer, n);
}

bool GetEnvironment(const wchar_t* name, std::wstring* value) {
    wchar_t buffer[260];
    DWORD n = ::GetEnvironmentVariableW(name, buffer, 260);
    if (n == 0 || n >= 260) return false;
    value->assign(buffer, n);
    return true;
}

uint16_t UserDefaultUiLanguage() { return ::GetUserDefaultUILanguage(); }
uint32_t LastError() { return ::GetLastError(); }

FileHandle OpenFile(const std::wstring& path, FileOpen mode, uint32_t share) {
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING, flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case FileOpen::ReadExisting: break;
    case FileOpen::ReadSequential: flags |= FILE_FLAG_SEQUENTIAL_SCAN; break;
    case FileOpen::CreateAlways: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case FileOpen::AppendAlways: access = FILE_APPEND_DATA; disposition = OPEN_ALWAYS; break;
    }
    DWORD shareMode = ((share & kShareRead) ? FILE_SHARE_READ : 0) | ((share & kShareWrite) ? FILE_SHARE_WRITE : 0) |
                      ((share & kShareDelete) ? FILE_SHARE_DELETE : 0);
    HANDLE h = ::CreateFileW(path.c_str(), access, shareMode, nullptr, disposition, flags, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    DWORD n = 0;
    BOOL ok = ::ReadFile(file, buffer, size, &n, nullptr);
    *got = n;
    return ok != FALSE;
}

bool WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    DWORD n = 0;
    BOOL ok = ::WriteFile(file, data, size, &n, nullptr);
    *written = n;
    return ok != FALSE;
}

bool FlushFile(FileHandle file) { return ::FlushFileBuffers(file) != FALSE; }
void CloseFile(FileHandle file) { ::CloseHandle(file); }

bool GetFileInfo(const std::wstring& path, FileInfo* info) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    info->attributes = data.dwFileAttributes;
    info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->lastWriteTime =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool SetFileAttributesTo(const std::wstring& path, uint32_t attributes) {
    return ::SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

bool CreateFolder(const std::wstring& path) { return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE; }
bool DeleteFileAt(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != FALSE; }

bool MoveFileTo(const std::wstring& from, const std::wstring& to, uint32_t flags) {
    if (flags == 0) return ::MoveFileW(from.c_str(), to.c_str()) != FALSE;
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE;
}

uint32_t ShortPathName(const std::wstring& path, std::wstring* shortPath) {
    wchar_t buffer[260];
    DWORD n = ::GetShortPathNameW(path.c_str(), buffer, 260);
    if (n >= 1 && n <= 259) shortPath->assign(buffer, n);
    return n;
}

bool FitsAnsiCodePage(const std::wstring& text) {
    char buffer[520];
    BOOL usedDefault = FALSE;
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

} // namespace plat
