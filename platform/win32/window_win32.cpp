// Win32 backend: the launcher's window, its message loop and the window
// procedure, which only translates messages and hands them to the handlers
// given in MainWindowSpec::events.
#include "platform/platform.h"

#include <windows.h>

#include <shellapi.h>

namespace plat {

namespace {

const WindowEvents* g_events = nullptr;

// Until the painter draws frames, the client area shows the window's
// background colour rather than whatever lay beneath it.
void PaintBackground(HDC dc, const RECT& client) {
    HBRUSH brush = ::CreateSolidBrush(RGB(0x16, 0x12, 0x10));
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowEvents* e = g_events;
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        RECT client;
        ::GetClientRect(window, &client);
        PaintBackground(dc, client);
        if (e && e->onPaint) e->onPaint(dc, client.right, client.bottom);
        ::EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_TIMER) {
        if (e && e->onTimer) e->onTimer();
        return 0;
    }
    if (message == WM_DPICHANGED) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        if (e && e->onDpiChanged) e->onDpiChanged(HIWORD(wParam), suggested->left, suggested->top);
        return 0;
    }
    if (message == WM_CLOSE) {
        if (e && e->onClose) e->onClose();
        return 0;
    }
    if (message == WM_DESTROY) {
        if (e && e->onDestroy) e->onDestroy();
        return 0;
    }
    if (message == kMsgStatusChanged || message == kMsgReloadNotes) {
        if (e && e->onAppMessage) e->onAppMessage(message);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

Rect PrimaryWorkArea() {
    RECT area{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top, area.right, area.bottom};
}

float ScreenScale() {
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return static_cast<float>(dpi) / 96.0f;
}

WindowHandle FindTopWindowByClass(const wchar_t* className) { return ::FindWindowW(className, nullptr); }

void RestoreAndBringForward(WindowHandle window) {
    ::ShowWindow(static_cast<HWND>(window), SW_RESTORE);
    ::SetForegroundWindow(static_cast<HWND>(window));
}

WindowHandle CreateMainWindow(const MainWindowSpec& spec) {
    g_events = spec.events;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = spec.className;
    ::RegisterClassExW(&wc);
    HWND window = ::CreateWindowExW(WS_EX_APPWINDOW, spec.className, spec.title, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                                    spec.x, spec.y, spec.width, spec.height, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    HRGN region = ::CreateRoundRectRgn(0, 0, spec.width + 1, spec.height + 1, spec.cornerSize, spec.cornerSize);
    ::SetWindowRgn(window, region, FALSE);  // the window owns the region from here on
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    ::SetTimer(window, 1, 16, nullptr);
    return window;
}

void PostToWindow(WindowHandle window, uint32_t message) {
    if (window) ::PostMessageW(static_cast<HWND>(window), message, 0, 0);
}

void RepaintWindow(WindowHandle window) {
    if (window) ::InvalidateRect(static_cast<HWND>(window), nullptr, FALSE);
}

void MoveWindowTo(WindowHandle window, int x, int y, int width, int height) {
    ::SetWindowPos(static_cast<HWND>(window), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DestroyMainWindow(WindowHandle window) { ::DestroyWindow(static_cast<HWND>(window)); }
void PostQuit() { ::PostQuitMessage(0); }

void RunMessageLoop() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

bool OpenWithShell(const std::wstring& target) {
    return reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr,
                                                     SW_SHOWNORMAL)) > 32;
}

} // namespace plat
