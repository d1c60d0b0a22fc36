// Process-wide state that start-up creates and the UI thread owns: where the
// game lives, where updates come from, the language, the scale and the
// window. Set once during start-up; the language, the window count and the
// scale change later, on the UI thread only. Another thread never reads these
// fields live: it gets its own copy when its work starts (an update run, the
// server probe).
#pragma once

#include "core/localization.h"
#include "platform/window.h"

#include <cstdint>
#include <string>

struct LauncherState {
    std::wstring gameFolder;          // folder of the launcher's exe, ending with '\'; empty if unknown
    std::wstring updateBaseUrl;       // always ends with '/'
    std::wstring updateBaseUrlSource; // where it came from, for the log (ReadUpdateBaseUrl)
    int language = kFallbackLanguage; // index into kLanguages; French until chosen
    int launchWindowCount = 1;        // how many game windows PLAY opens, 1 to 4
    float uiScale = 1.0f;             // monitor DPI / 96
    plat::WindowHandle mainWindow;
    uint32_t startTick = 0; // tick count when the process started, for animation
    bool restarted = false; // started by the launcher itself after replacing its exe
};

extern LauncherState g_launcher; // UI thread

// The folder of an executable path: everything up to and including its last
// backslash; empty when there is none.
std::wstring GameFolderFromModulePath(const std::wstring& modulePath);
