// Window creation and the handlers of the window procedure; see main_window.h.
// Input lives in window_input.cpp, the launch's part of the tick and of
// closing in launch/supervision.cpp.
#include "app/main_window.h"

#include "app/frame_facts.h"
#include "app/tick_rate.h"
#include "app/window_input.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/text.h"
#include "core/trace.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "launch/supervision.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/patch_notes.h"
#include "render/ui_state.h"
#include "settings/settings_panel.h"
#include "update/download_controls.h"
#include "update/self_replace.h"
#include "update/update_status.h"

namespace {

const plat::WindowEvents kEvents = {
    OnWindowTimer,         OnWindowClose,      OnWindowDestroy,   OnWindowDpiChanged, OnWindowAppMessage,
    OnWindowPaint,         OnMouseMove,        OnMouseLeave,      OnSetCursor,        OnHitTestCaption,
    OnNonClientButtonDown, OnDeactivate,       OnButtonDown,      OnButtonUp,         OnEscape,
    OnWindowFrame,         OnWindowForeground, OnWindowMinimised,
};

// After a self-replacement: start the new executable where it was
// downloaded, then close this one whether or not the start worked (the new
// one waits for the mutex, then takes this one's place).
void RestartLauncher() {
    Trace(L"restarting the replaced launcher");
    std::wstring exe = LauncherPath() + L".new";
    plat::StartProcess(exe, L"\"" + exe + L"\" --restarted", g_launcher.gameFolder);
    plat::DestroyMainWindow(g_launcher.mainWindow);
}

// Traces what a frame shows each time that changes, in the words the
// end-to-end tests read: "frame shows phase 3 while the game starts,
// settings tab 1, language list open in de" (the middle parts only when so;
// "phase 2 paused" while the downloads stand paused).
void TraceWhatTheFrameShows(const FrameInputs& in) {
    std::wstring shows = L"frame shows phase " + std::to_wstring(static_cast<int>(in.status.phase));
    if (in.status.phase == UpdatePhase::Downloading && in.status.paused) shows += L" paused";
    if (LaunchBusy(g_launch)) shows += L" while the game starts";
    if (g_settingsPanelOpen) shows += L", settings tab " + std::to_wstring(static_cast<int>(g_settingsTab));
    if (g_ui.languageListOpen) shows += L", language list open";
    shows += L" in " + WideFromAscii(CurrentLanguageCode());
    static std::wstring traced; // UI thread
    if (shows == traced) return;
    traced = shows;
    Trace(shows);
}

} // namespace

bool g_windowWaitsForResources = false;

plat::MainWindowSpec MainWindowSpecFor(const plat::Rect& workArea, float scale) {
    plat::MainWindowSpec spec{};
    spec.className = kMainWindowClass;
    spec.title = kMainWindowTitle;
    spec.width = static_cast<int>(kDesignWidth * scale);
    spec.height = static_cast<int>(kDesignHeight * scale);
    spec.x = workArea.left + (workArea.right - workArea.left - spec.width) / 2;
    spec.y = workArea.top + (workArea.bottom - workArea.top - spec.height) / 2;
    spec.cornerSize = static_cast<int>(kDesignCorner * scale);
    spec.events = &kEvents;
    return spec;
}

void CreateLauncherWindow() {
    g_launcher.uiScale = plat::ScreenScale();
    g_launcher.mainWindow =
        plat::CreateMainWindow(MainWindowSpecFor(plat::PrimaryWorkArea(), g_launcher.uiScale));
    // As the window starts: its timer at 16 ms, shown, in the foreground
    // unless the system kept another window there.
    ResetTickRate();
    g_windowActivity.minimised = plat::WindowMinimised(g_launcher.mainWindow);
    g_windowActivity.foreground = plat::WindowInForeground(g_launcher.mainWindow);
    ApplyTickRate();
}

void OnWindowTimer() {
    OnTick();
}

void OnWindowClose() {
    if (g_launch.stoppingOnClose) return; // hidden, finishing what the first close began
    Trace(L"window close asked");
    g_shutdownRequested.exchange(true);
    // Games the player has not seen are stopped; after a successful start
    // the launcher closes itself with closingAfterLaunch set and the started
    // games keep running. Games behind the anti-cheat may take some ticks to
    // find and to obey: the window then hides and the tick destroys it.
    if (StopLaunchesOnClose()) plat::DestroyMainWindow(g_launcher.mainWindow);
}

void OnWindowDestroy() {
    Trace(L"window destroyed");
    DiscardAllPreparedInstances(); // a restart destroys the window directly
    plat::PostQuit();
}

void OnWindowDpiChanged(int dpi, int suggestedX, int suggestedY) {
    g_launcher.uiScale = static_cast<float>(dpi) / 96.0f;
    const int width = static_cast<int>(kDesignWidth * g_launcher.uiScale);
    const int height = static_cast<int>(kDesignHeight * g_launcher.uiScale);
    plat::MoveWindowTo(g_launcher.mainWindow, suggestedX, suggestedY, width, height);
    // The rounded region follows the new size; the next frame finds the back
    // buffer the wrong size and rebuilds it.
    plat::ReshapeWindow(g_launcher.mainWindow, width, height,
                        static_cast<int>(kDesignCorner * g_launcher.uiScale));
}

void OnWindowAppMessage(uint32_t message) {
    if (message == plat::kMsgStatusChanged) {
        StatusNoticeTaken();
        const UpdatePhase phase = CopyUpdateStatus().phase;
        // A run that ended may have put the anti-cheat's files in the game
        // folder or taken them away.
        if (phase != UpdatePhase::CheckingForUpdates && phase != UpdatePhase::CheckingFiles &&
            phase != UpdatePhase::Downloading)
            AntiCheatMayHaveChanged();
        if (phase == UpdatePhase::LauncherReplaced) RestartLauncher();
        // The next 16 ms tick draws the new status: downloads change it far
        // more often than the window needs to show it, and a frame drawn for
        // each change would take the core the transfers need.
        return;
    }
    if (message == plat::kMsgReloadNotes) {
        LoadPatchNotes(CurrentLanguageCode());
    }
    plat::RepaintWindow(g_launcher.mainWindow);
}

void OnWindowPaint(plat::DeviceContext deviceContext, int width, int height) {
    if (g_windowWaitsForResources) return DrawPlainFrame(deviceContext, width, height);
    const FrameInputs in = FrameInputsNow(false);
    DrawFrame(deviceContext, width, height, in);
    if (Tracing()) TraceWhatTheFrameShows(in);
}

void OnWindowFrame(plat::DeviceContext deviceContext, int width, int height) {
    const FrameInputs in = FrameInputsNow(true);
    DrawFrame(deviceContext, width, height, in);
    if (Tracing()) TraceWhatTheFrameShows(in);
}

void OnWindowForeground(bool foreground) {
    g_windowActivity.foreground = foreground;
    ApplyTickRate();
}

void OnWindowMinimised(bool minimised) {
    g_windowActivity.minimised = minimised;
    ApplyTickRate();
}
