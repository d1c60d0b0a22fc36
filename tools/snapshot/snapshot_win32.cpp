// Renders launcher frames for chosen states into PNG files and checks a few
// pixels that must hold, with the real GDI+ canvas (run under Wine by the
// test command). Also measures the cost of a frame.
//
// Usage: snapshot.exe GAME_FOLDER OUTPUT_FOLDER      render and check every state
//        snapshot.exe GAME_FOLDER --bench            median frame time at scales 1.0 and 1.5,
//                                                    cached and complete, with and without
//                                                    presentation, and the drawing calls that take it;
//                                                    the embers alone before and after their sprites;
//                                                    copying and presenting a whole frame alone
//        snapshot.exe GAME_FOLDER --fit              the text fit check alone
//        snapshot.exe GAME_FOLDER --cached           cached frames against complete redraws alone,
//                                                    and a minute of embers from sprites against GDI+
//        snapshot.exe GAME_FOLDER --floor-window [SCALE]   an empty window with a 16 ms timer, and
//        snapshot.exe GAME_FOLDER --floor-present [SCALE]  one that presents a whole frame each tick,
//                                                    until ended (the idle floor, measured from outside)
//
// GAME_FOLDER holds launcher-res\ and patchnotes\ as a game folder would.
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/text.h"
#include "launch/launch_state.h"
#include "platform/files.h"
#include "platform/glow_sprites.h"
#include "platform/system.h"
#include "platform/win32/canvas_win32.h"
#include "render/frame.h"
#include "render/hit_regions.h"
#include "render/patch_notes.h"
#include "render/ui_state.h"
#include "settings/display_modes.h"
#include "settings/settings_panel.h"
#include "update/update_status.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Puts the launcher's global state into a chosen shape by hand, draws it with DrawFrame into the
// canvas back buffer, and reads the result back as PNG files, single pixels, text overflows or
// timings. States, LanguageStates, FitStates and Sequences build tables of closures, and the
// globals change when a loop later runs a closure. Since g_status, g_launch, g_ui and g_launcher
// outlive a frame, the loops that draw such states go in a fixed order: ResetState, arrange, set
// the scale, Inputs, DrawFrame, then read the buffer before the next frame replaces it. wmain
// loads the render resources, runs one mode and releases them. Check keeps the tallies that decide
// the exit code, except for the benchmark, which returns 0.
std::wstring WideFromAsciiCode(const char* code);

namespace {

int g_passed = 0, g_failed = 0;
bool g_antiCheat = false;      // the state shows the anti-cheat bootstrapper present
bool g_pausedByPlayer = false; // the state shows the player's pause (DownloadsPaused() in the launcher)
// The first settings row of a tab's content: after the close button and the tabs.
constexpr size_t kFirstSettingsRow = 1 + kSettingsTabCount;

// A window of a multi-window launch as the status card reads it.
LaunchWindow Row(uint32_t pid, float progress, int stage, bool finished) {
    // Fields not set below keep the defaults of LaunchWindow.
    LaunchWindow w;
    w.gameProcessId = pid;
    w.progress = progress;
    w.stage = stage;
    w.finished = finished;
    return w;
}

// The name becomes the PNG file name, and RenderAll also compares it to decide which pixel checks
// to run, so renaming a state such as "phase3" silently drops its checks. The closure runs after
// ResetState and therefore sets just what differs from the defaults.
struct State {
    std::wstring name;
    std::function<void()> arrange;
};

void ResetState() {
    g_status = UpdateStatus{};
    g_launch = LaunchState{};
    g_ui = UiState{};
    g_launcher.language = 0;
    g_launcher.launchWindowCount = 1;
    g_settingsPanelOpen = false;
    g_settingsTab = SettingsTab::Display;
    g_editedSettings = GameSettings{};
    g_settingsFileNotRewritten = false;
    g_antiCheat = false;
    g_pausedByPlayer = false;
}

// Callers pass 0 to 6. The version and an online server are filled in as well, so a state that
// wants the server offline must set that after this call, as "server-offline" does. Progress, item
// and error are left as they were, which after ResetState means their defaults.
void SetPhase(int phase) {
    g_status.phase = static_cast<UpdatePhase>(phase);
    g_status.version = L"1.4.2";
    g_status.serverState = ServerState::Online;
}

// Phase 2 on the game's largest map file, `done` of 1.25 GB at `speed`.
void Downloading(double done, double speed) {
    // A `done` of 412'000'000 is about 33 % of the total set below, and 1.25e9, the last step of
    // the download sequence, is exactly 100 %.
    SetPhase(2);
    g_status.item = L"data\\maps\\ember_coast.pak";
    g_status.done = done;
    g_status.total = 1'250'000'000;
    g_status.speed = speed;
}

// The download paused by the player, as the card shows it before the worker
// has stopped (the speed still in the status) and after.
void PausedDownload() {
    Downloading(412'000'000, 0);
    g_pausedByPlayer = true;
    g_status.paused = true;
}

// A transfer that failed for a passing reason, waiting `seconds` to try again.
void RetryingDownload(UpdateErrorKind reason, uint32_t seconds) {
    Downloading(412'000'000, 1'200'000);
    g_status.retryInSeconds = seconds;
    g_status.retryReason = {reason, 503};
}

// The settings panel open on `tab` over an up-to-date main screen, with two
// display modes and the default settings.
void OpenSettings(SettingsTab tab) {
    SetPhase(3);
    g_displayModes = {{1024, 768}, {1920, 1080}};
    // This discards earlier edits, so a state that changes a setting must do it after calling
    // OpenSettings.
    g_editedSettings = GameSettings{};
    g_settingsPanelOpen = true;
    g_settingsFileNotRewritten = false;
    g_settingsTab = tab;
}

// The frame's inputs of a state: its status, at animation time 1 s (no PLAY
// sheen).
FrameInputs Inputs() {
    FrameInputs in;
    in.t = 1.0f;
    in.status = g_status;
    in.antiCheatPresent = g_antiCheat;
    in.downloadsPaused = g_pausedByPlayer;
    return in;
}

// Draws the state at animation time 1 s (no PLAY sheen) and saves it.
void Render(const std::wstring& folder, const std::wstring& name, float scale) {
    // The UI scale and the pixel size passed to DrawFrame must agree, because the checks turn
    // logical positions into pixels with this same scale. At 1.25 the frame is 1200 by 700. The
    // empty device context keeps the frame off the screen; the back buffer is what gets saved here
    // and read by Pixel.
    g_launcher.uiScale = scale;
    DrawFrame({}, static_cast<int>(960 * scale), static_cast<int>(560 * scale), Inputs());
    canvas::SaveBackBufferPng(folder + L"\\" + name + L".png");
}

// Takes logical coordinates, as the layout uses, and reads the frame drawn last. The product is
// cut to a whole pixel: (662, 432) at scale 1.25 is 827.5 by 540, which reads pixel (827, 540).
uint32_t Pixel(float x, float y, float scale) {
    return canvas::BackBufferPixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

// Colours are 0xAARRGGBB, so 0xFFFF8B80 splits into red 255, green 139 and blue 128. The results
// are int, which lets the tests below subtract channels without wrapping.
int Red(uint32_t c) {
    return (c >> 16) & 0xFF;
}
int Green(uint32_t c) {
    return (c >> 8) & 0xFF;
}
int Blue(uint32_t c) {
    return c & 0xFF;
}

// Whether any pixel of a logical rectangle satisfies the test.
bool AnyPixel(float x, float y, float w, float h, float scale, const std::function<bool(uint32_t)>& test) {
    // A step of 1 / scale logical units is one physical pixel, so thin strokes are not stepped
    // over at larger scales. At scale 2 the step is 0.5, and a 12 by 12 area is read as 24 by 24
    // pixels. The search ends at the first match.
    for (float py = y; py < y + h; py += 1 / scale)
        for (float px = x; px < x + w; px += 1 / scale)
            if (test(Pixel(px, py, scale))) return true;
    return false;
}

// A failure is counted and printed but does not stop the run, so one run reports all the checks it
// reaches.
void Check(bool ok, const std::wstring& what) {
    (ok ? g_passed : g_failed)++;
    std::printf("%s %ls\n", ok ? "PASS" : "FAIL", what.c_str());
}

bool IsGold(uint32_t c) {
    return Red(c) > 200 && Green(c) > 140 && Blue(c) < 150;
}
bool IsRed(uint32_t c) {
    return Red(c) > 180 && Green(c) < 110 && Blue(c) < 110;
}
// The error text colour 0xFFFF8B80, anti-aliased or not.
bool IsErrorText(uint32_t c) {
    return Red(c) > 200 && Red(c) - Green(c) > 70 && Red(c) - Blue(c) > 70;
}
bool IsGreen(uint32_t c) {
    return Green(c) > 170 && Red(c) < 140 && Blue(c) < 170;
}
// The selected pill's fill, 0xFF8A1C12 to 0xFF5A0E08.
bool IsDarkRed(uint32_t c) {
    return Red(c) > 70 && Red(c) > 3 * Green(c) && Red(c) > 3 * Blue(c);
}
bool IsLight(uint32_t c) {
    return Red(c) + Green(c) + Blue(c) > 450;
}
// The hovered button's white text, not the resting gold.
bool IsWhite(uint32_t c) {
    return Red(c) > 225 && Green(c) > 225 && Blue(c) > 225;
}

std::vector<State> States(const std::wstring& game) {
    std::vector<State> states;
    for (int phase = 0; phase <= 6; ++phase) {
        states.push_back({L"phase" + std::to_wstring(phase), [phase] {
                              SetPhase(phase);
                              if (phase == 1)
                                  g_status.done = 120, g_status.total = 500, g_status.item = L"data\\a.dat";
                              if (phase == 4) g_status.error = {UpdateErrorKind::ServerUnreachable};
                              if (phase == 5) g_status.error = {UpdateErrorKind::ConnectionLost};
                          }});
    }
    states.push_back({L"downloading", [] { Downloading(412'000'000, 9'400'000); }});
    states.push_back({L"downloading-pause-hovered", [] {
                          Downloading(412'000'000, 9'400'000);
                          g_ui.hovered = ControlId::PauseDownloads;
                      }});
    states.push_back({L"download-paused-resume-hovered", [] {
                          PausedDownload();
                          g_ui.hovered = ControlId::PauseDownloads;
                      }});
    // The Pause button, the paused card, a retry and the Downloads tab in
    // every language.
    for (int l = 0; l < kLanguageCount; ++l) {
        const std::wstring code = L"-" + WideFromAsciiCode(kLanguages[l].code);
        auto in = [l](std::function<void()> arrange) {
            return [l, arrange] {
                g_launcher.language = l;
                arrange();
            };
        };
        states.push_back({L"downloading" + code, in([] { Downloading(412'000'000, 9'400'000); })});
        states.push_back({L"download-paused" + code, in(PausedDownload)});
        states.push_back({L"download-retrying" + code,
                          in([] { RetryingDownload(UpdateErrorKind::ServerUnreachable, 16); })});
        states.push_back({L"settings-downloads" + code, in([] {
                              OpenSettings(SettingsTab::Downloads);
                              g_editedSettings.downloadSpeedLimit = 5;
                              g_ui.hovered = SettingsRowControl(static_cast<int>(kFirstSettingsRow) + 1);
                          })});
    }
    states.push_back({L"failed-retry-hovered", [] {
                          SetPhase(5);
                          g_status.error = {UpdateErrorKind::DamagedFile};
                          g_ui.hovered = ControlId::Retry;
                      }});
    for (int l = 0; l < kLanguageCount; ++l) {
        states.push_back({L"language-list-" + WideFromAsciiCode(kLanguages[l].code), [l] {
                              SetPhase(3);
                              g_launcher.language = l;
                              g_ui.languageListOpen = true;
                              g_ui.hovered = LanguageRowControl((l + 3) % kLanguageCount);
                          }});
    }
    states.push_back({L"notes-banner", [] { SetPhase(3); }});
    states.push_back({L"notes-plain", [game] {
                          SetPhase(3);
                          std::wstring banner = game + L"patchnotes\\banner.jpg";
                          plat::MoveFileTo(banner, banner + L".off", 0);
                          LoadPatchNotes("en");
                          plat::MoveFileTo(banner + L".off", banner, 0);
                      }});
    states.push_back({L"single-launch-stage2", [] {
                          SetPhase(3);
                          g_launch.singleLaunchInProgress = true;
                          g_launch.stage = 2;
                          g_launch.progress = 0.37;
                      }});
    states.push_back({L"four-windows", [] {
                          SetPhase(3);
                          g_launcher.launchWindowCount = 4;
                          g_launch.multiLaunchInProgress = true;
                          g_launch.windows = {Row(11, 0.82f, 3, false), Row(12, 0.55f, 2, false),
                                              Row(0, 0.1f, 0, false), Row(0, 0, 0, true)};
                      }});
    states.push_back(
        {L"three-windows", [] {
             SetPhase(3);
             g_launcher.launchWindowCount = 3;
             g_launch.multiLaunchInProgress = true;
             g_launch.windows = {Row(11, 0.82f, 3, false), Row(12, 0.45f, 2, false), Row(0, 0.05f, 0, false)};
         }});
    // The settings panel: each tab of the game's settings in English and in
    // the languages with the longest texts; row 17 hovered (Apply on the
    // Display and Sound tabs, a pill on the Graphics tab).
    const wchar_t* const tabNames[] = {L"display", L"graphics", L"sound"};
    for (const char* code : {"en", "de", "ru", "el"}) {
        for (int tab = 0; tab < 3; ++tab) {
            states.push_back(
                {std::wstring(L"settings-") + tabNames[tab] + L"-" + WideFromAsciiCode(code), [code, tab] {
                     g_launcher.language = LanguageIndexFromCode(code);
                     OpenSettings(static_cast<SettingsTab>(tab));
                     g_editedSettings.resolutionIndex = 2;
                     g_editedSettings.musicVolume = 7;
                     g_ui.hovered = SettingsRowControl(17);
                 }});
        }
    }
    return states;
}

// The main screen, a failed update in phases 4 and 5 and the settings panel
// in the languages whose letters and lengths test the layout most, at scale 1.
std::vector<State> LanguageStates() {
    std::vector<State> states;
    for (const char* code : {"ro", "pl", "cs", "tr", "ru", "el"}) {
        // Wraps an arrangement so that the language and its patch notes are in place before it
        // runs. RenderAll's loop over these states does not load notes itself, so without this
        // they would show the notes of an earlier state. The inner closure holds copies of `code`
        // and `arrange`, since it outlives this call.
        auto in = [code](std::function<void()> arrange) {
            return [code, arrange] {
                g_launcher.language = LanguageIndexFromCode(code);
                LoadPatchNotes(code);
                arrange();
            };
        };
        const std::wstring suffix = L"-" + WideFromAsciiCode(code);
        states.push_back({L"main" + suffix, in([] { SetPhase(3); })});
        states.push_back({L"phase4" + suffix, in([] {
                              SetPhase(4);
                              g_status.error = {UpdateErrorKind::ServerUnreachable};
                          })});
        states.push_back({L"phase5" + suffix, in([] {
                              SetPhase(5);
                              g_status.error = {UpdateErrorKind::OlderList};
                              g_ui.hovered = ControlId::Retry;
                          })});
        states.push_back({L"settings" + suffix, in([] { OpenSettings(SettingsTab::Graphics); })});
    }
    return states;
}

// The states whose texts the fit check measures, in every language: each
// status text (every update error in phases 4 and 5), the launch overlay's
// stages with and without the anti-cheat, several windows, the link
// tooltips, the language list, the notes and each settings tab.
std::vector<State> FitStates() {
    std::vector<State> states;
    for (int phase : {0, 3, 6})
        states.push_back({L"phase" + std::to_wstring(phase), [phase] { SetPhase(phase); }});
    states.push_back({L"checking", [] {
                          SetPhase(1);
                          g_status.done = 12'345, g_status.total = 20'000, g_status.item = L"data\\a.dat";
                      }});
    states.push_back({L"downloading", [] { Downloading(412'000'000, 9'400'000); }});
    states.push_back({L"downloading-launcher", [] {
                          SetPhase(2);
                          g_status.itemIsLauncher = true;
                          g_status.done = 4'000'000, g_status.total = 9'000'000, g_status.speed = 100'000;
                      }});
    // The longest figures the statistics beside the Pause button show: a
    // slow download of a large release.
    states.push_back({L"downloading-slow", [] {
                          Downloading(1'234'500'000, 12'300);
                          g_status.total = 98'765'400'000;
                      }});
    states.push_back({L"download-paused", PausedDownload});
    // Every reason a transfer waits for (a passing failure, or a server
    // whose answer another mirror may mend), for the longest wait.
    for (UpdateErrorKind kind : {UpdateErrorKind::ConnectionLost, UpdateErrorKind::ServerUnreachable,
                                 UpdateErrorKind::Response, UpdateErrorKind::DamagedFile}) {
        states.push_back({L"download-retrying" + std::to_wstring(static_cast<int>(kind)),
                          [kind] { RetryingDownload(kind, 120); }});
    }
    // Phase 4 ends a run whose file list could not be fetched; phase 5 any
    // later failure, with any reason.
    const UpdateErrorKind fetchKinds[] = {UpdateErrorKind::InvalidAddress, UpdateErrorKind::ConnectionLost,
                                          UpdateErrorKind::CannotWrite, UpdateErrorKind::Response,
                                          UpdateErrorKind::ServerUnreachable};
    const UpdateErrorKind allKinds[] = {
        UpdateErrorKind::InvalidAddress,    UpdateErrorKind::ConnectionLost,
        UpdateErrorKind::CannotWrite,       UpdateErrorKind::Response,
        UpdateErrorKind::ServerUnreachable, UpdateErrorKind::GameFolderNotWritable,
        UpdateErrorKind::DamagedFile,       UpdateErrorKind::FileInUse,
        UpdateErrorKind::UnsignedList,      UpdateErrorKind::OlderList,
        UpdateErrorKind::NotEnoughSpace,    UpdateErrorKind::ExpiredList,
        UpdateErrorKind::LinkInGameFolder};
    auto failed = [&](int phase, UpdateErrorKind kind) {
        states.push_back(
            {L"phase" + std::to_wstring(phase) + L"-error" + std::to_wstring(static_cast<int>(kind)),
             [phase, kind] {
                 SetPhase(phase);
                 g_status.error = {kind, 503, 123'400'000'000}; // the status, or the space needed
                 g_ui.hovered = ControlId::Retry;
             }});
    };
    for (UpdateErrorKind kind : fetchKinds)
        failed(4, kind);
    for (UpdateErrorKind kind : allKinds)
        failed(5, kind);
    for (bool antiCheat : {false, true}) {
        for (int stage = 0; stage <= 3; ++stage) {
            states.push_back(
                {L"launch-stage" + std::to_wstring(stage) + (antiCheat ? L"-eac" : L""), [stage, antiCheat] {
                     SetPhase(3);
                     g_antiCheat = antiCheat;
                     g_launch.singleLaunchInProgress = true;
                     g_launch.stage = stage;
                     g_launch.progress = 0.37;
                 }});
        }
        states.push_back({std::wstring(L"four-windows") + (antiCheat ? L"-eac" : L""), [antiCheat] {
                              SetPhase(3);
                              g_antiCheat = antiCheat;
                              g_launcher.launchWindowCount = 4;
                              g_launch.multiLaunchInProgress = true;
                              g_launch.windows = {Row(11, 0.82f, 3, false), Row(12, 0.55f, 2, false),
                                                  Row(13, 0.1f, 1, false), Row(0, 0, 0, true)};
                          }});
        states.push_back({std::wstring(L"ready") + (antiCheat ? L"-eac" : L""), [antiCheat] {
                              SetPhase(3);
                              g_antiCheat = antiCheat;
                          }});
    }
    states.push_back({L"server-offline", [] {
                          SetPhase(3);
                          g_status.serverState = ServerState::Offline;
                      }});
    for (ControlId link : {ControlId::Website, ControlId::Community}) {
        states.push_back({L"tooltip" + std::to_wstring(static_cast<int>(link)), [link] {
                              SetPhase(3);
                              g_ui.hovered = link;
                          }});
    }
    states.push_back({L"language-list", [] {
                          SetPhase(3);
                          g_ui.languageListOpen = true;
                      }});
    for (int tab = 0; tab < kSettingsTabCount; ++tab) {
        states.push_back(
            {L"settings-tab" + std::to_wstring(tab), [tab] { OpenSettings(static_cast<SettingsTab>(tab)); }});
    }
    for (SettingsTab tab : {SettingsTab::Display, SettingsTab::Downloads}) {
        states.push_back({L"settings-file-not-rewritten-" + std::to_wstring(static_cast<int>(tab)), [tab] {
                              OpenSettings(tab);
                              g_settingsFileNotRewritten = true;
                          }});
    }
    return states;
}

// Renders every fit state in every language at scale 1 and reports each text
// that would show cut, or runs past the room a layer gives it. The download
// card with its Pause button and the Downloads tab, whose rooms are the
// tightest, are measured at every other scale too, with the fonts hinted
// at that size.
void CheckTextFitEverywhere() {
    canvas::CheckTextFit(true);
    int overflowing = 0;
    for (float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        for (int language = 0; language < kLanguageCount; ++language) {
            for (const State& state : FitStates()) {
                if (scale != 1 && !state.name.starts_with(L"download") && state.name != L"settings-tab3")
                    continue;
                ResetState();
                g_launcher.language = language;
                LoadPatchNotes(kLanguages[language].code);
                state.arrange();
                g_launcher.uiScale = scale;
                DrawFrame({}, static_cast<int>(960 * scale), static_cast<int>(560 * scale), Inputs());
                for (const canvas::TextOverflow& o : canvas::TakeTextOverflows()) {
                    ++overflowing;
                    std::printf("FIT  %s %ls at %.2f: \"%s\" needs %.1f px, has %.1f\n",
                                kLanguages[language].code, state.name.c_str(), static_cast<double>(scale),
                                Utf8FromWide(o.text).c_str(), static_cast<double>(o.width),
                                static_cast<double>(o.available));
                }
            }
        }
    }
    canvas::CheckTextFit(false);
    Check(overflowing == 0, L"every text fits its box in every language, the download card and the Downloads "
                            L"tab at every scale (" +
                                std::to_wstring(overflowing) + L" do not)");
}

// Every tab of the settings panel in every language at each scale: no row
// reaches the note above the footer (y 456), however the texts wrap the
// pills with the real fonts at that scale.
void CheckSettingsRowsAboveTheFooter() {
    constexpr float kFooterNoteTop = 22 + 516 - 82;
    int crossing = 0;
    for (float scale : {1.0f, 1.25f, 1.5f}) {
        for (int language = 0; language < kLanguageCount; ++language) {
            for (int tab = 0; tab < kSettingsTabCount; ++tab) {
                ResetState();
                g_launcher.language = language;
                OpenSettings(static_cast<SettingsTab>(tab));
                g_launcher.uiScale = scale;
                DrawFrame({}, static_cast<int>(960 * scale), static_cast<int>(560 * scale), Inputs());
                for (size_t i = kFirstSettingsRow; i + 3 < g_settingsRows.size(); ++i) {
                    const SettingsRow& r = g_settingsRows[i];
                    if (r.top + r.height <= kFooterNoteTop) continue;
                    ++crossing;
                    std::printf("FOOTER %s tab %d at %.2f: row %zu ends at %.1f\n", kLanguages[language].code,
                                tab, static_cast<double>(scale), i, static_cast<double>(r.top + r.height));
                }
            }
        }
    }
    Check(crossing == 0,
          L"every settings row stays above the footer in every language at 1.0, 1.25 and 1.5 (" +
              std::to_wstring(crossing) + L" do not)");
}

// What must hold in every frame of the open settings panel.
void CheckSettingsPanel(const std::wstring& what, float scale) {
    Check(!AnyPixel(918, 6, 34, 28, scale, IsLight), L"the main screen is dimmed " + what);
    Check(AnyPixel(198, 28, 200, 34, scale, IsGold), L"gold title " + what);
    const size_t n = g_settingsRows.size();
    Check(n > kFirstSettingsRow + 3, L"rows recorded " + what);
    if (n <= kFirstSettingsRow + 3) return;
    const SettingsRow& apply = g_settingsRows[n - 1];
    Check(apply.kind == SettingsRowKind::Apply && apply.left + apply.width == 762,
          L"Apply last, at the right " + what);
    Check(IsGold(Pixel(apply.left + apply.width - 8, apply.top + 16, scale)), L"gold Apply button " + what);
    // Every row inside the content area: wrapping moves pills, never past it.
    bool inside = true;
    for (const SettingsRow& r : g_settingsRows)
        inside = inside && r.left >= 180 && r.left + r.width <= 780 && r.top >= 22 && r.top + r.height <= 538;
    Check(inside, L"every row inside the panel " + what);
    // One selected pill of the current tab (the first choice row's): dark red.
    for (size_t i = kFirstSettingsRow; i + 3 < n; ++i) {
        const SettingsRow& r = g_settingsRows[i];
        if (r.kind != SettingsRowKind::SetValue || !r.target || g_editedSettings.*r.target != r.value)
            continue;
        Check(IsDarkRed(Pixel(r.left + 6, r.top + r.height / 2, scale)),
              L"selected pill filled dark red " + what);
        break;
    }
}

// What must hold in every frame of a download on the status card: the Pause
// button drawn at the bar's end, gold or white under the pointer; the bar's
// shimmer there while the download runs and gone while it is paused, the
// fill kept.
void CheckDownloadCard(const std::wstring& what, float scale) {
    const HitRegion r = HitRegionOf(ControlId::PauseDownloads);
    Check(r.width > 0 && r.x >= 124 && r.x + r.width <= 628, L"the Pause button at the bar's end " + what);
    if (r.width <= 0) return;
    const bool hovered = g_ui.hovered == ControlId::PauseDownloads;
    const bool gold = AnyPixel(r.x, r.y, r.width, r.height, scale, IsGold);
    const bool white = AnyPixel(r.x, r.y, r.width, r.height, scale, IsWhite);
    Check(hovered ? white : gold && !white,
          (hovered ? L"white Pause text under the pointer " : L"gold Pause text ") + what);
    // Where the shimmer peaks at t = 1 s over the bar filled to 33 %.
    const float fill = static_cast<float>(412'000'000.0 / 1'250'000'000.0) * 498;
    const float peak = (fill + 120) * std::fmod(1.0f / 1.6f, 1.0f) + 124 - 60;
    const bool paused = g_pausedByPlayer || g_status.paused;
    if (g_status.done != 412'000'000 || peak >= 124 + fill) return;
    const uint32_t bar = Pixel(peak, 442, scale);
    Check(paused ? IsGold(bar) : !IsGold(bar) && IsLight(bar),
          (paused ? L"no shimmer on the paused bar " : L"the shimmer on the running bar ") + what);
    Check(IsGold(Pixel(124 + 0.45f * fill, 442, scale)), L"the bar keeps its fill " + what);
}

// A run of frames: each step arranges a state (from ResetState and phase 3)
// and draws it at its animation time.
struct Step {
    // In seconds; it replaces the fixed 1 s that Inputs fills in.
    float t;
    std::function<void()> arrange;
};
// The order of the steps matters: in the cached run each frame after the first may reuse what the
// frames before it left behind, so a step tests the change from its predecessor as much as the
// state itself.
struct Sequence {
    const wchar_t* name;
    std::vector<Step> steps;
};

std::vector<Sequence> Sequences() {
    auto at = [](
                  float t, std::function<void()> arrange = [] {}) {
        return Step{t, std::move(arrange)};
    };
    auto downloading = [](double done, double speed) { return [done, speed] { Downloading(done, speed); }; };
    auto hover = [](ControlId id) { return [id] { g_ui.hovered = id; }; };
    auto language = [](const char* code) {
        return [code] { g_launcher.language = LanguageIndexFromCode(code); };
    };
    auto settings = [](SettingsTab tab, int hoveredRow) {
        return [tab, hoveredRow] {
            g_displayModes = {{1024, 768}, {1920, 1080}};
            g_settingsPanelOpen = true;
            g_settingsTab = tab;
            if (hoveredRow >= 0) g_ui.hovered = SettingsRowControl(hoveredRow);
        };
    };
    auto launching = [](int stage, float progress) {
        return [stage, progress] {
            g_launch.singleLaunchInProgress = true;
            g_launch.stage = stage;
            g_launch.progress = progress;
        };
    };
    auto windows = [](float first) {
        return [first] {
            g_launcher.launchWindowCount = 4;
            g_launch.multiLaunchInProgress = true;
            g_launch.windows = {Row(11, first, 3, false), Row(12, 0.55f, 2, false), Row(0, 0.1f, 0, false),
                                Row(0, 0, 0, true)};
        };
    };
    return {
        {L"idle main screen, a PLAY sheen and the pulse rings",
         {at(1.0f), at(1.017f), at(1.5f), at(2.2f), at(2.6f), at(3.1f), at(3.117f), at(4.0f)}},
        {L"a download moving",
         {at(1.0f, downloading(1e8, 5e6)), at(1.017f, downloading(1.01e8, 5.1e6)),
          at(1.033f, downloading(1.02e8, 5.1e6)), at(1.6f, downloading(6e8, 9e6)),
          at(1.617f, downloading(1.25e9, 9e6))}},
        {L"files checked",
         {at(1.0f,
             [] {
                 SetPhase(1);
                 g_status.done = 120, g_status.total = 500;
             }),
          at(1.017f,
             [] {
                 SetPhase(1);
                 g_status.done = 121, g_status.total = 500;
             }),
          at(1.033f,
             [] {
                 SetPhase(1);
                 g_status.done = 1, g_status.total = 1;
             })}},
        {L"the pointer over each control",
         {at(1.0f), at(1.017f, hover(ControlId::Play)), at(1.033f, hover(ControlId::Website)),
          at(1.05f, hover(ControlId::Community)), at(1.067f, hover(ControlId::WindowCount)),
          at(1.083f, hover(ControlId::Gear)), at(1.09f, hover(ControlId::NotesClose)), at(1.1f)}},
        {L"languages changing",
         {at(1.0f), at(1.017f, language("ru")), at(1.033f, language("el")), at(1.05f, language("tr")),
          at(1.067f)}},
        {L"a failed update and its Retry",
         {at(1.0f,
             [] {
                 SetPhase(5);
                 g_status.error = {UpdateErrorKind::DamagedFile};
             }),
          at(1.017f,
             [] {
                 SetPhase(5);
                 g_status.error = {UpdateErrorKind::DamagedFile};
                 g_ui.hovered = ControlId::Retry;
             }),
          at(1.033f)}},
        {L"the settings panel",
         {at(1.0f), at(1.017f, settings(SettingsTab::Display, -1)),
          at(1.033f, settings(SettingsTab::Graphics, 6)), at(1.05f, settings(SettingsTab::Sound, 17)),
          at(1.067f, settings(SettingsTab::Downloads, 7)), at(1.083f, settings(SettingsTab::Downloads, -1)),
          at(1.1f)}},
        {L"a download paused, resumed and waiting to try again",
         {at(1.0f, downloading(1e8, 5e6)),
          at(1.017f,
             [] {
                 Downloading(1e8, 5e6);
                 g_ui.hovered = ControlId::PauseDownloads;
             }),
          at(1.033f,
             [] {
                 PausedDownload();
                 g_ui.hovered = ControlId::PauseDownloads;
             }),
          at(1.05f, PausedDownload), at(1.6f, PausedDownload), at(1.617f, downloading(1.01e8, 5e6)),
          at(1.633f, [] { RetryingDownload(UpdateErrorKind::ConnectionLost, 4); }),
          at(1.65f, [] { RetryingDownload(UpdateErrorKind::ConnectionLost, 3); }), at(1.667f)}},
        {L"a launch and four windows",
         {at(1.0f), at(1.017f, launching(0, 0)), at(1.033f, launching(2, 0.37f)),
          at(1.05f, launching(3, 0.9f)), at(1.067f, windows(0.5f)), at(1.083f, windows(0.82f)), at(1.1f)}},
        {L"the language list",
         {at(1.0f), at(1.017f, [] { g_ui.languageListOpen = true; }),
          at(1.033f,
             [] {
                 g_ui.languageListOpen = true;
                 g_ui.hovered = LanguageRowControl(4);
             }),
          at(1.05f)}},
    };
}

long long g_blendedCalls = 0;     // by the frames DrawSequence drew
long long g_glowsFromSprites = 0; // by the same

// A frame's pixels and the device pixels its glows can change, where a glow
// from its sprite may be one level from GDI+'s.
struct DrawnFrame {
    std::vector<uint32_t> pixels;
    std::vector<canvas::PixelRect> glows;
};

// Draws every step of a sequence from the same embers; each frame.
std::vector<DrawnFrame> DrawSequence(const Sequence& sequence, float scale) {
    std::vector<DrawnFrame> frames;
    std::srand(7);
    ResetEmbers();
    for (const Step& step : sequence.steps) {
        ResetState();
        SetPhase(3);
        step.arrange();
        g_launcher.uiScale = scale;
        FrameInputs in = Inputs();
        in.t = step.t;
        DrawFrame({}, static_cast<int>(960 * scale), static_cast<int>(560 * scale), in);
        g_blendedCalls += canvas::CallsBlendedLastFrame();
        g_glowsFromSprites += canvas::GlowsFromSpritesLastFrame();
        frames.push_back({canvas::BackBufferCopy(), canvas::GlowReachesLastFrame()});
    }
    return frames;
}

// How a cached frame differs from the complete redraw of the same frame:
// inside the reach of a glow (by up to one level per channel where the glow
// came from its sprite) and anywhere else (never).
struct Difference {
    long long pixels = 0, differing = 0;
    int worstInGlows = 0, worstElsewhere = 0;
    bool sizes = true;

    void Add(const DrawnFrame& complete, const DrawnFrame& cached, int width) {
        sizes = sizes && complete.pixels.size() == cached.pixels.size() && !cached.pixels.empty();
        if (!sizes) return;
        std::vector<bool> inGlow(complete.pixels.size());
        for (const canvas::PixelRect& r : cached.glows)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    inGlow[static_cast<size_t>(y) * width + x] = true;
        for (size_t i = 0; i < complete.pixels.size(); ++i) {
            ++pixels;
            const uint32_t a = complete.pixels[i], b = cached.pixels[i];
            if (a == b) continue;
            ++differing;
            if (std::getenv("ARVENHAL_SHOW_DIFFERENCES"))
                std::printf("  pixel %zu,%zu: %08x cached %08x%s\n", i % width, i / width, a, b,
                            inGlow[i] ? " (a glow)" : "");
            int& worst = inGlow[i] ? worstInGlows : worstElsewhere;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                 static_cast<int>((b >> shift) & 0xFF)));
        }
    }
    bool Holds() const { return sizes && worstElsewhere == 0 && worstInGlows <= 1; }
};

// Every frame drawn from the cache equals the complete redraw of the same
// frame, a glow from its sprite within one level per channel of GDI+'s: a
// table of state changes and animation times, at three scales.
void CheckCachedFramesEqualCompleteRedraws() {
    LoadPatchNotes("en");
    for (float scale : {1.0f, 1.25f, 1.5f}) {
        for (const Sequence& sequence : Sequences()) {
            canvas::RedrawEverything(true);
            const std::vector<DrawnFrame> complete = DrawSequence(sequence, scale);
            canvas::RedrawEverything(false);
            const std::vector<DrawnFrame> cached = DrawSequence(sequence, scale);
            Difference d;
            d.sizes = complete.size() == cached.size();
            for (size_t f = 0; d.sizes && f < complete.size(); ++f)
                d.Add(complete[f], cached[f], static_cast<int>(960 * scale));
            wchar_t what[240];
            std::swprintf(
                what, 240,
                L"cached frames equal complete redraws: %ls at %.2f (%lld of %lld pixels differ, by "
                L"up to %d in the embers' glows and %d elsewhere)",
                sequence.name, static_cast<double>(scale), d.differing, d.pixels, d.worstInGlows,
                d.worstElsewhere);
            Check(d.Holds(), what);
        }
    }
    canvas::RedrawEverything(false);
    // Under Wine the canvas's own blend is GDI+'s, so the frames above drew
    // unchanged calls from their captures and the embers from sprites.
    wchar_t what[160];
    std::swprintf(what, 160,
                  L"cached frames blended %lld unchanged calls from captures and %lld glows from sprites",
                  g_blendedCalls, g_glowsFromSprites);
    Check(canvas::BlendsCapturedCalls() && g_blendedCalls > 0 && canvas::DrawsGlowsFromSprites() &&
              g_glowsFromSprites > 0,
          what);
}

// The embers over the background for a minute of animation (3600 frames,
// every ember through several lives and sizes), drawn from sprites and
// drawn completely through GDI+: a glow within one level per channel,
// every other pixel the same. Only each frame's glows are kept, with a digest
// of the rest.
void CheckEmbersOverALongAnimation() {
    constexpr int kFrames = 3600;
    struct Kept {
        std::vector<uint32_t> glowPixels;
        uint64_t rest = 0; // FNV-1a of the frame with its glows' pixels left out
    };
    for (float scale : {1.0f, 1.25f, 1.5f}) {
        const int width = static_cast<int>(960 * scale), height = static_cast<int>(560 * scale);
        long long sprites = 0;
        auto run = [&](bool complete) {
            canvas::RedrawEverything(complete);
            std::srand(7);
            ResetEmbers();
            std::vector<Kept> kept;
            kept.reserve(kFrames);
            for (int i = 0; i < kFrames; ++i) {
                canvas::BeginFrame({}, width, height, scale, DrawBackgroundLayer);
                DrawEmbers(1.0f + static_cast<float>(i) / 60);
                canvas::EndFrame();
                sprites += canvas::GlowsFromSpritesLastFrame();
                const std::vector<uint32_t> pixels = canvas::BackBufferCopy();
                std::vector<bool> inGlow(pixels.size());
                Kept k;
                k.rest = 1469598103934665603ull;
                for (const canvas::PixelRect& r : canvas::GlowReachesLastFrame())
                    for (int y = r.top; y < r.bottom; ++y)
                        for (int x = r.left; x < r.right; ++x) {
                            inGlow[static_cast<size_t>(y) * width + x] = true;
                            k.glowPixels.push_back(pixels[static_cast<size_t>(y) * width + x]);
                        }
                for (size_t p = 0; p < pixels.size(); ++p)
                    k.rest = (k.rest ^ (inGlow[p] ? 0u : pixels[p])) * 1099511628211ull;
                kept.push_back(std::move(k));
            }
            canvas::RedrawEverything(false);
            return kept;
        };
        const std::vector<Kept> complete = run(true);
        const long long madeBefore = canvas::GlowSpritesMade();
        const std::vector<Kept> cached = run(false);
        int worst = 0, restDiffers = 0;
        long long glowPixels = 0, differing = 0;
        for (int f = 0; f < kFrames; ++f) {
            restDiffers += complete[f].rest != cached[f].rest;
            if (complete[f].glowPixels.size() != cached[f].glowPixels.size()) {
                ++restDiffers;
                continue;
            }
            for (size_t i = 0; i < complete[f].glowPixels.size(); ++i) {
                ++glowPixels;
                const uint32_t a = complete[f].glowPixels[i], b = cached[f].glowPixels[i];
                if (a == b) continue;
                ++differing;
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
            }
        }
        wchar_t what[260];
        std::swprintf(what, 260,
                      L"a minute of embers at %.2f: %lld glows from %lld sprites, %lld of %lld glow pixels "
                      L"differ from GDI+'s, by up to %d; %d frames differ elsewhere",
                      static_cast<double>(scale), sprites, canvas::GlowSpritesMade() - madeBefore, differing,
                      glowPixels, worst, restDiffers);
        Check(worst <= 1 && restDiffers == 0 && sprites > 0, what);
    }
}

int RenderAll(const std::wstring& game, const std::wstring& out) {
    ::CreateDirectoryW(out.c_str(), nullptr);
    for (float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"@%.2f", static_cast<double>(scale));
        for (const State& state : States(game)) {
            ResetState();
            LoadPatchNotes("en");
            state.arrange();
            Render(out, state.name + suffix, scale);
            if (state.name.starts_with(L"settings-")) CheckSettingsPanel(state.name + suffix, scale);
            if (state.name.starts_with(L"download")) CheckDownloadCard(state.name + suffix, scale);
            if (state.name == L"phase3") {
                Check(AnyPixel(918, 6, 34, 28, scale, IsLight),
                      L"light window close cross " + state.name + suffix);
                Check(IsGold(Pixel(662, 432, scale)), L"gold PLAY body when enabled " + state.name + suffix);
                Check(AnyPixel(408, 526, 12, 12, scale, IsGreen),
                      L"green server dot when online " + state.name + suffix);
            }
            if (state.name == L"phase0")
                Check(!IsGold(Pixel(662, 432, scale)), L"grey PLAY while checking " + state.name + suffix);
            if (state.name == L"phase4")
                Check(IsRed(Pixel(600, 442, scale)), L"red full bar when unreachable " + state.name + suffix);
            if (state.name == L"three-windows") {
                // The card grows to 154 px for three rows (top 328); row 1's
                // track at y 391 is filled gold to 82 %, row 3's only to 5 %.
                Check(IsGold(Pixel(300, 393, scale)), L"row 1 filled " + state.name + suffix);
                Check(!IsGold(Pixel(300, 445, scale)), L"row 3 nearly empty " + state.name + suffix);
            }
            if (state.name == L"phase5" || state.name == L"failed-retry-hovered")
                Check(AnyPixel(532, 394, 90, 30, scale, IsErrorText),
                      L"red error mark in phase 5 " + state.name + suffix);
        }
    }
    for (const State& state : LanguageStates()) {
        ResetState();
        state.arrange();
        Render(out, state.name + L"@1.00", 1);
    }
    CheckTextFitEverywhere();
    CheckSettingsRowsAboveTheFooter();
    CheckCachedFramesEqualCompleteRedraws();
    CheckEmbersOverALongAnimation();
    Check(canvas::FailedGraphicsCalls() == 0, L"no failed GDI+ call");
    std::printf("snapshot: %d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

// The median of `count` frames of the state at 60 frames a second, in ms;
// presented into `window` when it is not null.
double MedianFrame(const std::function<void()>& arrange, float scale, HWND window, int count,
                   long long* pixels) {
    // The state is arranged once and then just the time advances, as in a launcher left alone.
    // `arrange` starts from phase 3, so an empty one measures the main screen.
    ResetState();
    SetPhase(3);
    arrange();
    g_launcher.uiScale = scale;
    std::srand(7); // the same embers in every run
    ResetEmbers();
    HDC dc = window ? ::GetDC(window) : nullptr;
    std::vector<double> ms;
    LARGE_INTEGER frequency, a, b;
    ::QueryPerformanceFrequency(&frequency);
    FrameInputs in = Inputs();
    *pixels = 0;
    for (int i = 0; i < count; ++i) {
        // 600 frames run from 1 s to almost 11 s, so passing effects such as the sheen are part of
        // the sample.
        in.t = 1.0f + static_cast<float>(i) / 60;
        ::QueryPerformanceCounter(&a);
        DrawFrame(plat::DeviceContext{dc}, static_cast<int>(960 * scale), static_cast<int>(560 * scale), in);
        ::QueryPerformanceCounter(&b);
        // Counter ticks times 1000 over ticks per second gives milliseconds: 50,000 ticks at 10
        // MHz are 5 ms.
        ms.push_back(1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) /
                     static_cast<double>(frequency.QuadPart));
        *pixels += canvas::PixelsDrawnLastFrame();
    }
    if (dc) ::ReleaseDC(window, dc);
    *pixels /= count;
    std::sort(ms.begin(), ms.end());
    // For 600 frames this is element 300 of the sorted times, the upper of the two middle ones. A
    // few slow frames, such as the first that fills the cache, do not move it. `count` must be
    // above zero, both here and for the average of the pixels.
    return ms[ms.size() / 2];
}

// How the benchmark draws the embers alone over the background.
enum class EmberWay {
    InPlace, // as frames drew them before: GDI+'s path gradient in the frame (FillEllipseRadial)
    Sprites, // glows in a recorded frame: from sprites
    Layers,  // glows in a frame drawn completely: GDI+ in each glow's layer
};

// Each ember of the state the simulation is in, the way given; in place at
// the centre its glow takes (the nearest quarter device pixel), so that the
// two ways differ only by where GDI+ works the path out.
void DrawEmberShapes(EmberWay way, float scale) {
    for (int i = 0; i < kEmberCount; ++i) {
        const Ember& e = Embers()[i];
        const float f = std::sin(std::min(e.age / e.life, 1.0f) * 3.14159265f);
        const uint32_t alpha = static_cast<uint32_t>(std::max(f, 0.0f) * 230);
        const float r = e.size * 6;
        const uint32_t centre = (alpha << 24) | 0xFFD278;
        if (way != EmberWay::InPlace) {
            canvas::FillGlow({e.x, e.y}, r, centre, 0x00FF781E);
            continue;
        }
        const float x = std::round(e.x * scale * canvas::kGlowSteps) / canvas::kGlowSteps / scale;
        const float y = std::round(e.y * scale * canvas::kGlowSteps) / canvas::kGlowSteps / scale;
        canvas::FillEllipseRadial({x - r, y - r, 2 * r, 2 * r}, {x, y}, centre, 0x00FF781E);
    }
}

struct EmberFigures {
    double ms = 0;          // median frame: the background copied in and the embers drawn
    double fromSprites = 0; // glows laid from sprites, a frame
    long long sprites = 0;  // sprites made
};

// The embers alone over the background for 600 frames at 60 a second, one
// way (the simulation advanced outside the frame, the same for every way).
EmberFigures EmbersAlone(float scale, EmberWay way, std::vector<std::vector<uint32_t>>* frames = nullptr) {
    canvas::RedrawEverything(way != EmberWay::Sprites);
    std::srand(7);
    ResetEmbers();
    const long long made = canvas::GlowSpritesMade();
    std::vector<double> ms;
    EmberFigures figures;
    LARGE_INTEGER frequency, a, b;
    ::QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < 600; ++i) {
        DrawEmbers(1.0f + static_cast<float>(i) / 60); // no frame open: only the simulation moves
        ::QueryPerformanceCounter(&a);
        canvas::BeginFrame({}, static_cast<int>(960 * scale), static_cast<int>(560 * scale), scale,
                           DrawBackgroundLayer);
        DrawEmberShapes(way, scale);
        canvas::EndFrame();
        ::QueryPerformanceCounter(&b);
        ms.push_back(1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) /
                     static_cast<double>(frequency.QuadPart));
        figures.fromSprites += canvas::GlowsFromSpritesLastFrame() / 600.0;
        if (frames && i % 10 == 0) frames->push_back(canvas::BackBufferCopy());
    }
    canvas::RedrawEverything(false);
    figures.sprites = canvas::GlowSpritesMade() - made;
    std::sort(ms.begin(), ms.end());
    figures.ms = ms[ms.size() / 2];
    return figures;
}

// What copying the whole frame and presenting it cost alone, in ms (medians
// of 300): a memory copy of the frame's size, and a BitBlt of a DIB of that
// size into the window.
void PlatformAlone(HWND window, float scale, double* copyMs, double* blitMs) {
    const int w = static_cast<int>(960 * scale), h = static_cast<int>(560 * scale);
    std::vector<uint32_t> from(static_cast<size_t>(w) * h, 0xFF102030), to(from.size());
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = ::GetDC(window), memory = ::CreateCompatibleDC(dc);
    HGDIOBJ previous = ::SelectObject(memory, dib);
    std::vector<double> copy, blit;
    LARGE_INTEGER frequency, a, b, c;
    ::QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < 300; ++i) {
        ::QueryPerformanceCounter(&a);
        std::memcpy(to.data(), from.data(), from.size() * 4);
        ::QueryPerformanceCounter(&b);
        ::BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        ::GdiFlush();
        ::QueryPerformanceCounter(&c);
        copy.push_back(1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) /
                       static_cast<double>(frequency.QuadPart));
        blit.push_back(1000.0 * static_cast<double>(c.QuadPart - b.QuadPart) /
                       static_cast<double>(frequency.QuadPart));
    }
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::ReleaseDC(window, dc);
    ::DeleteObject(dib);
    std::sort(copy.begin(), copy.end());
    std::sort(blit.begin(), blit.end());
    *copyMs = copy[150];
    *blitMs = blit[150];
}

int Bench() {
    LoadPatchNotes("en"); // the main screen shows them, as in the launcher
    // A plain window of the largest size, for the figures with presentation.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 1440, 840, nullptr,
                                    nullptr, nullptr, nullptr);
    struct Scene {
        const char* name;
        std::function<void()> arrange;
    } const scenes[] = {{"main screen", [] {}}, {"downloading", [] {
                                                     SetPhase(2);
                                                     g_status.done = 1e8, g_status.total = 1e9,
                                                     g_status.speed = 5e6;
                                                 }}};
    for (float scale : {1.0f, 1.5f}) {
        const double all = 960.0 * 560.0 * scale * scale;
        for (const Scene& scene : scenes) {
            long long pixels = 0;
            canvas::RedrawEverything(true);
            const double complete = MedianFrame(scene.arrange, scale, nullptr, 600, &pixels);
            const double completeShown = MedianFrame(scene.arrange, scale, window, 300, &pixels);
            canvas::RedrawEverything(false);
            const double cached = MedianFrame(scene.arrange, scale, nullptr, 600, &pixels);
            // Where the cached frame's time goes, counted in a run of its own
            // (the counting adds a little).
            long long counted = 0;
            canvas::CountPrimitiveTime(true);
            MedianFrame(scene.arrange, scale, nullptr, 300, &counted);
            std::vector<canvas::PrimitiveTime> times = canvas::PrimitiveTimes();
            canvas::CountPrimitiveTime(false);
            const double cachedShown = MedianFrame(scene.arrange, scale, window, 300, &pixels);
            std::printf(
                "scale %.2f, %s: frame median %.3f ms cached (%.1f %% of the pixels drawn, captures "
                "%.1f MB), %.3f ms complete; with presentation %.3f ms cached, %.3f ms complete\n",
                static_cast<double>(scale), scene.name, cached, 100.0 * static_cast<double>(pixels) / all,
                static_cast<double>(canvas::CapturedBytes()) / 1e6, complete, cachedShown, completeShown);
            double total = 0;
            for (const canvas::PrimitiveTime& t : times)
                total += t.milliseconds;
            for (const canvas::PrimitiveTime& t : times)
                if (t.milliseconds >= 0.02 * total)
                    std::printf("  %-20s %6.1f calls %8.3f ms per frame (%4.1f %%)\n", t.name,
                                t.calls / 300.0, t.milliseconds / 300.0, 100.0 * t.milliseconds / total);
        }
    }
    // The embers alone, before (GDI+'s path gradient in the frame) and after
    // (sprites), beside what the platform alone costs for a whole frame.
    for (float scale : {1.0f, 1.5f}) {
        std::vector<std::vector<uint32_t>> inPlace, fromSprites;
        const EmberFigures before = EmbersAlone(scale, EmberWay::InPlace, &inPlace);
        const EmberFigures after = EmbersAlone(scale, EmberWay::Sprites, &fromSprites);
        const EmberFigures layers = EmbersAlone(scale, EmberWay::Layers);
        double copyMs = 0, blitMs = 0;
        PlatformAlone(window, scale, &copyMs, &blitMs);
        long long pixels = 0, differing = 0;
        int worst = 0;
        for (size_t f = 0; f < inPlace.size() && f < fromSprites.size(); ++f)
            for (size_t i = 0; i < inPlace[f].size() && i < fromSprites[f].size(); ++i) {
                ++pixels;
                const uint32_t a = inPlace[f][i], b = fromSprites[f][i];
                if (a == b) continue;
                ++differing;
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
            }
        std::printf(
            "scale %.2f, the %d embers alone over the background: %.3f ms before (GDI+'s path gradient "
            "in the frame), %.3f ms after (%.1f from sprites a frame, %lld sprites made in 600 frames), "
            "%.3f ms drawn completely (GDI+ in each glow's layer)\n",
            static_cast<double>(scale), kEmberCount, before.ms, after.ms, after.fromSprites, after.sprites,
            layers.ms);
        std::printf(
            "  the same glows through GDI+ in the frame and in their own layers: %lld of %lld pixels "
            "differ, by up to %d levels (under Wine, GDI+ draws a circle differently at another place)\n",
            differing, pixels, worst);
        std::printf(
            "platform alone at scale %.2f: copying the whole frame %.3f ms, presenting it (BitBlt) %.3f "
            "ms\n",
            static_cast<double>(scale), copyMs, blitMs);
    }
    ::DestroyWindow(window);
    return 0;
}

// The floor of the launcher's idle CPU, for scripts/bench_window.sh to
// measure from outside: a popup window of the launcher's size at `scale`
// with a 16 ms timer that does nothing (`present` false), or that copies a
// whole frame into a DIB and presents it into the window on each tick, until
// the process is ended.
int FloorWindow(float scale, bool present) {
    const int w = static_cast<int>(960 * scale), h = static_cast<int>(560 * scale);
    static std::vector<uint32_t> frame;
    static HDC memory = nullptr;
    static void* bits = nullptr;
    static int width = 0, height = 0;
    width = w;
    height = h;
    frame.assign(static_cast<size_t>(w) * h, 0xFF201810);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_TIMER && memory) {
            std::memcpy(bits, frame.data(), frame.size() * sizeof(uint32_t));
            HDC dc = ::GetDC(window);
            ::BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
            ::ReleaseDC(window, dc);
            return 0;
        }
        if (message == WM_TIMER) return 0;
        if (message == WM_DESTROY) ::PostQuitMessage(0);
        return ::DefWindowProcW(window, message, wParam, lParam);
    };
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"ArvenhalFloor";
    ::RegisterClassExW(&wc);
    HWND window =
        ::CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, present ? L"Floor presenting" : L"Floor",
                          WS_POPUP | WS_VISIBLE, 100, 100, w, h, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return 1;
    if (present) {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        memory = ::CreateCompatibleDC(nullptr);
        ::SelectObject(memory, dib);
    }
    ::SetTimer(window, 1, 16, nullptr);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

} // namespace

// Takes exactly the first two characters and widens each one, which is right for ASCII codes such
// as "en". The code must have at least two characters, and anything after them is ignored.
std::wstring WideFromAsciiCode(const char* code) {
    return std::wstring(code, code + 2);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf(
            "usage: snapshot GAME_FOLDER (OUTPUT_FOLDER | --bench | --fit | --cached | --floor-window "
            "[SCALE] | --floor-present [SCALE])\n");
        return 2;
    }
    g_launcher.gameFolder = argv[1];
    if (g_launcher.gameFolder.back() != L'\\') g_launcher.gameFolder += L'\\';
    const std::wstring mode = argv[2];
    if (mode == L"--floor-window" || mode == L"--floor-present") // no graphics library: the window alone
        return FloorWindow(argc > 3 ? static_cast<float>(std::wcstod(argv[3], nullptr)) : 1.0f,
                           mode == L"--floor-present");
    LoadRenderResources();
    int rc = 0;
    if (mode == L"--bench") {
        rc = Bench();

    } else if (mode == L"--fit") {
        CheckTextFitEverywhere();
        CheckSettingsRowsAboveTheFooter();
        rc = g_failed == 0 ? 0 : 1;
    } else if (mode == L"--cached") {
        CheckCachedFramesEqualCompleteRedraws();
        CheckEmbersOverALongAnimation();
        rc = g_failed == 0 ? 0 : 1;
    } else {
        rc = RenderAll(g_launcher.gameFolder, mode);
    }
    ReleaseRenderResources();
    return rc;
}
