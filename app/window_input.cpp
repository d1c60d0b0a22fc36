// Input dispatch; see window_input.h.
#include "app/window_input.h"

#include "app/commands.h"
#include "app/tick_rate.h"
#include "build_config.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "core/text.h"
#include "launch/launch_state.h"
#include "launch/multi_launch.h"
#include "launch/prepared_instances.h"
#include "launch/single_launch.h"
#include "launch/supervision.h"
#include "platform/processes.h"
#include "platform/window.h"
#include "render/patch_notes.h"
#include "render/status_card.h"
#include "render/ui_state.h"
#include "settings/download_limit.h"
#include "settings/settings_panel.h"
#include "update/download_controls.h"
#include "update/update_status.h"

namespace {

void Repaint() {
    plat::RepaintWindow(g_launcher.mainWindow);
}

// These three ids do nothing when clicked: no control, and the backgrounds of the list and the
// panel. Other ids get the hand cursor.
bool UsesArrow(ControlId id) {
    return id == ControlId::None || id == ControlId::LanguageList || id == ControlId::SettingsPanel;
}

// Popup menus open at the left and bottom edges of the control's region.
void MenuAnchor(ControlId id, int* x, int* y) {
    // Hit regions are kept in unscaled units while the menu wants window pixels. A region with
    // left edge 846 and bottom edge 34 gives 846, 34 at scale 1 and 1269, 51 at scale 1.5.
    const HitRegion& r = HitRegionOf(id);
    *x = static_cast<int>(r.x * g_launcher.uiScale);
    *y = static_cast<int>((r.y + r.height) * g_launcher.uiScale);
}

void ShowGearMenu() {
    // The last two fields are greyed and checked. The worker flag is read once, as the menu opens.
    std::vector<plat::MenuItem> items = {
        {kCommandGameSettings, SettingsString(SettingsText::GameSettings), false, false},
        {kCommandCheckAndRepair, MainString(MainText::CheckAndRepairFiles), g_workerRunning.load(), false},
        {kCommandOpenFolder, MainString(MainText::OpenGameFolder), false, false},
    };
    int x, y;
    MenuAnchor(ControlId::Gear, &x, &y);
    switch (plat::ShowPopupMenu(g_launcher.mainWindow, items, x, y)) {
    case kCommandGameSettings:
        OpenGameSettings();
        Repaint();
        break;
    case kCommandOpenFolder:
        plat::OpenWithShell(g_launcher.gameFolder);
        break;
    case kCommandCheckAndRepair:
        // Set before the run starts, so that the run can find the request.
        g_fullCheckRequested.exchange(true);
        StartUpdateRun();
        break;
    default:
        break;
    }
}

void ShowWindowCountMenu() {
    // The number of windows must not change under a launch that is already going.
    if (LaunchBusy(g_launch)) return;
    std::vector<plat::MenuItem> items;
    // Commands follow the count: n = 3 gives 11 + 3 - 1 = 13, which is turned back below as 13 -
    // 11 + 1 = 3.
    for (int n = 1; n <= 4; ++n)
        items.push_back({kCommandWindowCount1 + n - 1,
                         FormatShort(64, L"%ls : %d", MainString(MainText::Windows), n), false,
                         n == g_launcher.launchWindowCount});
    // An item without text is drawn as a separator.
    items.push_back({});
    items.push_back({0, MainString(MainText::OneAccountPerPc), true, false});
    int x, y;
    MenuAnchor(ControlId::WindowCount, &x, &y);
    int command = plat::ShowPopupMenu(g_launcher.mainWindow, items, x, y);
    // Any value outside 11 to 14, including the 0 of the greyed note, leaves the count and its
    // file untouched.
    if (command < kCommandWindowCount1 || command > kCommandWindowCount1 + 3) return;
    g_launcher.launchWindowCount = command - kCommandWindowCount1 + 1;
    SaveWindowCount(g_launcher.launchWindowCount);
    WriteLog(FormatShort(32, L"fenêtres : %d", g_launcher.launchWindowCount));
}

} // namespace

void OnMouseMove(int x, int y) {
    ControlId id = HitTest(x, y);
    // Moves within one control change nothing, so they cost no repaint.
    if (id != g_ui.hovered) {
        g_ui.hovered = id;
        plat::SetHandCursor(!UsesArrow(id));
        Repaint();
    }
}

void OnMouseLeave() {
    g_ui.hovered = ControlId::None;
    Repaint();
}

bool OnSetCursor() {
    plat::SetHandCursor(!UsesArrow(g_ui.hovered));
    return true;
}

// Points on no control count as title bar, so the window can be dragged by them. The backgrounds
// of the list and the panel have ids of their own and do not drag.
bool OnHitTestCaption(int x, int y) {
    return HitTest(x, y) == ControlId::None;
}

// Closes the language list alone; an open settings panel keeps its unsaved choices.
void OnNonClientButtonDown() {
    if (g_ui.languageListOpen) {
        g_ui.languageListOpen = false;
        Repaint();
    }
}

void OnDeactivate() {
    OnNonClientButtonDown();
}

void OnButtonDown(int x, int y) {
    g_ui.pressed = HitTest(x, y);
}

void OnButtonUp(int x, int y) {
    ControlId id = HitTest(x, y);
    if (id != g_ui.pressed) return; // press and release must fall on the same control
    DispatchClick(id);
}

// One press closes one thing, the settings panel before the list. False means nothing was open and
// the key is left to default processing.
bool OnEscape() {
    if (g_settingsPanelOpen) {
        RevertGameSettings();
        Repaint();
        return true;
    }
    if (g_ui.languageListOpen) {
        g_ui.languageListOpen = false;
        Repaint();
        return true;
    }
    return false;
}

void DispatchClick(ControlId id) {
    if (int row = SettingsRowOfControl(id); row >= 0) {
        if (static_cast<size_t>(row) < g_settingsRows.size()) {
            const SettingsRow clicked = g_settingsRows[row]; // Apply's warning box redraws the rows
            // A successful Apply wrote new settings files: the prepared games
            // read the old ones, so the next PLAY must start a fresh client.
            if (ClickSettingsRow(clicked) == SettingsClick::Applied) DiscardAllPreparedInstances();
            // Every Apply puts the saved limit in force, also one that
            // karnis.cfg refused: the running download follows within a chunk.
            if (clicked.kind == SettingsRowKind::Apply)
                SetDownloadSpeedLimit(BytesPerSecondFromLimit(g_savedSettings.downloadSpeedLimit));
        }
        Repaint();
        return;
    }
    if (id == ControlId::LanguageToggle) {
        g_ui.languageListOpen = !g_ui.languageListOpen;
        Repaint();
        return;
    }
    if (id == ControlId::LanguageList || id == ControlId::SettingsPanel) return;
    if (int language = LanguageOfControl(id); language >= 0) {
        ChangeLanguage(language);
        g_ui.languageListOpen = false;
        Repaint();
        return;
    }
    if (g_ui.languageListOpen) {
        g_ui.languageListOpen = false;
        Repaint();
    }
    switch (id) {
    case ControlId::Play:
        Play();
        break;
    case ControlId::Website:
        plat::OpenWithShell(ARVENHAL_WEBSITE_URL);
        break;
    case ControlId::Community:
        plat::OpenWithShell(ARVENHAL_COMMUNITY_URL);
        break;
    case ControlId::Gear:
        ShowGearMenu();
        break;
    case ControlId::Minimise:
        plat::MinimiseWindow(g_launcher.mainWindow);
        break;
    case ControlId::Close:
        plat::PostToWindow(g_launcher.mainWindow, plat::kMsgClose);
        break;
    case ControlId::Retry:
        StartUpdateRun();
        break;
    case ControlId::PauseDownloads: {
        // What the button says: "Resume" resumes, also in the moment after a
        // resume before the worker has noticed it; once the run no longer
        // downloads, a click can only lift a pause.
        const UpdateStatus status = CopyUpdateStatus();
        SetDownloadsPaused(status.phase == UpdatePhase::Downloading &&
                           !DownloadsShownPaused(status, DownloadsPaused()));
        WriteLog(DownloadsPaused() ? L"téléchargements en pause" : L"téléchargements repris");
        Repaint();
        break;
    }
    case ControlId::NotesLink:
        if (!PatchNotesLinkTarget().empty()) plat::OpenWithShell(PatchNotesLinkTarget());
        break;
    case ControlId::NotesClose:
        DismissPatchNotes();
        Repaint();
        break;
    case ControlId::WindowCount:
        ShowWindowCountMenu();
        break;
    case ControlId::None:
    case ControlId::LanguageToggle:
    case ControlId::LanguageList:
    case ControlId::LanguageRow0:
    case ControlId::SettingsPanel:
    case ControlId::SettingsRow0:
        break; // handled above
    }
}

// The supervision may start or end a launch, which sets the tick's rate
// (app/tick_rate.h); the frame is drawn at once, into the window that shows
// the previous one, and not at all while the window is minimised.
void OnTick() {
    if (g_launch.stoppingOnClose) { // hidden: only the stops go on
        ApplyTickRate();
        if (ContinueStoppingOnClose()) plat::DestroyMainWindow(g_launcher.mainWindow);
        return;
    }
    SuperviseLaunches();
    const bool busy = LaunchBusy(g_launch);
    if (busy != g_ui.topmost) {
        g_ui.topmost = busy;
        plat::SetTopmost(g_launcher.mainWindow, busy);
    }
    ApplyTickRate();
    plat::PaintWindowNow(g_launcher.mainWindow);
}
