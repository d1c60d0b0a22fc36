// Fake backend controls: the launcher's window, popup menus, the screen and
// the windows of other programs.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake {

// Another program's top-level window; a hidden one is a launcher that is closing.
void AddForeignWindow(const std::wstring& className, bool visible = true);
int BroughtForwardCount();
void SetScreen(const plat::Rect& workArea, float scale);
// The monitors that other programs' windows are on (default: one of
// 1920 x 1080 whose work area ends at 1040).
void SetMonitors(const std::vector<plat::MonitorArea>& monitors);
// The display's graphics modes in mode-number order (none by default).
void SetScreenModes(const std::vector<plat::ScreenMode>& modes);

struct WindowRecord {
    std::wstring className, title;
    int x = 0, y = 0, width = 0, height = 0, cornerSize = 0;
    bool destroyed = false;
    std::vector<uint32_t> posted; // messages posted to it, in order
    int repaints = 0;
    int framesNow = 0;    // PaintWindowNow calls that drew a frame
    uint32_t tickMs = 16; // timer 1's interval
    int tickChanges = 0;  // SetTickInterval calls
    bool minimised = false;
    bool foreground = true; // SetMainWindowForeground
    bool topmost = false;
    int topmostChanges = 0;
    bool hidden = false;
};
std::optional<WindowRecord> MainWindow(); // none until CreateMainWindow
// Another program's window became the foreground one (false), or the
// launcher's did again (true); and the launcher's window shown again after
// MinimiseWindow. Neither calls the window's handlers.
void SetMainWindowForeground(bool foreground);
void RestoreMainWindow();
// Called with each message posted to the main window, on the posting thread
// and outside the fake's lock (so it may read the launcher's own state).
void OnPost(void (*hook)(uint32_t message));

bool HandCursor(); // the cursor last set
// The next popup menu returns `command` (0: dismissed).
void SetNextMenuCommand(int command);
struct ShownMenu {
    std::vector<plat::MenuItem> items;
    int x = 0, y = 0;
};
std::vector<ShownMenu> MenusShown();

struct Warning {
    std::wstring text, caption;
};
std::vector<Warning> WarningsShown(); // message boxes, in order

} // namespace fake
