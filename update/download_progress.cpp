// The shared progress of a download phase; see download_progress.h.
#include "update/download_progress.h"

#include "platform/system.h"
#include "update/update_status.h"

#include <algorithm>

// The clock for the average speed starts here, not at the first byte.
DownloadProgress::DownloadProgress(plat::WindowHandle window, double total)
    : window_(window), total_(total), startTick_(plat::TickCount()) {}

// Appending keeps the oldest transfer at the front, where Finished looks for its replacement.
void DownloadProgress::Started(const std::wstring& item) {
    std::lock_guard g(lock_);
    inFlight_.push_back(item);
    shown_ = item;
    PublishStatus(window_, [&](UpdateStatus& s) {
        s.phase = UpdatePhase::Downloading;
        s.item = item;
        s.itemIsLauncher = false;
        s.total = total_;
        s.done = done_;
    });
}

// With A, B and C started in that order, C is shown; when C ends, A takes over. After the last one
// ends, its name stays in the status.
void DownloadProgress::Finished(const std::wstring& item) {
    std::lock_guard g(lock_);
    const auto at = std::find(inFlight_.begin(), inFlight_.end(), item);
    if (at != inFlight_.end()) inFlight_.erase(at);
    if (item != shown_ || inFlight_.empty()) return;
    shown_ = inFlight_.front();
    PublishStatus(window_, [&](UpdateStatus& s) { s.item = shown_; });
}

void DownloadProgress::Add(double transferBytes) {
    std::lock_guard g(lock_);
    done_ += transferBytes;
    moved_ += transferBytes;
    // The 32-bit cast keeps the difference right when the tick count wraps: 0xFFFFFF00 to 0x100
    // gives 512 ms. The 0.2 s floor prevents a division by zero and absurd early speeds.
    const double elapsed = std::max(0.2, static_cast<uint32_t>(plat::TickCount() - startTick_) / 1000.0);
    // Published under the lock, so that the window never sees an earlier
    // figure after a later one.
    PublishStatus(window_, [&](UpdateStatus& s) {
        s.done = done_;
        s.speed = moved_ / elapsed;
    });
}
