// Input dispatch; see window_input.h.
#include "app/window_input.h"

#include "app/launcher_state.h"
#include "app/localization.h"
#include "app/log.h"
#include "app/text.h"
#include "build_config.h"
#include "launch/launch_state.h"
#include "render/hit_regions.h"
#include "render/patch_notes.h"
#include "settings/settings_panel.h"
#include "update/update_status.h"

UiState g_ui;

namespace {

void Repaint() { plat::RepaintWindow(g_launcher.mainWindow); }

bool UsesArrow(int id) { return id == kNoControl || id == kLanguageList || id == kSettingsPanel; }

// Popup menus open at the left and bottom edges of the control's region.
void MenuAnchor(int id, int* x, int* y) {
    const HitRegion& r = g_hitRegions[id];
    *x = static_cast<int>(r.x * g_launcher.uiScale);
    *y = static_cast<int>((r.y + r.height) * g_launcher.uiScale);
}

void ShowGearMenu() {
    std::vector<plat::MenuItem> items = {
        {kCommandGameSettings, SettingsString(65), false, false},
        {kCommandCheckAndRepair, MainString(21), g_workerRunning.load(), false},
        {kCommandOpenFolder, MainString(22), false, false},
    };
    int x, y;
    MenuAnchor(kGear, &x, &y);
    switch (plat::ShowPopupMenu(g_launcher.mainWindow, items, x, y)) {
    case kCommandGameSettings:
        OpenGameSettings();
        Repaint();
        break;
    case kCommandOpenFolder: plat::OpenWithShell(g_launcher.gameFolder); break;
    case kCommandCheckAndRepair:
        g_fullCheckRequested.exchange(true);
        StartUpdateRun();
        break;
    default: break;
    }
}

void ShowWindowCountMenu() {
    if (g_launch.singleLaunchInProgress || g_launch.playWaiting || g_launch.multiLaunchInProgress) return;
    std::vector<plat::MenuItem> items;
    for (int n = 1; n <= 4; ++n)
        items.push_back({kCommandWindowCount1 + n - 1, FormatShort(64, L"%ls : %d", MainString(47), n), false,
                         n == g_launcher.launchWindowCount});
    items.push_back({});
    items.push_back({0, MainString(49), true, false});
    int x, y;
    MenuAnchor(kWindowCount, &x, &y);
    int command = plat::ShowPopupMenu(g_launcher.mainWindow, items, x, y);
    if (command < kCommandWindowCount1 || command > kCommandWindowCount1 + 3) return;
    g_launcher.launchWindowCount = command - kCommandWindowCount1 + 1;
    SaveWindowCount(g_launcher.launchWindowCount);
    WriteLog(FormatShort(32, L"fenêtres : %d", g_launcher.launchWindowCount));
}

} // namespace

void OnMouseMove(int x, int y) {
    int id = HitTest(x, y);
    if (id != g_ui.hovered) {
        g_ui.hovered = id;
        plat::SetHandCursor(!UsesArrow(id));
        Repaint();
    }
}

void OnMouseLeave() {
    g_ui.hovered = kNoControl;
    Repaint();
}

bool OnSetCursor() {
    plat::SetHandCursor(!UsesArrow(g_ui.hovered));
    return true;
}

bool OnHitTestCaption(int x, int y) { return HitTest(x, y) == kNoControl; }

void OnNonClientButtonDown() {
    if (g_ui.languageListOpen) {
        g_ui.languageListOpen = false;
        Repaint();
    }
}

void OnDeactivate() { OnNonClientButtonDown(); }

void OnButtonDown(int x, int y) { g_ui.pressed = HitTest(x, y); }

void OnButtonUp(int x, int y) {
    int id = HitTest(x, y);
    if (id != g_ui.pressed) return;  // press and release must fall on the same control
    DispatchClick(id);
}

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

void DispatchClick(int id) {
    if (id >= kSettingsRow0) {
        ClickSettingsRow(id - kSettingsRow0);
        Repaint();
        return;
    }
    if (id == kLanguageToggle) {
        g_ui.languageListOpen = !g_ui.languageListOpen;
        Repaint();
        return;
    }
    if (id == kLanguageList || id == kSettingsPanel) return;
    if (id >= kLanguageRow0 && id < kLanguageRow0 + kLanguageCount) {
        ChangeLanguage(id - kLanguageRow0);
        g_ui.languageListOpen = false;
        Repaint();
        return;
    }
    if (g_ui.languageListOpen) {
        g_ui.languageListOpen = false;
        Repaint();
    }
    switch (id) {
    case kPlay:
        if (g_launch.multiLaunchInProgress) break;
        if (g_launcher.launchWindowCount < 2) {
            StartSingleLaunch();
        } else {
            StartMultiLaunch();
        }
        break;
    case kWebsite: plat::OpenWithShell(ARVENHAL_WEBSITE_URL); break;
    case kCommunity: plat::OpenWithShell(ARVENHAL_COMMUNITY_URL); break;
    case kGear: ShowGearMenu(); break;
    case kMinimise: plat::MinimiseWindow(g_launcher.mainWindow); break;
    case kClose: plat::PostToWindow(g_launcher.mainWindow, plat::kMsgClose); break;
    case kRetry: StartUpdateRun(); break;
    case kNotesLink:
        if (!PatchNotesLinkTarget().empty()) plat::OpenWithShell(PatchNotesLinkTarget());
        break;
    case kNotesClose:
        DismissPatchNotes();
        Repaint();
        break;
    case kWindowCount: ShowWindowCountMenu(); break;
    default: break;
    }
}

void OnTick() {
    if (g_launch.multiLaunchInProgress) SuperviseMultiLaunch();
    if (g_launch.singleLaunchInProgress) SuperviseSingleLaunch();
    if (g_launch.launchNormallyNow) {
        g_launch.launchNormallyNow = false;
        StartSingleLaunch();
    }
    if (g_launch.playWaiting && !PreparedBootstrapperRunning() && !g_launch.singleLaunchInProgress)
        StartSingleLaunch();
    if (!g_launch.multiLaunchInProgress) MaintainPreparedInstances();
    bool busy = g_launch.playWaiting || g_launch.singleLaunchInProgress || g_launch.multiLaunchInProgress;
    if (busy != g_ui.topmost) {
        g_ui.topmost = busy;
        plat::SetTopmost(g_launcher.mainWindow, busy);
    }
    Repaint();
}
