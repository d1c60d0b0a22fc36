// The multi-window launch; see multi_launch.h.
#include "launch/multi_launch.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "launch/anti_cheat.h"
#include "launch/game_ownership.h"
#include "launch/game_protocol.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "platform/system.h"
#include "update/update_status.h"

#include <algorithm>

namespace {

// Share of the remaining gap that the shown progress closes on each tick with a valid report: from
// 0 towards 1.0 it goes 0.12, then 0.2256.
constexpr float kSmoothing = 0.12f;

void Repaint() {
    plat::RepaintWindow(g_launcher.mainWindow);
}

// PlayMulti empties this list when a new launch begins; EndMultiLaunch leaves it as it is.
void Claim(uint32_t pid) {
    g_launch.claimedProcessIds.push_back(pid);
}

// The zero timeout makes this a poll that returns at once; an empty handle counts as not running.
bool Running(plat::ProcessHandle process) {
    return process && !plat::WaitForProcess(process, 0);
}

// Closes everything a record holds and empties it.
void Release(LaunchWindow& w) {
    if (w.bootstrapperProcess) plat::CloseProcess(w.bootstrapperProcess);
    if (w.gameProcess) plat::CloseProcess(w.gameProcess);
    if (w.showEvent) plat::CloseEvent(w.showEvent);
    if (w.launchView) plat::CloseMappingView(w.launchView);
    // Emptying the record keeps a second Release from closing the same handles again. Closing a
    // process handle does not end the process, so a game released here runs on.
    w = LaunchWindow{};
}

// A prepared game of the record shows itself: normal priority, the
// foreground, its event signalled.
void ShowPrepared(LaunchWindow& w) {
    // A record taken over behind its bootstrapper brings no event, since the event belongs to the
    // game's pid, known only now. The signal comes last, so the game already has its priority and
    // its right to the foreground when it wakes.
    if (!w.showEvent) w.showEvent = CreateShowEvent(w.gameProcessId);
    plat::SetProcessPriority(w.gameProcess, plat::Priority::Normal);
    plat::AllowForeground(w.gameProcessId);
    if (w.showEvent) plat::SignalEvent(w.showEvent);
}

// A prepared record's bootstrapper, still running when the record is given
// up, starts its game hidden: that game is stopped once it appears.
void HandOverPreparedBootstrapper(LaunchWindow& w) {
    if (!w.fromPreparedInstance || !w.bootstrapperProcess || w.gameProcess) return;
    // The handle goes with this call and is cleared without being closed, so the Release that
    // follows cannot close it under the pending stop.
    StopGameOfBootstrapper(w.bootstrapperProcess, w.bootstrapperPid, w.startTick, StopReason::Discarded);
    w.bootstrapperProcess = {};
    w.bootstrapperPid = 0;
}

// Record j's turn behind its bootstrapper. True when the game was found and
// the record goes on to its game.
bool FindGame(LaunchWindow& w) {
    // The game is looked for before the bootstrapper's own state is read, so a bootstrapper that
    // starts its game and ends at once is not taken for a failure.
    std::optional<FoundGame> game = FindGameOfBootstrapper(w.startTick, w.bootstrapperPid);
    if (!game) {
        const uint32_t elapsed = plat::TickCount() - w.startTick;
        uint32_t exitCode = 0;
        // Only a nonzero exit code more than 3 s after the start is a failure. One that exits with
        // 1 after 500 ms is given up on the first tick past 3000 ms; one that exits with 0 is
        // waited for until 90001 ms, as its game may still appear.
        const bool failed = plat::WaitForProcess(w.bootstrapperProcess, 0) &&
                            plat::ProcessExitCode(w.bootstrapperProcess, &exitCode) && exitCode != 0 &&
                            elapsed > 3000;
        if (failed || elapsed >= 90001) {
            WriteLog(L"plusieurs fen\u00EAtres : lanceur Easy Anti-Cheat arr\u00EAt\u00E9 sans jeu");
            w.finished = true;
            HandOverPreparedBootstrapper(w);
        }
        return false;
    }
    w.gameProcess = game->process;
    w.gameProcessId = game->pid;
    Claim(game->pid);
    // With the game known, the bootstrapper is of no more use. Dropping its handle also takes this
    // record out of the pending count of the next tick, which lets the next window's bootstrapper
    // start.
    plat::CloseProcess(w.bootstrapperProcess);
    w.bootstrapperProcess = {};
    w.bootstrapperPid = 0;
    if (w.fromPreparedInstance) ShowPrepared(w);
    return true;
}

// Record j with its game: progress, then its window.
void WatchGame(LaunchWindow& w, int j) {
    // The game may not have created its mapping yet, so opening it is tried again on each tick
    // until it succeeds.
    if (!w.launchView) w.launchView = OpenLaunchView(w.gameProcessId);
    const LaunchReport report = ReadLaunchReport(w.launchView);
    if (report.valid) {
        w.stage = report.stage;
        w.progress += (report.progress - w.progress) * kSmoothing;
    }
    // The window is looked for before the process is checked, so the end of the process matters
    // only while nothing is visible.
    const plat::WindowHandle window = plat::FindVisibleWindowOfProcess(w.gameProcessId);
    if (!window) {
        if (!Running(w.gameProcess)) {
            WriteLog(L"plusieurs fen\u00EAtres : jeu arr\u00EAt\u00E9 avant de s'afficher");
            w.finished = true;
        } else if (plat::TickCount() - w.startTick >= 120001) {
            // The two minutes run from startTick, which for a game behind a bootstrapper is the
            // bootstrapper's start: a game found after 80 s has about 40 s left to show. The game
            // itself is not stopped here, and its handle stays in the record.
            WriteLog(L"plusieurs fen\u00EAtres : jeu jamais affich\u00E9 (2 min)");
            w.finished = true;
        }
        return;
    }
    w.shown = true;
    w.progress = 1.0f;
    w.stage = 3;
    // False when window 1 has given no origin yet; the record is then shown but unplaced, and
    // SuperviseMultiLaunch tries again.
    w.placed = CascadePlacement(window, j + 1);
    if (w.showEvent) plat::CloseEvent(w.showEvent);
    w.showEvent = {};
    WriteLog(L"plusieurs fen\u00EAtres : fen\u00EAtre affich\u00E9e");
}

// Record j not started yet: its process starts, unless the anti-cheat allows
// one bootstrapper at a time and one is pending or running.
void StartWindow(LaunchWindow& w, int j, bool antiCheat, bool* pending) {
    // Returning with `started` still false leaves the record for the next tick. Without the
    // anti-cheat nothing holds it back, so all windows start in the same tick.
    if (antiCheat && (*pending || BootstrapperRunning())) return;
    const std::wstring application =
        g_launcher.gameFolder + (antiCheat ? kBootstrapperName : L"Arvenhal.exe");
    // Set before the attempt, so a failed start is given up as finished and not tried again on
    // each tick.
    w.started = true;
    w.startTick = plat::TickCount();
    plat::StartedProcess started;
    if (!plat::StartProcess(application, GameCommandLine(application, CurrentLanguageCode(), j),
                            g_launcher.gameFolder, plat::Priority::Normal, &started)) {
        w.finished = true;
        WriteLog(L"plusieurs fen\u00EAtres : lancement impossible");
        return;
    }
    if (antiCheat) {
        w.bootstrapperProcess = started.process;
        w.bootstrapperPid = started.pid;
        *pending = true;
        WriteLog(L"plusieurs fen\u00EAtres : lancement par Easy Anti-Cheat");
    } else {
        w.gameProcess = started.process;
        w.gameProcessId = started.pid;
        Claim(started.pid);
        WriteLog(L"plusieurs fen\u00EAtres : jeu lanc\u00E9");
    }
}

void EndMultiLaunch(bool anyShown) {
    g_launch.multiLaunchInProgress = false;
    for (LaunchWindow& w : g_launch.windows) {
        // Must come before Release, which would close the bootstrapper's handle and lose track of
        // the hidden game it is about to start. A bootstrapper started by StartWindow is merely
        // released and runs on.
        HandOverPreparedBootstrapper(w);
        Release(w);
    }
    g_launch.windows.clear();
    if (anyShown) {
        // Set before the close is posted, so that CancelMultiLaunchOnClose does not take the
        // launcher's own close for a cancellation by the player.
        g_launch.closingAfterLaunch = true;
        plat::PostToWindow(g_launcher.mainWindow, plat::kMsgClose);
    } else {
        WriteLog(L"plusieurs fen\u00EAtres : aucune affich\u00E9e");
        Repaint();
    }
}

} // namespace

bool CascadePlacement(plat::WindowHandle window, int k) {
    plat::Rect rect;
    plat::MonitorArea monitor;
    // Nothing can be measured or moved, so the answer is true: a window that has vanished must not
    // hold up the end of the launch.
    if (!window || !plat::WindowRectOf(window, &rect) || !plat::MonitorOfWindow(window, &monitor))
        return true;
    const plat::Rect& m = monitor.monitor;
    // Compared with the whole monitor, not its work area. As this comes before the origin is
    // taken, a fullscreen window 1 leaves the cascade without an origin.
    if (rect.left <= m.left && rect.top <= m.top && rect.right >= m.right && rect.bottom >= m.bottom)
        return true; // fullscreen: never moved
    if (k <= 1) {
        g_launch.cascadeOrigin = rect;
        g_launch.cascadeOriginKnown = true;
        return true;
    }
    if (!g_launch.cascadeOriginKnown) return false;
    const int offset = 40 * (k - 1); // screen pixels, whatever the scale
    const plat::Rect& work = monitor.work;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The right edge is applied first and the left edge last, so the left wins when both cannot
    // hold. On a 1920 wide work area, a 640 wide window meant for 1290 lands at 1280; one 1980
    // wide gets -60, raised to 0. The top follows the same rule.
    const int x = std::max(std::min(g_launch.cascadeOrigin.left + offset, work.right - width), work.left);
    const int y = std::max(std::min(g_launch.cascadeOrigin.top + offset, work.bottom - height), work.top);
    plat::PlaceWindow(window, x, y);
    return true;
}

void PlayMulti() {
    const UpdatePhase phase = CopyUpdateStatus().phase;
    if (phase != UpdatePhase::UpToDate && phase != UpdatePhase::Unreachable) return;
    if (AntiCheatPresent(g_launcher.gameFolder)) {
        const ServiceSetup setup = EnsureAntiCheatService(g_launcher.gameFolder, g_launcher.mainWindow);
        // While the service is being set up nothing of the launch is touched yet, so PLAY can be
        // asked again from the start.
        g_launch.playWaiting = setup == ServiceSetup::Running; // the tick asks again
        if (setup != ServiceSetup::Ready) return;
    }
    SaveLanguage();
    // The upper bound also keeps g_slots[i] in range below, where slot i is paired with window i.
    const int m = std::clamp(g_launcher.launchWindowCount, 2, kPrelaunchSlots);
    g_launch.cascadeOriginKnown = false;
    g_launch.claimedProcessIds.clear();
    // Records left from before are released first, because assign would overwrite their handles
    // without closing them.
    for (LaunchWindow& w : g_launch.windows)
        Release(w);
    g_launch.windows.assign(static_cast<size_t>(m), LaunchWindow{});

    // Prepared instances of the current language become the first windows.
    for (int i = 0; i < m; ++i) {
        PrelaunchSlot& slot = g_slots[i];
        LaunchWindow& w = g_launch.windows[static_cast<size_t>(i)];
        // A slot in another language leaves its record empty; StartWindow later starts that window
        // afresh.
        if (slot.language != CurrentLanguage()) continue;
        if (slot.gameProcess && Running(slot.gameProcess)) {
            w.gameProcess = slot.gameProcess;
            w.gameProcessId = slot.gameProcessId;
            w.showEvent = slot.showEvent;
            w.fromPreparedInstance = w.started = true;
            // The game may have been prepared long ago, so its two minutes to show count from now.
            w.startTick = plat::TickCount();
            Claim(w.gameProcessId);
            // The record owns the handles from here; emptying the slot keeps
            // DiscardAllPreparedInstances from stopping the game just taken.
            slot.gameProcess = {};
            slot.showEvent = {};
            slot.gameProcessId = 0;
            ShowPrepared(w);
            WriteLog(L"plusieurs fen\u00EAtres : jeu pr\u00E9par\u00E9 montr\u00E9");
        } else if (slot.bootstrapperProcess && !slot.gameProcess && Running(slot.bootstrapperProcess)) {
            w.bootstrapperProcess = slot.bootstrapperProcess;
            w.bootstrapperPid = slot.bootstrapperPid;
            // Unlike a ready game, this keeps the bootstrapper's real start, which
            // FindGameOfBootstrapper needs and from which its time limits count.
            w.startTick = slot.startTick;
            w.fromPreparedInstance = w.started = true;
            slot.bootstrapperProcess = {};
            slot.bootstrapperPid = 0;
            WriteLog(L"plusieurs fen\u00EAtres : jeu pr\u00E9par\u00E9 en d\u00E9marrage repris");
        }
    }
    DiscardAllPreparedInstances();

    g_launch.multiLaunchInProgress = true;
    g_launch.playWaiting = false;
    g_launch.closingAfterLaunch = false;
    g_launch.launchStartTick = plat::TickCount();
    WriteLog(L"JOUER : plusieurs fen\u00EAtres en m\u00EAme temps");
    Repaint();
}

void SuperviseMultiLaunch() {
    const bool antiCheat = AntiCheatPresent(g_launcher.gameFolder);
    // A record given up no longer waits for its bootstrapper, whatever handle it keeps.
    bool pending = std::any_of(g_launch.windows.begin(), g_launch.windows.end(), [](const LaunchWindow& w) {
        return !w.finished && w.bootstrapperProcess && !w.gameProcess;
    });
    for (size_t j = 0; j < g_launch.windows.size(); ++j) {
        LaunchWindow& w = g_launch.windows[j];
        if (w.finished || w.shown) continue;
        if (!w.started) {
            StartWindow(w, static_cast<int>(j), antiCheat, &pending);
            continue;
        }
        // When the game is found, the record falls through and is watched in the same tick.
        if (w.bootstrapperProcess && !w.gameProcess && !FindGame(w)) continue;
        if (w.gameProcess) WatchGame(w, static_cast<int>(j));
    }

    // Completion: every window shown and placed, or given up.
    bool done = true, anyShown = false;
    // Needs at least one record; PlayMulti creates two or more before it sets
    // multiLaunchInProgress.
    const LaunchWindow& first = g_launch.windows.front();
    for (size_t j = 0; j < g_launch.windows.size(); ++j) {
        LaunchWindow& w = g_launch.windows[j];
        if (w.shown) {
            anyShown = true;
            if (!w.placed) {
                // Without window 1 to cascade from, a shown window stays where it is.
                if (first.finished || (first.shown && !g_launch.cascadeOriginKnown)) {
                    w.placed = true;
                } else {
                    // The window is looked up again on each try. If it has gone, CascadePlacement
                    // answers true and the record counts as placed.
                    w.placed = CascadePlacement(plat::FindVisibleWindowOfProcess(w.gameProcessId),
                                                static_cast<int>(j) + 1);
                }
            }
        }
        done = done && (w.shown ? w.placed : w.finished);
    }
    // Overall limit, counted from PLAY: with one bootstrapper at a time the turns add up, and one
    // window's own limits would not bound the whole launch.
    if (!done && plat::TickCount() - g_launch.launchStartTick < 150000) return;
    EndMultiLaunch(anyShown);
}

bool CancelMultiLaunchOnClose() {
    if (!g_launch.multiLaunchInProgress || g_launch.closingAfterLaunch) return false;
    for (LaunchWindow& w : g_launch.windows) {
        if (w.shown) continue;
        if (w.gameProcess) { // given up after 2 min or not, it runs unseen
            // StopGame takes over the handle, which is cleared so that the Release below does not
            // close it.
            StopGame(w.gameProcess, w.gameProcessId, StopReason::WindowsCancelled);
            w.gameProcess = {};
        } else if (!w.finished) {
            StopGameOfBootstrapper(w.bootstrapperProcess, w.bootstrapperPid, w.startTick,
                                   StopReason::WindowsCancelled);
            w.bootstrapperProcess = {};
        }
    }
    for (LaunchWindow& w : g_launch.windows)
        Release(w);
    g_launch.windows.clear();
    g_launch.multiLaunchInProgress = false;
    return true;
}

void LogMultiLaunchCancelled() {
    // Counts what is left under this reason alone, so it means something only once the stops have
    // ended.
    const int left = GamesNotStopped(StopReason::WindowsCancelled);
    WriteLog(left == 0
                 ? L"lanceur ferm\u00E9 pendant un lancement de plusieurs fen\u00EAtres : jeux pas encore "
                   L"affich\u00E9s arr\u00EAt\u00E9s"
                 : L"lanceur ferm\u00E9 pendant un lancement de plusieurs fen\u00EAtres : " +
                       std::to_wstring(left) + L" jeu(x) pas encore affich\u00E9(s) toujours l\u00E0");
}
