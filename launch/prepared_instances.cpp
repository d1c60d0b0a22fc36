// Prepared game instances; see prepared_instances.h.
#include "launch/prepared_instances.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "launch/anti_cheat.h"
#include "launch/game_ownership.h"
#include "launch/game_protocol.h"
#include "launch/launch_state.h"
#include "launch/single_launch.h"
#include "platform/system.h"
#include "settings/game_config.h"
#include "settings/settings_panel.h"
#include "update/update_status.h"

PrelaunchSlot g_slots[kPrelaunchSlots];
int g_failedPreparations = 0;
uint32_t g_lastPreparationAttempt = 0;

namespace {

void Release(PrelaunchSlot& slot) {
    if (slot.gameProcess) {
        if (slot.bootstrapperProcess) plat::CloseProcess(slot.bootstrapperProcess);
        StopGame(slot.gameProcess, slot.gameProcessId, StopReason::Discarded);
    } else {
        StopGameOfBootstrapper(slot.bootstrapperProcess, slot.bootstrapperPid, slot.startTick,
                               StopReason::Discarded);
    }
    if (slot.showEvent) plat::CloseEvent(slot.showEvent);
    slot = PrelaunchSlot{};
}

} // namespace

bool SlotEmpty(const PrelaunchSlot& slot) {
    return !slot.bootstrapperProcess && !slot.gameProcess;
}

bool SlotZeroBehindBootstrapper() {
    return g_slots[0].bootstrapperProcess && !g_slots[0].gameProcess;
}

void DiscardSlot(int k) {
    if (k >= 1 && k < kPrelaunchSlots) Release(g_slots[k]);
}

void DiscardAllPreparedInstances() {
    for (int k = kPrelaunchSlots - 1; k >= 1; --k)
        DiscardSlot(k);
    Release(g_slots[0]); // slot 0 ends with no process id and language -1, like the others
}

bool WindowedFromGameConfig(std::string_view config) {
    for (size_t at = config.find("WINDOWED"); at != std::string_view::npos;
         at = config.find("WINDOWED", at + 1)) {
        if (at != 0 && config[at - 1] != '\n') continue; // not at the start of a line
        size_t v = at + 8;
        while (v < config.size() && (config[v] == ' ' || config[v] == '\t'))
            ++v;
        return v < config.size() && config[v] == '1';
    }
    return false;
}

bool GameIsWindowed() {
    return WindowedFromGameConfig(ReadGameConfig());
}

namespace {

constexpr uint32_t kPreparationIntervalMs = 4999; // more than this between two attempts at slot 0

bool Ended(plat::ProcessHandle process) {
    return plat::WaitForProcess(process, 0);
}

// Starts an instance for slot k: through the bootstrapper, or the game
// directly, hidden (its arguments say so) at below-normal priority. True
// when a process started.
bool StartInstance(int k, bool antiCheat) {
    PrelaunchSlot& slot = g_slots[k];
    const std::wstring application =
        g_launcher.gameFolder + (antiCheat ? kBootstrapperName : L"Arvenhal.exe");
    const std::wstring line =
        GameCommandLine(application, CurrentLanguageCode(), k, plat::CurrentProcessId());
    plat::StartedProcess started;
    if (!plat::StartProcess(application, line, g_launcher.gameFolder,
                            antiCheat ? plat::Priority::Normal : plat::Priority::BelowNormal, &started))
        return false; // not logged; tried again later
    slot.language = CurrentLanguage();
    if (antiCheat) {
        slot.bootstrapperProcess = started.process;
        slot.bootstrapperPid = started.pid;
        slot.startTick = plat::TickCount();
    } else {
        slot.gameProcess = started.process;
        slot.gameProcessId = started.pid;
        slot.showEvent = CreateShowEvent(started.pid);
    }
    return true;
}

// A slot behind its bootstrapper: true when the game it started was found
// and taken; else `*gaveUp` tells whether the bootstrapper ended without one
// or is too old (its handle is then released).
bool TakeGameOfBootstrapper(PrelaunchSlot& slot, bool* gaveUp) {
    // Looked at before the search: a bootstrapper that had ended by then had
    // started its game already, if it ever did.
    const bool ended = Ended(slot.bootstrapperProcess);
    std::optional<FoundGame> game = FindGameOfBootstrapper(slot.startTick, slot.bootstrapperPid);
    *gaveUp = !game && (ended || plat::TickCount() - slot.startTick > kPreparedBootstrapperLimitMs);
    if (!game && !*gaveUp) return false;
    plat::CloseProcess(slot.bootstrapperProcess);
    slot.bootstrapperProcess = {};
    slot.bootstrapperPid = 0;
    if (!game) return false;
    slot.gameProcess = game->process;
    slot.gameProcessId = game->pid;
    return true;
}

// Slot 0 behind its bootstrapper. Maintain ends here for the tick.
void WatchPreparedBootstrapper() {
    PrelaunchSlot& slot = g_slots[0];
    if (slot.language != CurrentLanguage()) {
        // Its game would show in the other language: it is stopped as soon
        // as it appears, and a new one follows.
        WriteLog(L"langue chang\u00E9e : jeu pr\u00E9par\u00E9 relanc\u00E9");
        DiscardAllPreparedInstances();
        return;
    }
    bool gaveUp = false;
    if (TakeGameOfBootstrapper(slot, &gaveUp)) {
        WriteLog(L"jeu pr\u00E9par\u00E9 par Easy Anti-Cheat trouv\u00E9");
        if (g_launch.playWaiting) {
            g_launch.playWaiting = false;
            PlaySingle(); // shows this game at once
        }
    } else if (gaveUp) {
        WriteLog(L"lanceur Easy Anti-Cheat du jeu pr\u00E9par\u00E9 arr\u00EAt\u00E9 sans jeu");
        g_failedPreparations++;
    }
}

// Slot 0 ready: a game that died is counted, one of another language is
// started again in the current one. True when Maintain ends for the tick.
bool WatchPreparedGame() {
    PrelaunchSlot& slot = g_slots[0];
    if (Ended(slot.gameProcess)) {
        WriteLog(L"jeu pr\u00E9par\u00E9 arr\u00EAt\u00E9 de lui-m\u00EAme");
        plat::CloseProcess(slot.gameProcess);
        if (slot.showEvent) plat::CloseEvent(slot.showEvent);
        slot = PrelaunchSlot{};
        g_failedPreparations++;
        return true;
    }
    if (slot.language != CurrentLanguage()) {
        WriteLog(L"langue chang\u00E9e : jeu pr\u00E9par\u00E9 relanc\u00E9");
        DiscardAllPreparedInstances(); // a new one in the new language follows on a later tick
        return true;
    }
    return false;
}

// Also not once a launch succeeded: the launcher is closing, and a game
// prepared now would only be stopped again when the window goes.
bool PreparingAllowed() {
    return !g_launch.singleLaunchInProgress && !g_settingsPanelOpen && !g_workerRunning &&
           !g_launch.closingAfterLaunch;
}

void PrepareSlotZero() {
    const uint32_t now = plat::TickCount();
    if (!SlotEmpty(g_slots[0]) || g_launch.playWaiting || !PreparingAllowed() || g_failedPreparations > 1 ||
        CopyUpdateStatus().phase != UpdatePhase::UpToDate ||
        now - g_lastPreparationAttempt <= kPreparationIntervalMs || !GameIsWindowed())
        return;
    g_lastPreparationAttempt = now;
    SaveLanguage();
    const bool antiCheat = AntiCheatPresent(g_launcher.gameFolder);
    if (antiCheat && (!AntiCheatServiceExists() || BootstrapperRunning())) return;
    if (!StartInstance(0, antiCheat)) return;
    WriteLog(antiCheat ? L"jeu pr\u00E9par\u00E9 en arri\u00E8re-plan par Easy Anti-Cheat"
                       : L"jeu pr\u00E9par\u00E9 en arri\u00E8re-plan");
}

// Slots 1 to 3 follow the window count while slot 0 is ready.
void MaintainExtraSlots() {
    const int count = g_launcher.launchWindowCount;
    for (int k = 1; k < kPrelaunchSlots; ++k) {
        PrelaunchSlot& slot = g_slots[k];
        if (SlotEmpty(slot)) continue;
        if (count < k + 1 || slot.language != CurrentLanguage()) {
            WriteLog(L"fen\u00EAtre pr\u00E9par\u00E9e en trop : arr\u00EAt\u00E9e");
            DiscardSlot(k);
            continue;
        }
        if (slot.gameProcess && Ended(slot.gameProcess)) {
            WriteLog(L"fen\u00EAtre pr\u00E9par\u00E9e arr\u00EAt\u00E9e d'elle-m\u00EAme");
            DiscardSlot(k);
            g_failedPreparations++;
            continue;
        }
        if (slot.bootstrapperProcess && !slot.gameProcess) {
            bool gaveUp = false;
            if (TakeGameOfBootstrapper(slot, &gaveUp)) {
                WriteLog(L"fen\u00EAtre suivante pr\u00E9par\u00E9e");
            } else if (gaveUp) {
                DiscardSlot(k);
                g_failedPreparations++;
            }
            return;
        }
    }
    if (g_failedPreparations > 1 || count < 2) return;
    int k = 0;
    if (SlotEmpty(g_slots[1])) {
        k = 1;
    } else if (count >= 3 && SlotEmpty(g_slots[2])) {
        k = 2;
    } else if (count >= 4 && SlotEmpty(g_slots[3])) {
        k = 3;
    }
    if (k == 0 || !GameIsWindowed()) return;
    const bool antiCheat = AntiCheatPresent(g_launcher.gameFolder);
    if (antiCheat && BootstrapperRunning()) return; // one bootstrapper at a time
    if (!StartInstance(k, antiCheat)) return;
    WriteLog(antiCheat ? L"fen\u00EAtre suivante en pr\u00E9paration par Easy Anti-Cheat"
                       : L"fen\u00EAtre suivante pr\u00E9par\u00E9e");
}

} // namespace

void MaintainPreparedInstances() {
    const PrelaunchSlot& slot = g_slots[0];
    if (slot.bootstrapperProcess && !slot.gameProcess) {
        WatchPreparedBootstrapper();
        return;
    }
    if (slot.gameProcess && WatchPreparedGame()) return;
    if (g_slots[0].gameProcess && PreparingAllowed()) {
        MaintainExtraSlots();
        return;
    }
    PrepareSlotZero();
}
