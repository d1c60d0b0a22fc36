// The fake windows, menus and screen; see fake_window.h.
#include "platform/fake/fake_internal.h"

#include <deque>
#include <memory>

namespace {

using fake::FakeOp;
using fake::internal::Injected;
using fake::internal::Lock;

// Stands in for real windows by keeping records in memory, so launcher code can create, move, hide
// and post to a window while a test sets the scene and reads back what was asked. The plat
// functions write to or answer from one shared WindowState, and the fake functions prepare it and
// return copies, under the same lock. A handle takes one of three forms: the address of the main
// window's record, the address of a foreign window's entry, or a number that carries a process id,
// for windows whose place the process table keeps. Posted messages are stored, not dispatched; the
// first paint and the post hook are the calls out, both made after the lock is released.
struct ForeignWindow {
    std::wstring className;
    bool visible = true;
};

struct WindowState {
    // Adding at the end of a deque leaves existing elements where they are, so handles given out
    // earlier stay valid; a vector could move them.
    std::deque<ForeignWindow> foreignWindows; // handles point at them
    int broughtForward = 0;
    plat::Rect workArea{0, 0, 1920, 1040};
    float scale = 1.0f;
    std::vector<plat::ScreenMode> screenModes;
    std::unique_ptr<fake::WindowRecord> mainWindow;
    void (*postHook)(uint32_t) = nullptr;
    bool handCursor = false;
    int nextMenuCommand = 0;
    std::vector<fake::ShownMenu> menus;
    std::vector<fake::Warning> warnings;
    // Independent of workArea above: SetMonitors changes this list and SetScreen the other, so a
    // test that needs both to agree must set both.
    std::vector<plat::MonitorArea> monitors{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
};

// Allocated once and never deleted, so the state still exists for code that runs while the program
// exits.
WindowState& W() {
    static WindowState* state = new WindowState();
    return *state;
}

// The launcher's window, when `window` is it and it exists.
fake::WindowRecord* Main(plat::WindowHandle window) {
    // The pointer is good only while the caller holds the lock. A destroyed window still matches,
    // because its record is kept.
    return window && window.raw == W().mainWindow.get() ? W().mainWindow.get() : nullptr;
}

} // namespace

namespace fake::internal {
void ResetWindow() {
    W() = WindowState{};
}
} // namespace fake::internal

// =============================================================================
// plat:: implementation
// =============================================================================

namespace plat {

namespace {
// Base of the made-up handles: process 4321 (0x10E1) gets 0x400010E1, and subtracting the base
// gives the id back. The base itself would mean process 0, so it counts as no process.
constexpr uintptr_t kProcessWindows = 0x40000000;
// The process whose window a handle names, or 0 for any other handle.
uint32_t PidOfWindow(WindowHandle window) {
    const auto raw = reinterpret_cast<uintptr_t>(window.raw);
    return raw > kProcessWindows && raw - kProcessWindows <= UINT32_MAX
               ? static_cast<uint32_t>(raw - kProcessWindows)
               : 0;
}
} // namespace

bool WindowRectOf(WindowHandle window, Rect* rect) {
    std::lock_guard g(Lock());
    return fake::internal::ProcessWindowRect(PidOfWindow(window), rect);
}

bool MonitorOfWindow(WindowHandle window, MonitorArea* area) {
    std::lock_guard g(Lock());
    Rect r;
    if (!fake::internal::ProcessWindowRect(PidOfWindow(window), &r) || W().monitors.empty()) return false;
    // The monitor holding the window's centre, else the first.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    *area = W().monitors[0];
    // Right and bottom edges are exclusive, so a centre at x = 1920 belongs to the monitor
    // starting there, not the one ending there. A window at 100, 100, 740, 460 has its centre at
    // 420, 280.
    for (const MonitorArea& m : W().monitors)
        if (cx >= m.monitor.left && cx < m.monitor.right && cy >= m.monitor.top && cy < m.monitor.bottom)
            *area = m;
    return true;
}

bool PlaceWindow(WindowHandle window, int x, int y) {
    std::lock_guard g(Lock());
    Rect r;
    // The rectangle is not used; the query only tells whether there is a window to move.
    if (!fake::internal::ProcessWindowRect(PidOfWindow(window), &r)) return false;
    fake::internal::MoveProcessWindow(PidOfWindow(window), x, y);
    return true;
}

WindowHandle FindVisibleWindowOfProcess(uint32_t pid) {
    std::lock_guard g(Lock());
    // Applies what has fallen due in fake time first, so a window whose moment has passed is found
    // by this very call.
    fake::internal::RefreshProcesses();
    std::optional<fake::FakeProcess> p = fake::FindProcess(pid);
    if (pid == 0 || !p || !p->running || !p->visibleWindow) return {};
    // One window per process, at a key of its own.
    return WindowHandle{reinterpret_cast<void*>(kProcessWindows + pid)};
}

Rect PrimaryWorkArea() {
    std::lock_guard g(Lock());
    return W().workArea;
}

float ScreenScale() {
    std::lock_guard g(Lock());
    return W().scale;
}

// False past the last mode, which ends a caller's count up from 0; with no modes set, index 0
// already fails.
bool ScreenModeAt(uint32_t index, ScreenMode* mode) {
    std::lock_guard g(Lock());
    if (index >= W().screenModes.size()) return false;
    *mode = W().screenModes[index];
    return true;
}

// Returns the first match in the order added, hidden ones included; WindowVisible tells them
// apart.
WindowHandle FindTopWindowByClass(const wchar_t* className) {
    std::lock_guard g(Lock());
    for (auto& w : W().foreignWindows)
        if (w.className == className) return WindowHandle{&w};
    return {};
}

void RestoreAndBringForward(WindowHandle) {
    std::lock_guard g(Lock());
    W().broughtForward++;
}

WindowHandle CreateMainWindow(const MainWindowSpec& spec) {
    WindowHandle made;
    {
        std::lock_guard g(Lock());
        auto w = std::make_unique<fake::WindowRecord>();
        w->className = spec.className;
        w->title = spec.title;
        w->x = spec.x;
        w->y = spec.y;
        w->width = spec.width;
        w->height = spec.height;
        w->cornerSize = spec.cornerSize;
        // An injected failure leaves before the record is stored, so an earlier main window, if
        // there is one, stays in place.
        if (Injected(FakeOp::WindowCreate)) return {};
        // Frees the record of any previous main window.
        W().mainWindow = std::move(w);
        made = WindowHandle{W().mainWindow.get()};
    }
    // Painted at once, as the window procedure does before this returns;
    // outside the lock, for the handler may ask the fake again.
    if (spec.events && spec.events->onPaint) spec.events->onPaint(DeviceContext{}, spec.width, spec.height);
    return made;
}

void PostToWindow(WindowHandle window, uint32_t message) {
    void (*hook)(uint32_t) = nullptr;
    {
        std::lock_guard g(Lock());
        fake::WindowRecord* w = Main(window);
        if (!w) return;
        w->posted.push_back(message);
        // Copied under the lock and called after it, so the hook may call back into the fake and
        // sees the message already recorded.
        hook = W().postHook;
    }
    if (hook) hook(message);
}

void RepaintWindow(WindowHandle window) {
    std::lock_guard g(Lock());
    if (fake::WindowRecord* w = Main(window)) w->repaints++;
}

void SetTickInterval(WindowHandle window, uint32_t ms) {
    std::lock_guard g(Lock());
    fake::WindowRecord* w = Main(window);
    if (!w) return;
    w->tickMs = ms;
    // Counts calls, not differences: setting the same interval twice adds two.
    w->tickChanges++;
}

void PaintWindowNow(WindowHandle window) {
    std::lock_guard g(Lock());
    fake::WindowRecord* w = Main(window);
    if (w && !w->minimised && !w->hidden && !w->destroyed) w->framesNow++;
}

bool WindowMinimised(WindowHandle window) {
    std::lock_guard g(Lock());
    const fake::WindowRecord* w = Main(window);
    return w && w->minimised;
}

bool WindowInForeground(WindowHandle window) {
    std::lock_guard g(Lock());
    const fake::WindowRecord* w = Main(window);
    return w && w->foreground && !w->minimised && !w->hidden;
}

void MoveWindowTo(WindowHandle window, int x, int y, int width, int height) {
    std::lock_guard g(Lock());
    fake::WindowRecord* w = Main(window);
    if (!w) return;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
}

void ReshapeWindow(WindowHandle window, int, int, int cornerSize) {
    std::lock_guard g(Lock());
    if (fake::WindowRecord* w = Main(window)) w->cornerSize = cornerSize;
}

void DestroyMainWindow(WindowHandle window) {
    std::lock_guard g(Lock());
    // Only marks the record, so a test can still read the window's last state through MainWindow.
    if (fake::WindowRecord* w = Main(window)) w->destroyed = true;
}

void PostQuit() {}
// Returns at once; a test that wants a posted message handled must call the handler itself.
void RunMessageLoop() {}

void SetHandCursor(bool hand) {
    std::lock_guard g(Lock());
    W().handCursor = hand;
}

void MinimiseWindow(WindowHandle window) {
    std::lock_guard g(Lock());
    if (fake::WindowRecord* w = Main(window)) w->minimised = true;
}

void SetTopmost(WindowHandle window, bool topmost) {
    std::lock_guard g(Lock());
    fake::WindowRecord* w = Main(window);
    if (!w) return;
    w->topmost = topmost;
    w->topmostChanges++;
}

void HideWindow(WindowHandle window) {
    std::lock_guard g(Lock());
    if (fake::WindowRecord* w = Main(window)) w->hidden = true;
}

// A minimised window still counts as visible. Handles from FindVisibleWindowOfProcess are in
// neither place searched here, so they give false.
bool WindowVisible(WindowHandle window) {
    std::lock_guard g(Lock());
    if (const fake::WindowRecord* w = Main(window)) return !w->hidden && !w->destroyed;
    for (const ForeignWindow& w : W().foreignWindows)
        if (window.raw == &w) return w.visible;
    return false;
}

void ShowWarning(WindowHandle, const std::wstring& text, const wchar_t* caption) {
    std::lock_guard g(Lock());
    // The caption is copied into a string, so it must not be null.
    W().warnings.push_back({text, caption});
}

int ShowPopupMenu(WindowHandle, const std::vector<MenuItem>& items, int clientX, int clientY) {
    std::lock_guard g(Lock());
    // A failed menu is not recorded and leaves the prepared command for the next one.
    if (Injected(FakeOp::Menu)) return 0;
    W().menus.push_back({items, clientX, clientY});
    int command = W().nextMenuCommand;
    // The choice serves one menu only; later ones count as dismissed until SetNextMenuCommand is
    // called again. It is used up even when the item turns out to be greyed.
    W().nextMenuCommand = 0;
    // A greyed item cannot be chosen.
    for (const MenuItem& item : items)
        if (item.command == command && item.grayed) return 0;
    return command;
}

} // namespace plat

// =============================================================================
// fake:: controls
// =============================================================================

namespace fake {

void AddForeignWindow(const std::wstring& className, bool visible) {
    std::lock_guard g(Lock());
    W().foreignWindows.push_back({className, visible});
}

int BroughtForwardCount() {
    std::lock_guard g(Lock());
    return W().broughtForward;
}

// An empty list makes MonitorOfWindow fail for every window.
void SetMonitors(const std::vector<plat::MonitorArea>& monitors) {
    std::lock_guard g(Lock());
    W().monitors = monitors;
}

void SetScreen(const plat::Rect& workArea, float scale) {
    std::lock_guard g(Lock());
    W().workArea = workArea;
    W().scale = scale;
}

void SetScreenModes(const std::vector<plat::ScreenMode>& modes) {
    std::lock_guard g(Lock());
    W().screenModes = modes;
}

// Returns a snapshot; later changes to the window do not show in it.
std::optional<WindowRecord> MainWindow() {
    std::lock_guard g(Lock());
    if (!W().mainWindow) return std::nullopt;
    return *W().mainWindow;
}

void SetMainWindowForeground(bool foreground) {
    std::lock_guard g(Lock());
    if (W().mainWindow) W().mainWindow->foreground = foreground;
}

// Clears only the minimised mark; a window hidden by HideWindow stays hidden.
void RestoreMainWindow() {
    std::lock_guard g(Lock());
    if (W().mainWindow) W().mainWindow->minimised = false;
}

// One hook at a time: a new one replaces the last, and null removes it.
void OnPost(void (*hook)(uint32_t message)) {
    std::lock_guard g(Lock());
    W().postHook = hook;
}

bool HandCursor() {
    std::lock_guard g(Lock());
    return W().handCursor;
}

void SetNextMenuCommand(int command) {
    std::lock_guard g(Lock());
    W().nextMenuCommand = command;
}

std::vector<ShownMenu> MenusShown() {
    std::lock_guard g(Lock());
    return W().menus;
}

std::vector<Warning> WarningsShown() {
    std::lock_guard g(Lock());
    return W().warnings;
}

} // namespace fake
