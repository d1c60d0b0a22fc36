// Win32 backend: the launcher's window, its message loop and the window
// procedure, which only translates messages and hands them to the handlers
// given in MainWindowSpec::events.
#include "platform/window.h"

#include <windows.h>

namespace plat {

namespace {

HWND Raw(WindowHandle window) {
    return static_cast<HWND>(window.raw);
}

// One pointer serves every call of the window procedure, and only the pointer is kept: the
// WindowEvents object must outlive the window. It is null until CreateMainWindow runs, hence the
// checks on each use.
const WindowEvents* g_events = nullptr;

// LOWORD gives an unsigned 16-bit value, while coordinates left of the primary monitor or outside
// the client area are negative. The cast to short restores the sign: 0xFFF6 becomes -10 rather
// than 65526.
int SignedLow(LPARAM value) {
    return static_cast<short>(LOWORD(value));
}
int SignedHigh(LPARAM value) {
    return static_cast<short>(HIWORD(value));
}

// Branches that return have answered the message completely; those that only call a handler fall
// through to DefWindowProcW, so the system's own handling still takes place. Handlers run inside
// this call, on the thread that owns the window.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowEvents* e = g_events;
    if (message == WM_PAINT) {
        // BeginPaint and EndPaint run even when nothing is drawn, because they validate the update
        // region; without them Windows would keep sending WM_PAINT.
        PAINTSTRUCT ps;
        ::BeginPaint(window, &ps);
        RECT client;
        ::GetClientRect(window, &client);
        // A minimised window draws nothing; it is validated all the same. The
        // frame is presented whole, also beyond the update region, so that
        // the window then shows it all and the tick's frames present only
        // what changes.
        HDC dc = e && e->onPaint && !::IsIconic(window) ? ::GetDC(window) : nullptr;
        if (dc) {
            e->onPaint(DeviceContext{dc}, client.right, client.bottom);
            ::ReleaseDC(window, dc);
        }
        ::EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_MOUSEMOVE) {
        if (e && e->onMouseMove) e->onMouseMove(SignedLow(lParam), SignedHigh(lParam));
        // A leave request is used up by the WM_MOUSELEAVE it produces, so each move asks again;
        // otherwise onMouseLeave would fire only once.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        ::TrackMouseEvent(&track);
        return 0;
    }
    if (message == WM_MOUSELEAVE) {
        if (e && e->onMouseLeave) e->onMouseLeave();
        return 0;
    }
    // TRUE ends the processing here. Falling through would let DefWindowProcW put back the class
    // cursor, the arrow, over the one the handler has set.
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT && e && e->onSetCursor && e->onSetCursor())
        return TRUE;
    if (message == WM_NCHITTEST && e && e->onHitTestCaption) {
        // Unlike the mouse move and button messages, the hit test carries screen coordinates, so
        // they are converted before the handler sees them. The answer steers later input: a press
        // on HTCAPTION arrives as WM_NCLBUTTONDOWN and can drag the window, a press on HTCLIENT
        // arrives as WM_LBUTTONDOWN.
        POINT p{SignedLow(lParam), SignedHigh(lParam)};
        ::ScreenToClient(window, &p);
        return e->onHitTestCaption(p.x, p.y) ? HTCAPTION : HTCLIENT;
    }
    // No return here: DefWindowProcW must still see the press, since it runs the drag, and it does
    // not come back until the drag is over.
    if (message == WM_NCLBUTTONDOWN && e && e->onNonClientButtonDown) e->onNonClientButtonDown();
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && e && e->onDeactivate) e->onDeactivate();
    // The program's own message boxes keep it in the foreground; another
    // program's window does not.
    if (message == WM_ACTIVATEAPP && e && e->onForeground) e->onForeground(wParam != FALSE);
    // SIZE_MAXHIDE and SIZE_MAXSHOW report that some other window was maximised or restored, so
    // they say nothing about this window's state.
    if (message == WM_SIZE && e && e->onMinimised && wParam != SIZE_MAXHIDE && wParam != SIZE_MAXSHOW)
        e->onMinimised(wParam == SIZE_MINIMIZED);
    if (message == WM_LBUTTONDOWN) {
        if (e && e->onButtonDown) e->onButtonDown(SignedLow(lParam), SignedHigh(lParam));
        return 0;
    }
    if (message == WM_LBUTTONUP) {
        if (e && e->onButtonUp) e->onButtonUp(SignedLow(lParam), SignedHigh(lParam));
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE && e && e->onEscape && e->onEscape()) return 0;
    // Nonzero claims the background is already erased. The class has no background brush, and the
    // frame covers the client area without a blank flash before it.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_TIMER) {
        if (e && e->onTimer) e->onTimer();
        return 0;
    }
    if (message == WM_DPICHANGED) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // The high word of wParam is the new DPI, for example 144 at 150 %. Only the suggested
        // corner is handed on; the window keeps its size until MoveWindowTo and ReshapeWindow are
        // called.
        if (e && e->onDpiChanged) e->onDpiChanged(HIWORD(wParam), suggested->left, suggested->top);
        return 0;
    }
    // DefWindowProcW would destroy the window on WM_CLOSE. Returning 0 instead keeps it open until
    // DestroyMainWindow is called.
    if (message == WM_CLOSE) {
        if (e && e->onClose) e->onClose();
        return 0;
    }
    if (message == WM_DESTROY) {
        // Destroying the window does not end RunMessageLoop by itself; that takes the quit message
        // from PostQuit.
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
    // These values remain as the answer if the system call fails.
    RECT area{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top, area.right, area.bottom};
}

float ScreenScale() {
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // 96 DPI is a scale of 1.0, so 144 DPI gives 1.5.
    return static_cast<float>(dpi) / 96.0f;
}

bool ScreenModeAt(uint32_t index, ScreenMode* mode) {
    DEVMODEW dm{};
    // EnumDisplaySettingsW needs the structure's size beforehand; dmDriverExtra 0 says no room for
    // private driver data follows it.
    dm.dmSize = sizeof(dm);
    dm.dmDriverExtra = 0;
    if (!::EnumDisplaySettingsW(nullptr, index, &dm)) return false;
    *mode = {dm.dmBitsPerPel, dm.dmPelsWidth, dm.dmPelsHeight};
    return true;
}

WindowHandle FindTopWindowByClass(const wchar_t* className) {
    return WindowHandle{::FindWindowW(className, nullptr)};
}

namespace {

struct VisibleSearch {
    DWORD pid;
    HWND found;
};

// Called by EnumWindows for each top-level window. FALSE stops the enumeration, so the first match
// is kept; with no match, found stays null.
BOOL CALLBACK FindVisible(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<VisibleSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

WindowHandle FindVisibleWindowOfProcess(uint32_t pid) {
    if (pid == 0) return {};
    VisibleSearch search{pid, nullptr};
    ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    return WindowHandle{search.found};
}

void RestoreAndBringForward(WindowHandle window) {
    ::ShowWindow(Raw(window), SW_RESTORE);
    ::SetForegroundWindow(Raw(window));
}

WindowHandle CreateMainWindow(const MainWindowSpec& spec) {
    // Set before the window exists, because CreateWindowExW already sends messages to WindowProc.
    // UpdateWindow below also calls it directly, so onPaint can run before the caller has received
    // the handle.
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
    HWND window =
        ::CreateWindowExW(WS_EX_APPWINDOW, spec.className, spec.title, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                          spec.x, spec.y, spec.width, spec.height, nullptr, nullptr, instance, nullptr);
    if (!window) return {};
    // The region leaves out its right and bottom edges, hence the extra pixel: a width of 400
    // needs 401 to show its last column.
    HRGN region =
        ::CreateRoundRectRgn(0, 0, spec.width + 1, spec.height + 1, spec.cornerSize, spec.cornerSize);
    ::SetWindowRgn(window, region, FALSE); // the window owns the region from here on
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    ::SetTimer(window, 1, 16, nullptr);
    return WindowHandle{window};
}

void SetTickInterval(WindowHandle window, uint32_t ms) {
    // Reusing id 1 replaces the running timer's interval instead of adding a second timer.
    if (window) ::SetTimer(Raw(window), 1, ms, nullptr);
}

// A device context of the whole client area, not clipped to an update
// region: the frame copies in only what changed, and the rest stays.
void PaintWindowNow(WindowHandle window) {
    const WindowEvents* e = g_events;
    HWND raw = Raw(window);
    if (!window || !e || !e->onFrame || ::IsIconic(raw) || !::IsWindowVisible(raw)) return;
    RECT client;
    ::GetClientRect(raw, &client);
    HDC dc = ::GetDC(raw);
    if (!dc) return;
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    e->onFrame(DeviceContext{dc}, client.right, client.bottom);
    ::ReleaseDC(raw, dc);
}

bool WindowMinimised(WindowHandle window) {
    return window && ::IsIconic(Raw(window));
}

bool WindowInForeground(WindowHandle window) {
    return window && ::GetForegroundWindow() == Raw(window);
}

void PostToWindow(WindowHandle window, uint32_t message) {
    // Returns without waiting; onAppMessage runs later, from the message loop. With a null window
    // the message would go to the calling thread's queue instead, where it has no window
    // procedure.
    if (window) ::PostMessageW(Raw(window), message, 0, 0);
}

void RepaintWindow(WindowHandle window) {
    // The null check matters: InvalidateRect with a null window would repaint every window on the
    // desktop.
    if (window) ::InvalidateRect(Raw(window), nullptr, FALSE);
}

// Sets position and size but leaves the rounded region as it was; after a change of size
// ReshapeWindow must fit a new one, or the old shape still clips the window.
void MoveWindowTo(WindowHandle window, int x, int y, int width, int height) {
    ::SetWindowPos(Raw(window), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReshapeWindow(WindowHandle window, int width, int height, int cornerSize) {
    HRGN region = ::CreateRoundRectRgn(0, 0, width + 1, height + 1, cornerSize, cornerSize);
    ::SetWindowRgn(Raw(window), region, TRUE);
}

// Sends WM_DESTROY straight to WindowProc, so onDestroy has run by the time this returns. Must be
// called on the thread that created the window.
void DestroyMainWindow(WindowHandle window) {
    ::DestroyWindow(Raw(window));
}
void PostQuit() {
    ::PostQuitMessage(0);
}

void RunMessageLoop() {
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on an error; comparing with > 0 ends the
    // loop on both.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void SetHandCursor(bool hand) {
    ::SetCursor(::LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
}
void MinimiseWindow(WindowHandle window) {
    ::ShowWindow(Raw(window), SW_MINIMIZE);
}

void SetTopmost(WindowHandle window, bool topmost) {
    ::SetWindowPos(Raw(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool WindowRectOf(WindowHandle window, Rect* rect) {
    RECT r;
    if (!::GetWindowRect(Raw(window), &r)) return false;
    *rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

bool MonitorOfWindow(WindowHandle window, MonitorArea* area) {
    HMONITOR monitor = ::MonitorFromWindow(Raw(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // On failure the caller's area is left untouched.
    if (!monitor || !::GetMonitorInfoW(monitor, &info)) return false;
    area->monitor = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    area->work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    return true;
}

bool PlaceWindow(WindowHandle window, int x, int y) {
    return ::SetWindowPos(Raw(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) !=
           FALSE;
}

void HideWindow(WindowHandle window) {
    ::ShowWindow(Raw(window), SW_HIDE);
}

bool WindowVisible(WindowHandle window) {
    return ::IsWindowVisible(Raw(window)) != FALSE;
}

// The message box runs its own message loop, so onTimer and other handlers keep being called while
// this function waits.
void ShowWarning(WindowHandle owner, const std::wstring& text, const wchar_t* caption) {
    ::MessageBoxW(Raw(owner), text.c_str(), caption, MB_OK | MB_ICONWARNING);
}

// TPM_RETURNCMD makes the menu return the chosen command instead of posting WM_COMMAND. As 0 also
// means dismissed, an item that should do something needs a nonzero command.
int ShowPopupMenu(WindowHandle window, const std::vector<MenuItem>& items, int clientX, int clientY) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return 0;
    for (const MenuItem& item : items) {
        if (item.text.empty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (item.grayed ? MF_GRAYED : 0) | (item.checked ? MF_CHECKED : 0);
        ::AppendMenuW(menu, flags, static_cast<UINT_PTR>(item.command), item.text.c_str());
    }
    // TrackPopupMenu expects screen coordinates.
    POINT p{clientX, clientY};
    ::ClientToScreen(Raw(window), &p);
    int command = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, Raw(window), nullptr));
    ::DestroyMenu(menu); // before the command runs
    return command;
}

} // namespace plat
