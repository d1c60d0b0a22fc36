// EasyAntiCheat_EOS_Setup.exe, a stand-in for the anti-cheat's service setup
// program in the end-to-end tests and the demo, never shipped. The launcher
// runs it from the game folder's EasyAntiCheat\ subfolder, elevated ("runas"),
// with the parameters "install <productid>".
//   install <productid>  registers the service EasyAntiCheat_EOS with the
//                        service control manager (own process, demand start,
//                        this exe as its binary, never started by anything
//                        here); an existing service counts as done
//   uninstall            deletes the service; a missing one counts as done
//   anything else        does nothing and exits with 2
// A registration or deletion that fails exits with 3.
//
// Options, key=value: EasyAntiCheat_EOS_Setup.test.cfg beside the exe (one
// per line, or separated by ';'), then the environment variable
// ARVENHAL_TEST_EAC_SETUP (separated by ';'), whose entries win.
//   register=1    0: "install" registers nothing (and still exits with exit_code)
//   delay_ms=0    waits this long before doing anything
//   exit_code=0   the exit code of a run that did what it was asked
//
// Records beside the exe (format in standin_win32.h):
//   EasyAntiCheat_EOS_Setup.runs.log    a start line per start
//   EasyAntiCheat_EOS_Setup.events.log  event=service_registered, service_exists,
//                                       service_skipped, service_deleted,
//                                       service_absent, service_failed error=N,
//                                       usage; then event=exit code=N
// Under Wine, `wine sc delete EasyAntiCheat_EOS` removes the service too.
#include "tests/standins/standin_logic.h"
#include "tests/standins/standin_win32.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace {

constexpr wchar_t kServiceName[] = L"EasyAntiCheat_EOS";

// The first blank-separated token of `text`, which is advanced past it.
std::wstring_view NextToken(std::wstring_view* text) {
    size_t start = text->find_first_not_of(L" \t");
    if (start == std::wstring_view::npos) {
        *text = {};
        return {};
    }
    size_t end = text->find_first_of(L" \t", start);
    if (end == std::wstring_view::npos) end = text->size();
    std::wstring_view token = text->substr(start, end - start);
    text->remove_prefix(end);
    return token;
}

// What a service operation records.
struct ServiceResult {
    const char* event; // the event name, one of those above
    DWORD error;       // the system error of service_failed, else 0
};

ServiceResult RegisterService() {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    if (!manager) return {"service_failed", ::GetLastError()};
    const std::wstring binary = L"\"" + OwnPath() + L"\"";
    SC_HANDLE service =
        ::CreateServiceW(manager, kServiceName, L"EasyAntiCheat_EOS (Arvenhal test stand-in)",
                         SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                         SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ServiceResult result{"service_registered", 0};
    if (!service) {
        DWORD error = ::GetLastError();
        result = error == ERROR_SERVICE_EXISTS ? ServiceResult{"service_exists", 0}
                                               : ServiceResult{"service_failed", error};
    } else {
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return result;
}

ServiceResult RemoveService() {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return {"service_failed", ::GetLastError()};
    ServiceResult result{"service_deleted", 0};
    SC_HANDLE service = ::OpenServiceW(manager, kServiceName, DELETE);
    if (!service) {
        DWORD error = ::GetLastError();
        result = error == ERROR_SERVICE_DOES_NOT_EXIST ? ServiceResult{"service_absent", 0}
                                                       : ServiceResult{"service_failed", error};
    } else {
        if (!::DeleteService(service)) result = {"service_failed", ::GetLastError()};
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return result;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring folder = OwnFolder();
    const std::wstring events = folder + L"EasyAntiCheat_EOS_Setup.events.log";
    StandinOptions options =
        LoadStandinOptions(folder + L"EasyAntiCheat_EOS_Setup.test.cfg", L"ARVENHAL_TEST_EAC_SETUP");
    uint32_t exitCode = static_cast<uint32_t>(OptionInt(options, "exit_code", 0, 0, 0xFFFFFFFF));
    AppendRecord(folder + L"EasyAntiCheat_EOS_Setup.runs.log", StartRecord(""));
    ::Sleep(static_cast<DWORD>(OptionInt(options, "delay_ms", 0, 0, 600000)));

    std::wstring_view arguments = ArgumentTail(::GetCommandLineW());
    const std::wstring_view verb = NextToken(&arguments);
    const std::wstring_view productId = NextToken(&arguments);
    ServiceResult result{"usage", 0};
    if (verb == L"install" && !productId.empty()) {
        result = OptionInt(options, "register", 1, 0, 1) == 1 ? RegisterService()
                                                              : ServiceResult{"service_skipped", 0};
    } else if (verb == L"uninstall") {
        result = RemoveService();
    }
    if (std::string_view(result.event) == "usage") exitCode = 2;
    if (std::string_view(result.event) == "service_failed") exitCode = 3;
    AppendRecord(events,
                 EventRecord(result.event, result.error ? "\terror=" + std::to_string(result.error) : ""));
    AppendRecord(events, EventRecord("exit", "\tcode=" + std::to_string(exitCode)));
    return static_cast<int>(exitCode);
}
