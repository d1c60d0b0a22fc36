// The player's download controls; see download_controls.h.
#include "update/download_controls.h"

#include "update/update_status.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::atomic<uint64_t> g_speedLimit{0};
std::atomic<bool> g_paused{false};

struct PauseSignal {
    std::mutex lock;
    std::condition_variable changed;
};

PauseSignal& Signal() {
    static PauseSignal* signal = new PauseSignal();
    return *signal;
}
} // namespace

void SetDownloadSpeedLimit(uint64_t bytesPerSecond) {
    g_speedLimit = bytesPerSecond;
}

uint64_t DownloadSpeedLimit() {
    return g_speedLimit;
}

void SetDownloadsPaused(bool paused) {
    {
        std::lock_guard g(Signal().lock);
        g_paused = paused;
    }
    Signal().changed.notify_all();
}

bool DownloadsPaused() {
    return g_paused;
}

bool WaitWhilePaused(uint32_t maxMs) {
    // In real time, not the platform's clock: a pause lasts as long as the
    // player wants, and nothing measured depends on it. The closing window
    // is looked at every tenth of a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    std::unique_lock g(Signal().lock);
    while (g_paused && !g_shutdownRequested && std::chrono::steady_clock::now() < until)
        Signal().changed.wait_for(g, std::chrono::milliseconds(100));
    return !g_paused && !g_shutdownRequested;
}
