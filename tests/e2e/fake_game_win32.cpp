// A stand-in for the game client in the end-to-end tests, and a small tool
// for what a test cannot do from outside Windows.
//
//   fake_game.exe --hidden          runs without any visible window
//   fake_game.exe --visible         shows a small top-level window
//   fake_game.exe --send-dpi N      sends the launcher window a DPI change to N
//                                   dpi, suggesting the position (100, 50)
//   fake_game.exe --is-iconic       exits with 0 when the launcher window is
//                                   minimised, 1 when not, 2 when there is none
//   fake_game.exe --click-probe F   shows a bare window, "Click probe"; on the
//                                   first left click released on it, writes the
//                                   wall time (ms since 1970, UTC) to file F
//                                   and exits: what a click costs any program
//
// The first two end by themselves after two minutes, so a failed test never
// leaves them running for long.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// WM_DPICHANGED carries a pointer to the suggested rectangle, which the
// system does not copy between processes: the rectangle is written into the
// launcher's memory first.
int SendDpiChange(int dpi) {
    HWND launcher = ::FindWindowW(L"ArvenhalLauncher", nullptr);
    if (!launcher) return 1;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(launcher, &pid);
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return 2;
    RECT suggested{100, 50, 100 + 960 * dpi / 96, 50 + 560 * dpi / 96};
    void* remote = ::VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE);
    if (!remote || !::WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr)) return 3;
    ::SendMessageW(launcher, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote));
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    ::CloseHandle(process);
    return 0;
}

const wchar_t* g_probeFile = nullptr;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP) {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        const unsigned long long ticks =
            (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        const std::string text = std::to_string((ticks - 116444736000000000ULL) / 10000);
        HANDLE file = ::CreateFileW(g_probeFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written;
        if (file != INVALID_HANDLE_VALUE) {
            ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            ::CloseHandle(file);
        }
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    if (const wchar_t* dpi = std::wcsstr(commandLine, L"--send-dpi ")) return SendDpiChange(_wtoi(dpi + 11));
    if (std::wcsstr(commandLine, L"--is-iconic")) {
        HWND launcher = ::FindWindowW(L"ArvenhalLauncher", nullptr);
        return launcher ? (::IsIconic(launcher) ? 0 : 1) : 2;
    }
    if (const wchar_t* probe = std::wcsstr(commandLine, L"--click-probe ")) {
        g_probeFile = probe + 14;
        WNDCLASSW wc{};
        wc.lpfnWndProc = ProbeProc;
        wc.hInstance = instance;
        wc.lpszClassName = L"ClickProbe";
        ::RegisterClassW(&wc);
        HWND window = ::CreateWindowExW(0, L"ClickProbe", L"Click probe", WS_POPUP, 100, 100, 300, 200,
                                        nullptr, nullptr, instance, nullptr);
        ::ShowWindow(window, SW_SHOWNORMAL);
    }
    if (std::wcsstr(commandLine, L"--visible")) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = L"FakeGame";
        ::RegisterClassW(&wc);
        HWND window = ::CreateWindowExW(0, L"FakeGame", L"Fake game", WS_OVERLAPPEDWINDOW, 10, 10, 200, 120,
                                        nullptr, nullptr, instance, nullptr);
        ::ShowWindow(window, SW_SHOWNORMAL);
    }
    ::SetTimer(nullptr, 1, 120000, nullptr);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;
        ::DispatchMessageW(&msg);
    }
    return 0;
}
