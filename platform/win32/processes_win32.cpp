// Win32 backend: the process list, opening, watching, stopping and starting
// processes, the single-instance mutex, and the shell.
#include "platform/processes.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

namespace plat {

namespace {
HANDLE Raw(ProcessHandle process) {
    return static_cast<HANDLE>(process.raw);
}
HANDLE Raw(MutexHandle mutex) {
    return static_cast<HANDLE>(mutex.raw);
}
} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return list;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        list.push_back({entry.th32ProcessID, entry.szExeFile});
    ::CloseHandle(snapshot);
    return list;
}

ProcessHandle OpenProcessForClose(uint32_t pid) {
    return ProcessHandle{
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid)};
}

bool ProcessImagePath(ProcessHandle process, std::wstring* path) {
    wchar_t buffer[1024];
    DWORD size = 1024;
    if (!::QueryFullProcessImageNameW(Raw(process), 0, buffer, &size)) return false;
    path->assign(buffer, size);
    return true;
}

bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(Raw(process), &created, &exited, &kernel, &user)) return false;
    *creationTime = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode) {
    return ::TerminateProcess(Raw(process), exitCode) != FALSE;
}

bool WaitForProcess(ProcessHandle process, uint32_t ms) {
    return ::WaitForSingleObject(Raw(process), ms) == WAIT_OBJECT_0;
}

void CloseProcess(ProcessHandle process) {
    ::CloseHandle(Raw(process));
}

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring mutableCommandLine = commandLine; // CreateProcessW may write into it
    if (!::CreateProcessW(application.c_str(), mutableCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted) {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name);
    DWORD error = ::GetLastError();
    // Access denied means it exists in another security context.
    *alreadyExisted = error == ERROR_ALREADY_EXISTS || (!mutex && error == ERROR_ACCESS_DENIED);
    ::SetLastError(error);
    return MutexHandle{mutex};
}

WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms) {
    switch (::WaitForSingleObject(Raw(mutex), ms)) {
    case WAIT_OBJECT_0:
        return WaitResult::Acquired;
    case WAIT_ABANDONED:
        return WaitResult::Abandoned;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    default:
        return WaitResult::Failed;
    }
}

bool OpenWithShell(const std::wstring& target) {
    return reinterpret_cast<INT_PTR>(
               ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

} // namespace plat
