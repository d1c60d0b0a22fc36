// A stand-in for the game client in the end-to-end tests.
//
//   fake_game.exe --hidden    runs without any visible window
//   fake_game.exe --visible   shows a small top-level window
//
// Either way it ends by itself after two minutes, so a failed test never
// leaves it running for long.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    if (std::wcsstr(commandLine, L"--visible")) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = L"FakeGame";
        ::RegisterClassW(&wc);
        HWND window = ::CreateWindowExW(0, L"FakeGame", L"Fake game", WS_OVERLAPPEDWINDOW, 10, 10, 200, 120, nullptr,
                                        nullptr, instance, nullptr);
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
