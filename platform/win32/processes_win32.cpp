// Win32 backend: the process list, opening, watching, stopping and starting
// processes, named objects (mutex, and the owner-only events and file
// mappings shared with the game), the service manager, and the shell.
#include "platform/processes.h"

#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstring>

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

// The current user's SID, and the token's default owner (what an object
// made without a security descriptor gets as owner), read from the process
// token.
struct CurrentUser {
    union {
        TOKEN_USER user;
        unsigned char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } token;
    union {
        TOKEN_OWNER owner;
        unsigned char bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
    } defaultOwner;
    PSID Sid() { return token.user.User.Sid; }
};

bool ReadCurrentUser(CurrentUser* out) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    const BOOL read =
        ::GetTokenInformation(token, TokenUser, out->token.bytes, sizeof out->token.bytes, &size) &&
        ::GetTokenInformation(token, TokenOwner, out->defaultOwner.bytes, sizeof out->defaultOwner.bytes,
                              &size);
    ::CloseHandle(token);
    return read != FALSE;
}

// Principals an object of this user may let in besides the user: the
// system, the administrators, the user's logon session and "owner rights".
// A game built before the objects were made owner-only creates its mapping
// with the token's default security, which names them; any of them can
// reach the user's objects anyway. Another account never can.
bool TrustedPrincipal(PSID sid, CurrentUser& user) {
    if (::EqualSid(sid, user.Sid()) || ::EqualSid(sid, user.defaultOwner.owner.Owner)) return true;
    if (::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
        ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid))
        return true;
    static const SID_IDENTIFIER_AUTHORITY kNt = SECURITY_NT_AUTHORITY;
    const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(sid);
    return std::memcmp(authority, &kNt, sizeof kNt) == 0 && *::GetSidSubAuthorityCount(sid) == 3 &&
           *::GetSidSubAuthority(sid, 0) == SECURITY_LOGON_IDS_RID; // S-1-5-5-X-Y
}

// The security of the objects shared with a game, the same as the launch
// SDK gives them: the current user as owner (named explicitly: an elevated
// token's default owner is the Administrators group) and a protected access
// list with one entry, that user with `access`. The descriptor points into
// the record, which therefore stays where it was filled.
struct OwnerOnlySecurity {
    CurrentUser user;
    union {
        ACL acl;
        DWORD alignment; // an ACL starts on a DWORD boundary
        unsigned char bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } dacl;
    SECURITY_DESCRIPTOR descriptor; // absolute: owner and DACL point into this record
    SECURITY_ATTRIBUTES attributes; // what the Create* calls take
};

bool MakeOwnerOnlySecurity(DWORD access, OwnerOnlySecurity* out) {
    if (!ReadCurrentUser(&out->user)) return false;
    PSID user = out->user.Sid();
    if (!::InitializeAcl(&out->dacl.acl, sizeof out->dacl.bytes, ACL_REVISION) ||
        !::AddAccessAllowedAce(&out->dacl.acl, ACL_REVISION, access, user) ||
        !::InitializeSecurityDescriptor(&out->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&out->descriptor, user, FALSE) ||
        !::SetSecurityDescriptorDacl(&out->descriptor, TRUE, &out->dacl.acl, FALSE) ||
        !::SetSecurityDescriptorControl(&out->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    out->attributes = SECURITY_ATTRIBUTES{sizeof out->attributes, &out->descriptor, FALSE};
    return true;
}

// Whether `object` (opened with READ_CONTROL) was made by this user: it is
// owned by the user (or the token's default owner) and its access list
// grants the user something and no other account anything (the trusted
// principals above aside). Deny entries only take access away, so they may
// name anyone. A missing or NULL access list lets everyone in, an empty one
// no one, and an entry of another kind (object, callback, compound) is not
// one either side makes.
bool OwnedByUserAlone(HANDLE object, CurrentUser& user) {
    alignas(8) unsigned char descriptor[4096];
    DWORD needed = 0;
    if (!::GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor,
                                   sizeof descriptor, &needed))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner ||
        !(::EqualSid(owner, user.Sid()) || ::EqualSid(owner, user.defaultOwner.owner.Owner)))
        return false;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
        return false;
    bool grantsUser = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) return false;
        switch (static_cast<const ACE_HEADER*>(entry)->AceType) {
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
            continue;
        case ACCESS_ALLOWED_ACE_TYPE: {
            PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
            if (!TrustedPrincipal(sid, user)) return false;
            grantsUser =
                grantsUser || ::EqualSid(sid, user.Sid()) || ::EqualSid(sid, user.defaultOwner.owner.Owner);
            continue;
        }
        default:
            return false;
        }
    }
    return grantsUser;
}

// Errors that say the name is taken by something this user may not use:
// an object that denies full access, or one of another kind.
bool ForeignError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE;
}
} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return list;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        list.push_back({entry.th32ProcessID, entry.szExeFile, entry.th32ParentProcessID});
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

EventHandle CreateNamedEvent(const std::wstring& name, bool* foreign) {
    if (foreign) *foreign = false;
    OwnerOnlySecurity security;
    if (!MakeOwnerOnlySecurity(EVENT_ALL_ACCESS, &security)) return {};
    // Creating an existing event opens it and leaves its state alone.
    HANDLE event = ::CreateEventW(&security.attributes, TRUE, FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (event && (error != ERROR_ALREADY_EXISTS || OwnedByUserAlone(event, security.user))) {
        ::SetLastError(error);
        return EventHandle{event};
    }
    if (!event && !ForeignError(error)) return {};
    if (event) ::CloseHandle(event);
    if (foreign) *foreign = true;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return {};
}

bool SignalEvent(EventHandle event) {
    return ::SetEvent(Raw(event)) != FALSE;
}
void CloseEvent(EventHandle event) {
    ::CloseHandle(Raw(event));
}

MappingView OpenMappingView(const std::wstring& name, uint32_t size, bool* foreign) {
    if (foreign) *foreign = false;
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL, FALSE, name.c_str());
    if (!mapping) {
        const DWORD error = ::GetLastError();
        if (foreign) *foreign = ForeignError(error);
        ::SetLastError(error);
        return {};
    }
    CurrentUser user;
    if (!ReadCurrentUser(&user)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(mapping);
        ::SetLastError(error);
        return {};
    }
    // A view beyond the mapping's end fails (ERROR_ACCESS_DENIED), which
    // refuses a mapping too small for the protocol's fields.
    void* view = OwnedByUserAlone(mapping, user)
                     ? ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size)
                     : nullptr;
    ::CloseHandle(mapping); // the view keeps the mapping alive
    if (!view) {
        if (foreign) *foreign = true;
        ::SetLastError(ERROR_ACCESS_DENIED);
    }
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
