// Who owns which game, and stopping the games nobody owns; see
// game_ownership.h.
#include "launch/game_ownership.h"

#include "core/launcher_state.h"
#include "core/log.h"
#include "core/text.h"
#include "launch/game_protocol.h"
#include "launch/launch_state.h"
#include "launch/prepared_instances.h"
#include "platform/system.h"

#include <vector>

namespace {

constexpr uint32_t kTerminatedWaitMs = 3000; // a terminated process ends at once; this is a bound
constexpr uint32_t kAskedWaitMs = 10000;

// A game, or the bootstrapper that will start one, that no other owner
// wants: it is stopped as soon as it is known.
struct GameToStop {
    plat::ProcessHandle bootstrapper; // until its game is found
    uint32_t bootstrapperPid = 0;
    uint32_t startTick = 0; // the bootstrapper's
    plat::ProcessHandle game;
    uint32_t pid = 0;
    uint32_t since = 0; // when the game was known
    bool asked = false; // the close request reached its mapping
    StopReason reason = StopReason::Discarded;
};

std::vector<GameToStop> g_toStop; // UI thread
int g_notStopped[3] = {};         // given up, by reason

void CountNotStopped(StopReason reason) {
    g_notStopped[static_cast<int>(reason)]++;
}

const wchar_t* AskedLine(StopReason reason) {
    return reason == StopReason::LaunchCancelled ? L"jeu pr\u00E9venu : lancement annul\u00E9"
                                                 : L"jeu pr\u00E9par\u00E9 pr\u00E9venu : fermeture";
}

void LogNotFound(StopReason reason) {
    WriteLog(reason == StopReason::LaunchCancelled
                 ? L"jeu introuvable : annulation impossible"
                 : L"jeu introuvable derri\u00E8re Easy Anti-Cheat : arr\u00EAt impossible");
}

void LogStillThere(uint32_t pid) {
    WriteLog(L"jeu toujours ouvert malgr\u00E9 la demande de fermeture (pid " + std::to_wstring(pid) + L")");
}

void Release(GameToStop& stop) {
    if (stop.bootstrapper) plat::CloseProcess(stop.bootstrapper);
    if (stop.game) plat::CloseProcess(stop.game);
    stop = GameToStop{};
}

// One tick of a stop. True when it is over.
bool Watch(GameToStop& stop) {
    const uint32_t now = plat::TickCount();
    if (!stop.game) {
        // Looked at before the search: a bootstrapper that had ended by then
        // had started its game already, if it ever did.
        const bool ended = plat::WaitForProcess(stop.bootstrapper, 0);
        std::optional<FoundGame> game = FindGameOfBootstrapper(stop.startTick, stop.bootstrapperPid);
        if (!game) {
            if (!ended && now - stop.startTick <= kPreparedBootstrapperLimitMs) return false;
            LogNotFound(stop.reason);
            CountNotStopped(stop.reason);
            return true;
        }
        if (stop.reason == StopReason::LaunchCancelled)
            WriteLog(L"jeu lanc\u00E9 par Easy Anti-Cheat trouv\u00E9");
        plat::CloseProcess(stop.bootstrapper);
        stop.bootstrapper = {};
        stop.game = game->process;
        stop.pid = game->pid;
        stop.since = now;
    }
    if (plat::WaitForProcess(stop.game, 0)) return true;
    // The mapping may not exist yet: asked again on every tick until it does.
    if (!stop.asked) stop.asked = SendCloseRequest(stop.pid, AskedLine(stop.reason));
    if (now - stop.since <= kAskedWaitMs) return false;
    LogStillThere(stop.pid);
    CountNotStopped(stop.reason);
    return true;
}

} // namespace

HeldProcesses HeldGameProcesses() {
    HeldProcesses held;
    const auto add = [&held](uint32_t game, plat::ProcessHandle bootstrapper, uint32_t bootstrapperPid) {
        if (game != 0) held.games.push_back(game);
        if (bootstrapper && bootstrapperPid != 0) held.bootstrappers.push_back(bootstrapperPid);
    };
    for (const PrelaunchSlot& slot : g_slots)
        add(slot.gameProcessId, slot.bootstrapperProcess, slot.bootstrapperPid);
    add(g_launch.gameProcessId, g_launch.bootstrapperProcess, g_launch.bootstrapperPid);
    for (const LaunchWindow& w : g_launch.windows)
        add(w.gameProcessId, w.bootstrapperProcess, w.bootstrapperPid);
    held.games.insert(held.games.end(), g_launch.claimedProcessIds.begin(), g_launch.claimedProcessIds.end());
    for (const GameToStop& stop : g_toStop)
        add(stop.pid, stop.bootstrapper, stop.bootstrapperPid);
    return held;
}

std::optional<FoundGame> FindGameOfBootstrapper(uint32_t startTick, uint32_t bootstrapperPid) {
    return FindGameStartedByBootstrapper(g_launcher.gameFolder, startTick, HeldGameProcesses(),
                                         bootstrapperPid);
}

void StopGame(plat::ProcessHandle game, uint32_t pid, StopReason reason) {
    if (!game) return;
    if (plat::TerminateProcessWith(game, 0)) {
        plat::WaitForProcess(game, kTerminatedWaitMs);
        plat::CloseProcess(game);
        return;
    }
    GameToStop stop{.game = game, .pid = pid, .since = plat::TickCount(), .reason = reason};
    if (Watch(stop)) {
        Release(stop);
        return;
    }
    g_toStop.push_back(stop);
}

void StopGameOfBootstrapper(plat::ProcessHandle bootstrapper, uint32_t bootstrapperPid, uint32_t startTick,
                            StopReason reason) {
    if (!bootstrapper) return;
    g_toStop.push_back({.bootstrapper = bootstrapper,
                        .bootstrapperPid = bootstrapperPid,
                        .startTick = startTick,
                        .reason = reason});
}

bool WatchGamesToStop() {
    // A stop may find a game and thereby change what the next search skips:
    // one at a time, by index.
    for (size_t i = 0; i < g_toStop.size();) {
        if (!Watch(g_toStop[i])) {
            ++i;
            continue;
        }
        Release(g_toStop[i]);
        g_toStop.erase(g_toStop.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return g_toStop.empty();
}

int GamesNotStopped(StopReason reason) {
    return g_notStopped[static_cast<int>(reason)];
}

void GiveUpGamesToStop() {
    for (GameToStop& stop : g_toStop) {
        CountNotStopped(stop.reason);
        if (stop.game) {
            LogStillThere(stop.pid);
        } else {
            LogNotFound(stop.reason);
        }
        Release(stop);
    }
    g_toStop.clear();
}

void ForgetGamesToStop() {
    for (GameToStop& stop : g_toStop)
        Release(stop);
    g_toStop.clear();
    for (int& n : g_notStopped)
        n = 0;
}
