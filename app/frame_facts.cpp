// The facts of each frame; see frame_facts.h.
#include "app/frame_facts.h"

#include "core/launcher_state.h"
#include "launch/anti_cheat.h"
#include "platform/system.h"
#include "update/download_controls.h"
#include "update/update_status.h"

namespace {

// The last look at the disk, UI thread.
struct AntiCheatLook {
    bool taken = false;    // false: the next frame looks
    bool present = false;  // what it found
    uint32_t lookedAt = 0; // tick of the look
};
AntiCheatLook g_look;

} // namespace

bool AntiCheatShown() {
    const uint32_t now = plat::TickCount();
    if (!g_look.taken || now - g_look.lookedAt >= kAntiCheatLookMs) {
        g_look.present = AntiCheatPresent(g_launcher.gameFolder);
        g_look.lookedAt = now;
        g_look.taken = true;
    }
    return g_look.present;
}

void AntiCheatMayHaveChanged() {
    g_look.taken = false;
}

FrameInputs FrameInputsNow(bool changesOnly) {
    FrameInputs in;
    in.t = static_cast<float>(plat::TickCount() - g_launcher.startTick) / 1000.0f;
    in.status = CopyUpdateStatus();
    in.antiCheatPresent = AntiCheatShown();
    in.downloadsPaused = DownloadsPaused();
    in.changesOnly = changesOnly;
    return in;
}
