// Prepared game instances; see prepared_instances.h.
#include "launch/prepared_instances.h"

#include "launch/game_protocol.h"
#include "launch/launch_state.h"

PrelaunchSlot g_slots[kPrelaunchSlots];
int g_failedPreparations = 0;
uint32_t g_lastPreparationAttempt = 0;

namespace {

constexpr uint32_t kEndWaitMs = 3000;

// Stops a game the launcher holds: terminated when the handle allows it,
// else asked through its launch mapping; then waited for and released.
void StopGame(plat::ProcessHandle process, uint32_t pid) {
    if (!process) return;
    if (!plat::TerminateProcessWith(process, 0)) SendCloseRequest(pid);
    plat::WaitForProcess(process, kEndWaitMs);
    plat::CloseProcess(process);
}

void Release(PrelaunchSlot& slot) {
    if (slot.bootstrapperProcess) plat::CloseProcess(slot.bootstrapperProcess);
    StopGame(slot.gameProcess, slot.gameProcessId);
    if (slot.showEvent) plat::CloseEvent(slot.showEvent);
    slot = PrelaunchSlot{};
}

} // namespace

bool SlotEmpty(const PrelaunchSlot& slot) {
    return !slot.bootstrapperProcess && !slot.gameProcess;
}

bool PreparedBootstrapperRunning() {
    const PrelaunchSlot& slot = g_slots[0];
    return slot.bootstrapperProcess && !plat::WaitForProcess(slot.bootstrapperProcess, 0);
}

std::vector<uint32_t> HeldGameProcessIds() {
    std::vector<uint32_t> ids;
    for (const PrelaunchSlot& slot : g_slots)
        if (slot.gameProcessId != 0) ids.push_back(slot.gameProcessId);
    ids.insert(ids.end(), g_launch.claimedProcessIds.begin(), g_launch.claimedProcessIds.end());
    return ids;
}

void DiscardSlot(int k) {
    if (k >= 1 && k < kPrelaunchSlots) Release(g_slots[k]);
}

void DiscardAllPreparedInstances() {
    for (int k = kPrelaunchSlots - 1; k >= 1; --k)
        DiscardSlot(k);
    Release(g_slots[0]); // slot 0 ends with no process id and language -1, like the others
}

void TerminatePrimaryPreparedInstance() {
    PrelaunchSlot& slot = g_slots[0];
    if (!slot.gameProcess) return;
    plat::TerminateProcessWith(slot.gameProcess, 0);
    plat::CloseProcess(slot.gameProcess);
    slot.gameProcess = {};
}

void MaintainPreparedInstances() {
    // Preparing instances ahead of PLAY arrives with instant PLAY; until
    // then no slot is ever filled, and PLAY always starts the game itself.
}
