// Win32 backend: process list, hidden-copy handling, process start and the
// single-instance mutex.
#include "platform/platform.h"

#include <windows.h>

#include <tlhelp32.h>

namespace plat {

// An empty list means that the query failed, since a snapshot would at least hold the calling
// process. Entries may be out of date by the time they are read: a listed process can already have
// ended.
std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return list;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        list.push_back({entry.th32ProcessID, entry.szExeFile});
    ::CloseHandle(snapshot);
    return list;
}

namespace {
// Carries the question into FindVisible and the answer out. It can live on the caller's stack
// because EnumWindows returns only after its last callback.
struct VisibleSearch {
    DWORD pid;
    bool found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<VisibleSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && ::IsWindowVisible(window)) {
        search->found = true;
        // Stopping early makes EnumWindows itself return FALSE, just as an error would, so the
        // answer travels in `found` and not in that return value.
        return FALSE;
    }
    return TRUE;
}
} // namespace

bool ProcessHasVisibleWindow(uint32_t pid) {
    VisibleSearch search{pid, false};
    ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

ProcessHandle OpenProcessForClose(uint32_t pid) {
    // Waiting, querying the path and times, and terminating each need one of these rights. If any
    // is refused the whole open fails and the result is null.
    return ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
}

bool ProcessImagePath(ProcessHandle process, std::wstring* path) {
    wchar_t buffer[1024];
    // In: the room in characters. Out: the length without the terminator, which assign relies on.
    // A path that does not fit fails the call and leaves `path` untouched.
    DWORD size = 1024;
    if (!::QueryFullProcessImageNameW(process, 0, buffer, &size)) return false;
    path->assign(buffer, size);
    return true;
}

bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
    *creationTime = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

// Termination is only requested here: the process may outlive the call briefly, so use
// WaitForProcess to learn when it has ended.
bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode) {
    return ::TerminateProcess(process, exitCode) != FALSE;
}

bool WaitForProcess(ProcessHandle process, uint32_t ms) {
    // False covers a failed wait as well as a timeout.
    return ::WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
}

void CloseProcess(ProcessHandle process) { ::CloseHandle(process); }

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring mutableCommandLine = commandLine;  // CreateProcessW may write into it
    if (!::CreateProcessW(application.c_str(), mutableCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted) {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name);
    // Read before any other call can overwrite it: opening an existing mutex succeeds, and only
    // this code tells it from a new one. In that case the request for initial ownership is
    // ignored, so the caller must still wait.
    DWORD error = ::GetLastError();
    // Access denied means it exists in another security context.
    *alreadyExisted = error == ERROR_ALREADY_EXISTS || (!mutex && error == ERROR_ACCESS_DENIED);
    ::SetLastError(error);
    return mutex;
}

WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms) {
    switch (::WaitForSingleObject(mutex, ms)) {
    case WAIT_OBJECT_0: return WaitResult::Acquired;
    // The previous owner ended without releasing the mutex. The caller owns it now, just as with
    // Acquired.
    case WAIT_ABANDONED: return WaitResult::Abandoned;
    case WAIT_TIMEOUT: return WaitResult::TimedOut;
    default: return WaitResult::Failed;
    }
}

} // namespace plat
