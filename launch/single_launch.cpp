// PLAY with one window and its supervision; see single_launch.h.
#include "launch/single_launch.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "launch/anti_cheat.h"
#include "launch/game_ownership.h"
#include "launch/game_protocol.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "platform/system.h"
#include "platform/window.h"
#include "update/update_status.h"

#include <cmath>

namespace {

constexpr float kSmoothing = 0.12f;

void Repaint() {
    plat::RepaintWindow(g_launcher.mainWindow);
}

void CloseHandle(plat::ProcessHandle* process) {
    if (*process) plat::CloseProcess(*process);
    *process = {};
}

void CloseShownGameEvent() {
    if (g_launch.shownGameEvent) plat::CloseEvent(g_launch.shownGameEvent);
    g_launch.shownGameEvent = {};
}

void BeginLaunch() {
    g_launch.launchStartTick = plat::TickCount();
    g_launch.singleLaunchInProgress = true;
    g_launch.progressSeen = false;
    g_launch.progress = 0;
    g_launch.stage = 0;
    if (g_launch.launchView) plat::CloseMappingView(g_launch.launchView);
    g_launch.launchView = {};
}

void EndLaunch() {
    g_launch.singleLaunchInProgress = false;
}

// The game showed: the launcher closes itself and the game keeps running.
void CloseAfterLaunch() {
    EndLaunch();
    CloseHandle(&g_launch.gameProcess);
    g_launch.closingAfterLaunch = true;
    plat::PostToWindow(g_launcher.mainWindow, plat::kMsgClose);
}

bool Running(plat::ProcessHandle process) {
    return process && !plat::WaitForProcess(process, 0);
}

// The launch failed where the player cannot see why: logged, the
// start-failure box, and the launcher stays.
void FailLaunch(const wchar_t* line) {
    WriteLog(line);
    EndLaunch();
    Repaint();
    plat::ShowWarning(g_launcher.mainWindow, MainString(MainText::GameStartFailed), L"Arvenhal");
}

// PLAY with a prepared game ready in the current language: it shows itself
// when its event is signalled. True when PLAY ends here.
bool ShowPreparedInstance() {
    PrelaunchSlot& slot = g_slots[0];
    if (slot.language != CurrentLanguage()) return false;
    if (slot.gameProcess && slot.gameProcessId != 0 && !slot.showEvent && Running(slot.gameProcess))
        slot.showEvent = CreateShowEvent(slot.gameProcessId);
    if (!slot.gameProcess || !slot.showEvent || !Running(slot.gameProcess)) return false;
    plat::SetProcessPriority(slot.gameProcess, plat::Priority::Normal);
    plat::AllowForeground(slot.gameProcessId);
    plat::SignalEvent(slot.showEvent);
    CloseShownGameEvent();
    g_launch.shownGameEvent = slot.showEvent;
    WriteLog(L"JOUER : jeu pr\u00E9par\u00E9 montr\u00E9");
    CloseHandle(&g_launch.gameProcess);
    g_launch.gameProcess = slot.gameProcess;
    g_launch.gameProcessId = slot.gameProcessId;
    slot = PrelaunchSlot{}; // empty, language -1
    g_launch.fromPreparedInstance = true;
    BeginLaunch();
    Repaint();
    return true;
}

// PLAY while slot 0's bootstrapper is producing its game in the current
// language. A bootstrapper that has just ended is waited for too: its game
// may be there already, and only Maintain's search may take it.
bool WaitForPreparedGame(bool antiCheat) {
    const PrelaunchSlot& slot = g_slots[0];
    if (!antiCheat || !SlotZeroBehindBootstrapper() || slot.language != CurrentLanguage() ||
        plat::TickCount() - slot.startTick > kPreparedBootstrapperWaitMs)
        return false;
    if (!g_launch.playWaiting) {
        g_launch.playWaiting = true;
        g_launch.waitStartTick = plat::TickCount();
        WriteLog(L"JOUER : attente du jeu pr\u00E9par\u00E9");
    }
    return true;
}

// PLAY while a bootstrapper of an earlier launch still runs. True while
// PLAY keeps waiting for it.
bool WaitForForeignBootstrapper(bool antiCheat) {
    if (!antiCheat || !BootstrapperRunning()) return false;
    if (!g_launch.playWaiting) {
        g_launch.playWaiting = true;
        g_launch.waitStartTick = plat::TickCount();
        WriteLog(L"JOUER : attente de la fin du lanceur Easy Anti-Cheat");
    }
    if (plat::TickCount() - g_launch.waitStartTick < kForeignBootstrapperWaitMs) return true;
    WriteLog(L"lanceur Easy Anti-Cheat toujours l\u00E0 apr\u00E8s 15 s : lancement quand m\u00EAme");
    return false;
}

// Supervising, first: the bootstrapper's game. True when this tick's
// supervision goes on with the game found.
bool FindGameBehindBootstrapper() {
    std::optional<FoundGame> game =
        FindGameOfBootstrapper(g_launch.launchStartTick, g_launch.bootstrapperPid);
    if (game) {
        g_launch.gameProcess = game->process;
        g_launch.gameProcessId = game->pid;
        WriteLog(L"jeu lanc\u00E9 par Easy Anti-Cheat trouv\u00E9");
        return true;
    }
    const uint32_t elapsed = plat::TickCount() - g_launch.launchStartTick;
    uint32_t exitCode = 0;
    if (plat::WaitForProcess(g_launch.bootstrapperProcess, 0) &&
        plat::ProcessExitCode(g_launch.bootstrapperProcess, &exitCode) && exitCode != 0 &&
        elapsed >= kBootstrapperErrorGraceMs) {
        CloseHandle(&g_launch.bootstrapperProcess);
        FailLaunch(L"lanceur Easy Anti-Cheat arr\u00EAt\u00E9 sans jeu");
    } else if (elapsed >= kLaunchLimitMs) {
        CloseHandle(&g_launch.bootstrapperProcess);
        FailLaunch(L"aucun jeu trouv\u00E9 derri\u00E8re Easy Anti-Cheat apr\u00E8s 90 s : lancement "
                   L"abandonn\u00E9");
    }
    // Otherwise keep waiting: a bootstrapper that ended with code 0 is given
    // the whole 90 s to produce its game.
    return false;
}

// Supervising, then: the game's own report, smoothed.
void ReadProgress() {
    if (!g_launch.launchView) g_launch.launchView = OpenLaunchView(g_launch.gameProcessId);
    const LaunchReport report = ReadLaunchReport(g_launch.launchView);
    if (!report.valid) return;
    g_launch.stage = report.stage;
    g_launch.progress += (report.progress - g_launch.progress) * kSmoothing;
}

// Supervising, once the window was looked for: a shown prepared game that stopped making progress is
// replaced by a normal start. True when it fired.
bool StallRule(bool windowFound) {
    const uint32_t now = plat::TickCount();
    const LaunchReport report = ReadLaunchReport(g_launch.launchView);
    const float current = report.valid ? report.rawProgress : 0;
    // Any value counts, a negative one too: a game that writes -1 and
    // nothing else is stalled like one that writes 0.4 and nothing else.
    if (!g_launch.progressSeen || current != g_launch.lastProgress || now - g_launch.launchStartTick <= 999) {
        g_launch.progressSeen = true;
        g_launch.lastProgress = current;
        g_launch.lastProgressChange = now;
    }
    if (windowFound || !g_launch.fromPreparedInstance || !g_launch.gameProcess) return false;
    if (now - g_launch.lastProgressChange <= kStallMs && now - g_launch.launchStartTick <= kStallLimitMs)
        return false;
    WriteLog(L"jeu pr\u00E9par\u00E9 bloqu\u00E9 (progression immobile 20 s) : lancement normal");
    StopGame(g_launch.gameProcess, g_launch.gameProcessId, StopReason::Discarded);
    g_launch.gameProcess = {};
    g_launch.gameProcessId = 0;
    CloseShownGameEvent();
    EndLaunch();
    g_launch.fromPreparedInstance = false;
    g_failedPreparations = 2; // no more preparing for the rest of this run
    g_launch.launchNormallyNow = true;
    return true;
}

} // namespace

void PlaySingle() {
    if (g_launch.singleLaunchInProgress) return;
    const UpdatePhase phase = CopyUpdateStatus().phase;
    if (phase != UpdatePhase::UpToDate && phase != UpdatePhase::Unreachable) return;
    if (ShowPreparedInstance()) return;
    const bool antiCheat = AntiCheatPresent(g_launcher.gameFolder);
    if (WaitForPreparedGame(antiCheat)) return;
    DiscardAllPreparedInstances();
    g_launch.fromPreparedInstance = false;
    if (WaitForForeignBootstrapper(antiCheat)) return;
    if (antiCheat) {
        switch (EnsureAntiCheatService(g_launcher.gameFolder, g_launcher.mainWindow)) {
        case ServiceSetup::Ready:
            break;
        case ServiceSetup::Running: // the tick asks again
            g_launch.playWaiting = true;
            return;
        case ServiceSetup::Declined:
        case ServiceSetup::Failed:
            g_launch.playWaiting = false;
            return;
        }
    }
    g_launch.playWaiting = false;
    SaveLanguage();

    const std::wstring application =
        g_launcher.gameFolder + (antiCheat ? kBootstrapperName : L"Arvenhal.exe");
    plat::StartedProcess started;
    if (antiCheat) { // left by an earlier launch
        CloseHandle(&g_launch.bootstrapperProcess);
        g_launch.bootstrapperPid = 0;
    }
    if (!plat::StartProcess(application, GameCommandLine(application, CurrentLanguageCode()),
                            g_launcher.gameFolder, plat::Priority::Normal, &started)) {
        plat::ShowWarning(g_launcher.mainWindow, MainString(MainText::GameStartFailed), L"Arvenhal");
        return;
    }
    if (antiCheat) {
        g_launch.bootstrapperProcess = started.process;
        g_launch.bootstrapperPid = started.pid;
        CloseHandle(&g_launch.gameProcess);
        g_launch.gameProcessId = 0;
        BeginLaunch();
        WriteLog(L"JOUER : lancement par Easy Anti-Cheat");
    } else {
        CloseHandle(&g_launch.gameProcess);
        g_launch.gameProcess = started.process;
        g_launch.gameProcessId = started.pid;
        BeginLaunch();
    }
    Repaint();
}

void SuperviseSingleLaunch() {
    if (g_launch.bootstrapperProcess && !g_launch.gameProcess && !FindGameBehindBootstrapper()) return;
    ReadProgress();
    const bool windowFound = static_cast<bool>(plat::FindVisibleWindowOfProcess(g_launch.gameProcessId));
    if (windowFound) CloseShownGameEvent();
    if (StallRule(windowFound)) return;
    if (windowFound) {
        CloseAfterLaunch();
    } else if (plat::TickCount() - g_launch.launchStartTick >= kLaunchLimitMs) {
        // Still no window: not a start the player can see. The game goes, so
        // that a second PLAY does not start a second one beside it.
        StopGame(g_launch.gameProcess, g_launch.gameProcessId, StopReason::LaunchCancelled);
        g_launch.gameProcess = {};
        g_launch.gameProcessId = 0;
        CloseShownGameEvent();
        FailLaunch(L"jeu toujours sans fen\u00EAtre apr\u00E8s 90 s : lancement abandonn\u00E9");
    } else if (plat::WaitForProcess(g_launch.gameProcess, 0)) {
        EndLaunch();
        CloseHandle(&g_launch.gameProcess);
        Repaint();
    }
}

void CancelSingleLaunchOnClose() {
    if (!g_launch.singleLaunchInProgress || g_launch.closingAfterLaunch) return;
    WriteLog(L"lanceur ferm\u00E9 pendant le lancement : jeu arr\u00EAt\u00E9");
    plat::HideWindow(g_launcher.mainWindow);
    const StopReason reason =
        g_launch.fromPreparedInstance ? StopReason::Discarded : StopReason::LaunchCancelled;
    if (g_launch.gameProcess) {
        // Terminated; behind the anti-cheat it cannot be, and is asked to
        // close through its launch mapping instead.
        StopGame(g_launch.gameProcess, g_launch.gameProcessId, reason);
        CloseHandle(&g_launch.bootstrapperProcess);
    } else {
        // Its bootstrapper has not produced it yet: it is looked for and
        // asked to close as soon as it appears.
        StopGameOfBootstrapper(g_launch.bootstrapperProcess, g_launch.bootstrapperPid,
                               g_launch.launchStartTick, reason);
    }
    g_launch.gameProcess = g_launch.bootstrapperProcess = {};
    g_launch.gameProcessId = g_launch.bootstrapperPid = 0;
    CloseShownGameEvent();
    EndLaunch();
}
