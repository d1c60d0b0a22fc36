// The platform seam: windows and input. The launcher's one popup window, its
// message loop and the handlers its window procedure dispatches to, popup
// menus, the screen and its display modes, and the windows of other
// processes.
#pragma once

#include "platform/handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using WindowHandle = Handle<struct WindowKind>;
using DeviceContext = Handle<struct DeviceContextKind>; // what the window procedure paints into

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Rect PrimaryWorkArea();
float ScreenScale(); // horizontal logical pixels per inch / 96

// A graphics mode of the default display device; only what the settings
// panel's list of screen sizes needs.
struct ScreenMode {
    uint32_t bitsPerPixel = 0, width = 0, height = 0;
};
// Mode number `index` (0, 1, 2, ...) of the default display device, as
// EnumDisplaySettingsW numbers them; false once there is no such mode.
bool ScreenModeAt(uint32_t index, ScreenMode* mode);

WindowHandle FindTopWindowByClass(const wchar_t* className);
// The first visible top-level window, in the system's enumeration order,
// that the process owns; none for pid 0.
WindowHandle FindVisibleWindowOfProcess(uint32_t pid);
void RestoreAndBringForward(WindowHandle window);

// Another program's window: its rectangle in screen pixels, the monitor
// nearest to it, and moving it without resizing it, changing its Z order or
// activating it.
bool WindowRectOf(WindowHandle window, Rect* rect);
struct MonitorArea {
    Rect monitor; // the whole monitor
    Rect work;    // without the taskbar and docked bars
};
bool MonitorOfWindow(WindowHandle window, MonitorArea* area);
bool PlaceWindow(WindowHandle window, int x, int y);

// What the window procedure hands on. The Win32 backend translates each
// message and calls the matching function; a null entry means "ignore".
struct WindowEvents {
    void (*onTimer)();   // timer 1, every 16 ms unless SetTickInterval said otherwise
    void (*onClose)();   // WM_CLOSE; default processing is not called
    void (*onDestroy)(); // WM_DESTROY
    void (*onDpiChanged)(int dpi, int suggestedX, int suggestedY);
    void (*onAppMessage)(uint32_t message); // kMsgStatusChanged, kMsgReloadNotes
    void (*onPaint)(DeviceContext deviceContext, int width, int height);
    // Mouse and keyboard, in client device pixels.
    void (*onMouseMove)(int x, int y); // the backend then asks for a mouse-leave notification
    void (*onMouseLeave)();
    bool (*onSetCursor)();                  // over the client area; true when the cursor was set
    bool (*onHitTestCaption)(int x, int y); // non-client hit test: true answers "caption" (drag)
    void (*onNonClientButtonDown)();        // before the default processing starts a drag
    void (*onDeactivate)();
    void (*onButtonDown)(int x, int y);
    void (*onButtonUp)(int x, int y);
    bool (*onEscape)(); // true when handled; else default processing
    // The tick's frame (PaintWindowNow), into a device context of the whole
    // client area that still shows the previous frame.
    void (*onFrame)(DeviceContext deviceContext, int width, int height);
    void (*onForeground)(
        bool foreground); // this program's windows became the foreground ones, or another's did
    void (*onMinimised)(bool minimised); // minimised, or shown again
};

// The launcher's own window: a rounded popup of the given size and position.
struct MainWindowSpec {
    const wchar_t* className;
    const wchar_t* title;
    int x, y, width, height;
    int cornerSize; // the rounded region's corner ellipse, in pixels
    const WindowEvents* events;
};
// Registers the class, creates the window, shows it, paints it at once and
// starts timer 1 at 16 ms. Null when the window cannot be created.
WindowHandle CreateMainWindow(const MainWindowSpec& spec);
// Timer 1 ticks every `ms` from now on.
void SetTickInterval(WindowHandle window, uint32_t ms);
void PostToWindow(WindowHandle window, uint32_t message); // wParam and lParam 0
// Invalidate, no erase: a paint message follows, whose frame presents
// everything (onPaint).
void RepaintWindow(WindowHandle window);
// The tick's frame, drawn and presented at once through onFrame, with no
// invalidation and no paint message; nothing while the window is minimised
// or hidden.
void PaintWindowNow(WindowHandle window);
bool WindowMinimised(WindowHandle window);
bool WindowInForeground(WindowHandle window); // the foreground window is this one
void MoveWindowTo(WindowHandle window, int x, int y, int width, int height);
// Gives the window a new rounded region of its new size, after a DPI change.
void ReshapeWindow(WindowHandle window, int width, int height, int cornerSize);
void DestroyMainWindow(WindowHandle window);
void PostQuit();
void RunMessageLoop();         // until the quit message
void SetHandCursor(bool hand); // the hand, or the standard arrow
void MinimiseWindow(WindowHandle window);
void SetTopmost(WindowHandle window, bool topmost); // without moving, sizing or activating
void HideWindow(WindowHandle window);
bool WindowVisible(WindowHandle window);
// A message box with the warning icon and an OK button, owned by the window;
// returns when the player closes it.
void ShowWarning(WindowHandle owner, const std::wstring& text, const wchar_t* caption);

struct MenuItem {
    int command = 0;   // 0 for a separator or an item that does nothing
    std::wstring text; // empty: a separator
    bool grayed = false;
    bool checked = false;
};
// A popup menu owned by the window, opened at a client point (device
// pixels); returns the chosen command, 0 when dismissed or when the menu
// cannot be shown.
int ShowPopupMenu(WindowHandle window, const std::vector<MenuItem>& items, int clientX, int clientY);

constexpr uint32_t kMsgClose = 0x0010;         // WM_CLOSE
constexpr uint32_t kMsgStatusChanged = 0x8001; // WM_APP+1
constexpr uint32_t kMsgReloadNotes = 0x8007;   // WM_APP+7

} // namespace plat
