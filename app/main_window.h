// The launcher's one window: its geometry at a UI scale, its creation, and
// the handlers that the window procedure dispatches to.
#pragma once

#include "platform/window.h"

constexpr const wchar_t* kMainWindowClass = L"ArvenhalLauncher";
constexpr const wchar_t* kMainWindowTitle = L"Arvenhal";
constexpr int kDesignWidth = 960;
constexpr int kDesignHeight = 560;
constexpr int kDesignCorner = 14;

// Size trunc(960 s) x trunc(560 s), centred in the work area, corner trunc(14 s).
plat::MainWindowSpec MainWindowSpecFor(const plat::Rect& workArea, float scale);

// Reads the screen scale, creates and shows the window and starts its timer.
void CreateLauncherWindow();
// True from before the window is made until its fonts, pictures and notes
// are loaded: a paint then shows the plain frame (DrawPlainFrame), so that
// the window shows at once rather than after loading them. UI thread.
extern bool g_windowWaitsForResources;

// Window procedure handlers.
void OnWindowTimer();
void OnWindowClose();
void OnWindowDestroy();
void OnWindowDpiChanged(int dpi, int suggestedX, int suggestedY);
void OnWindowAppMessage(uint32_t message);
// WM_PAINT: a frame presented whole.
void OnWindowPaint(plat::DeviceContext deviceContext, int width, int height);
// The tick's frame (plat::PaintWindowNow): only what changed is presented.
void OnWindowFrame(plat::DeviceContext deviceContext, int width, int height);
// The timer's rate follows these (app/tick_rate.h).
void OnWindowForeground(bool foreground);
void OnWindowMinimised(bool minimised);
