// The progress of a download phase, shared by every transfer of the phase:
// whole blobs, resumed ones and the chunks of patches.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The progress of a download phase, which every transfer of the phase adds
// to: `done` and `speed` in UpdateStatus count the bytes of all of them, the
// speed as the average since the phase began. Safe from several threads.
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

  private:
    std::mutex lock_;
    plat::WindowHandle window_;
    double total_;
    double done_ = 0;                    // what Started publishes as done
    double moved_ = 0;                   // what arrived in this phase
    std::vector<std::wstring> inFlight_; // in the order they started
    std::wstring shown_;
    uint32_t startTick_;
};
