// Win32 backend: the process list, opening, watching, stopping and starting
// processes, named objects (mutex, events, file mappings), the service
// manager, and the shell.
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
HANDLE Raw(EventHandle event) {
    return static_cast<HANDLE>(event.raw);
}

DWORD PriorityClassOf(Priority priority) {
    return priority == Priority::BelowNormal ? BELOW_NORMAL_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS;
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

ProcessHandle OpenProcessForWatch(uint32_t pid) {
    return ProcessHandle{::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
}

bool ProcessExitCode(ProcessHandle process, uint32_t* exitCode) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(Raw(process), &code) || code == STILL_ACTIVE) return false;
    *exitCode = code;
    return true;
}

bool SetProcessPriority(ProcessHandle process, Priority priority) {
    return ::SetPriorityClass(Raw(process), PriorityClassOf(priority)) != FALSE;
}

bool AllowForeground(uint32_t pid) {
    return ::AllowSetForegroundWindow(pid) != FALSE;
}

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder, Priority priority, StartedProcess* started) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring mutableCommandLine = commandLine; // CreateProcessW may write into it
    // Another class is set before the first instruction runs: Wine ignores
    // the class given to CreateProcessW, so the process starts suspended and
    // gets it from SetPriorityClass, which Windows and Wine both honour.
    const bool otherClass = priority != Priority::Normal;
    const DWORD flags = otherClass ? (PriorityClassOf(priority) | CREATE_SUSPENDED) : 0;
    if (!::CreateProcessW(application.c_str(), mutableCommandLine.data(), nullptr, nullptr, FALSE, flags,
                          nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info))
        return false;
    if (otherClass) {
        ::SetPriorityClass(info.hProcess, PriorityClassOf(priority));
        ::ResumeThread(info.hThread);
    }
    ::CloseHandle(info.hThread);
    started->process = ProcessHandle{info.hProcess};
    started->pid = info.dwProcessId;
    return true;
}

bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder) {
    StartedProcess started;
    if (!StartProcess(application, commandLine, workingFolder, Priority::Normal, &started)) return false;
    ::CloseHandle(Raw(started.process));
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

EventHandle CreateNamedEvent(const std::wstring& name) {
    return EventHandle{::CreateEventW(nullptr, TRUE, FALSE, name.c_str())};
}

bool SignalEvent(EventHandle event) {
    return ::SetEvent(Raw(event)) != FALSE;
}
void CloseEvent(EventHandle event) {
    ::CloseHandle(Raw(event));
}

MappingView OpenMappingView(const std::wstring& name, uint32_t size) {
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
    if (!mapping) return {};
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    ::CloseHandle(mapping); // the view keeps the mapping alive
    return MappingView{view};
}

uint32_t ReadViewField(MappingView view, uint32_t offset) {
    // The other process writes each field whole; a volatile read takes it whole.
    return *reinterpret_cast<volatile const uint32_t*>(static_cast<const char*>(view.raw) + offset);
}

void WriteViewField(MappingView view, uint32_t offset, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(static_cast<char*>(view.raw) + offset) = value;
}

void CloseMappingView(MappingView view) {
    ::UnmapViewOfFile(view.raw);
}

ServiceState QueryService(const wchar_t* name) {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return ServiceState::ManagerUnavailable;
    SC_HANDLE service = ::OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    if (service) ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return service ? ServiceState::Present : ServiceState::Missing;
}

bool RunElevated(const std::wstring& file, const std::wstring& parameters, const std::wstring& workingFolder,
                 WindowHandle owner, ProcessHandle* process) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI; // no error box: the caller logs
    info.hwnd = static_cast<HWND>(owner.raw);
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = workingFolder.c_str();
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info) || !info.hProcess) return false;
    *process = ProcessHandle{info.hProcess};
    return true;
}

bool OpenWithShell(const std::wstring& target) {
    return reinterpret_cast<INT_PTR>(
               ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

} // namespace plat
