// The progress of a download phase, shared by every transfer of the phase:
// whole blobs, resumed ones and the chunks of patches.
#pragma once

#include "platform/window.h"
#include "update/update_status.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The progress of a download phase, which every transfer of the phase adds
// to: `done` and `speed` in UpdateStatus count the bytes of all of them, the
// speed over the last kSpeedSpanMs (so that it follows a speed limit, a
// pause or a retry as the player sees them). Safe from several threads.
class DownloadProgress {
  public:
    DownloadProgress(plat::WindowHandle window, double total);
    // Publishes Downloading with `item` as the file being fetched (the one that
    // started last), the phase's total and what is done so far.
    void Started(const std::wstring& item);
    // `item` ended: if it is the one shown, the file in flight that started
    // first takes its place (the longest transfer is the one worth naming).
    void Finished(const std::wstring& item);
    // Counts transfer bytes that arrived and publishes `done` and `speed`.
    void Add(double transferBytes);
    // Publishes whether the transfers stand paused (the speed is then 0).
    void Paused(bool paused);
    // Publishes that a transfer waits `seconds` before it tries again for
    // `reason` (0: none waits any more).
    void Retrying(uint32_t seconds, const UpdateError& reason);
    // Told of every Add, outside the progress's lock.
    void Observe(void (*observer)(void* context, double bytes), void* context);

    static constexpr uint32_t kSpeedSpanMs = 5000;

  private:
    double RecentSpeed(); // under the lock
    std::mutex lock_;
    plat::WindowHandle window_;
    double total_;
    double done_ = 0;                    // what Started publishes as done
    double moved_ = 0;                   // what arrived in this phase
    std::vector<std::wstring> inFlight_; // in the order they started
    std::wstring shown_;
    uint32_t startTick_;
    // (tick, moved_) at most every quarter second over the last
    // kSpeedSpanMs, oldest first: the speed is measured across them.
    std::vector<std::pair<uint32_t, double>> samples_;
    void (*observer_)(void*, double) = nullptr;
    void* observerContext_ = nullptr;
};
