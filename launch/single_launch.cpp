// PLAY with one window and its supervision; see single_launch.h.
#include "launch/single_launch.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "launch/anti_cheat.h"
#include "launch/game_protocol.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "platform/system.h"
#include "platform/window.h"
#include "update/update_status.h"

#include <cmath>

namespace {

constexpr uint32_t kEndWaitMs = 3000;
constexpr uint32_t kCancelPollMs = 100;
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

// The game showed (or the limit passed): the launcher closes itself and the
// game keeps running.
void CloseAfterLaunch() {
    EndLaunch();
    CloseHandle(&g_launch.gameProcess);
    g_launch.closingAfterLaunch = true;
    plat::PostToWindow(g_launcher.mainWindow, plat::kMsgClose);
}

bool Running(plat::ProcessHandle process) {
    return process && !plat::WaitForProcess(process, 0);
}

// PLAY with a prepared game ready: it shows itself when its event is
// signalled. True when PLAY ends here.
bool ShowPreparedInstance() {
    PrelaunchSlot& slot = g_slots[0];
    if (slot.gameProcess && slot.gameProcessId != 0 && !slot.showEvent && Running(slot.gameProcess))
        slot.showEvent = plat::CreateNamedEvent(ShowEventName(slot.gameProcessId));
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

// PLAY while slot 0's bootstrapper is still producing its game.
bool WaitForPreparedGame(bool antiCheat) {
    const PrelaunchSlot& slot = g_slots[0];
    if (!antiCheat || !slot.bootstrapperProcess || slot.gameProcess || !Running(slot.bootstrapperProcess) ||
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
        FindGameStartedByBootstrapper(g_launcher.gameFolder, g_launch.launchStartTick, HeldGameProcessIds());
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
        WriteLog(L"lanceur Easy Anti-Cheat arr\u00EAt\u00E9 sans jeu");
        CloseHandle(&g_launch.bootstrapperProcess);
        EndLaunch();
        Repaint();
    } else if (elapsed >= kLaunchLimitMs) {
        CloseHandle(&g_launch.bootstrapperProcess);
        EndLaunch();
    }
    // Otherwise keep waiting: a bootstrapper that ended with code 0 is given
    // the whole 90 s to produce its game.
    return false;
}

// Supervising, then: the game's own report, smoothed.
void ReadProgress() {
    if (!g_launch.launchView)
        g_launch.launchView =
            plat::OpenMappingView(LaunchMappingName(g_launch.gameProcessId), kLaunchMappingSize);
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
    if (!plat::TerminateProcessWith(g_launch.gameProcess, 0)) SendCloseRequest(g_launch.gameProcessId);
    plat::WaitForProcess(g_launch.gameProcess, kEndWaitMs);
    CloseHandle(&g_launch.gameProcess);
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
    g_launch.playWaiting = false;
    SaveLanguage();
    if (antiCheat && !EnsureAntiCheatService(g_launcher.gameFolder, g_launcher.mainWindow)) return;

    const std::wstring application =
        g_launcher.gameFolder + (antiCheat ? kBootstrapperName : L"Arvenhal.exe");
    plat::StartedProcess started;
    if (antiCheat) CloseHandle(&g_launch.bootstrapperProcess); // left by an earlier launch
    if (!plat::StartProcess(application, GameCommandLine(application, CurrentLanguageCode()),
                            g_launcher.gameFolder, plat::Priority::Normal, &started)) {
        plat::ShowWarning(g_launcher.mainWindow, MainString(MainText::GameStartFailed), L"Arvenhal");
        return;
    }
    if (antiCheat) {
        g_launch.bootstrapperProcess = started.process;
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
    if (windowFound || plat::TickCount() - g_launch.launchStartTick >= kLaunchLimitMs) {
        CloseAfterLaunch();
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
    if (g_launch.gameProcess && !g_launch.bootstrapperProcess) {
        if (!plat::TerminateProcessWith(g_launch.gameProcess, 0)) SendCloseRequest(g_launch.gameProcessId);
        return;
    }
    // Behind the anti-cheat the game cannot be terminated: find it and ask
    // it to close through its launch mapping.
    const uint32_t start = plat::TickCount();
    while (plat::TickCount() - start < kCancelSearchMs) {
        if (!g_launch.gameProcess) {
            std::optional<FoundGame> game = FindGameStartedByBootstrapper(
                g_launcher.gameFolder, g_launch.launchStartTick, HeldGameProcessIds());
            if (game) {
                g_launch.gameProcess = game->process;
                g_launch.gameProcessId = game->pid;
                WriteLog(L"jeu lanc\u00E9 par Easy Anti-Cheat trouv\u00E9");
            }
        }
        if (g_launch.gameProcessId != 0) {
            plat::MappingView view =
                plat::OpenMappingView(LaunchMappingName(g_launch.gameProcessId), kLaunchMappingSize);
            if (view) {
                plat::WriteViewField(view, kCommandOffset, kCloseCommand);
                plat::CloseMappingView(view);
                WriteLog(L"jeu pr\u00E9venu : lancement annul\u00E9");
                return;
            }
            if (g_launch.gameProcess && plat::WaitForProcess(g_launch.gameProcess, 0)) return; // it ended
        }
        plat::SleepMs(kCancelPollMs);
    }
    WriteLog(L"jeu introuvable : annulation impossible");
}
