// The shared progress of a download phase; see download_progress.h.
#include "update/download_progress.h"

#include "platform/system.h"
#include "update/update_status.h"

#include <algorithm>

// Keeps one running tally for transfers on several threads and publishes it to the window. done_
// grows for the whole phase, while moved_, samples_ and startTick_ serve only the speed and start
// over at each Paused call.
DownloadProgress::DownloadProgress(plat::WindowHandle window, double total)
    : window_(window), total_(total), startTick_(plat::TickCount()) {}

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

void DownloadProgress::Finished(const std::wstring& item) {
    std::lock_guard g(lock_);
    const auto at = std::find(inFlight_.begin(), inFlight_.end(), item);
    if (at != inFlight_.end()) inFlight_.erase(at);
    // When nothing else is in flight, the last name stays on show.
    if (item != shown_ || inFlight_.empty()) return;
    shown_ = inFlight_.front();
    PublishStatus(window_, [&](UpdateStatus& s) { s.item = shown_; });
}

void DownloadProgress::Add(double transferBytes) {
    {
        std::lock_guard g(lock_);
        done_ += transferBytes;
        moved_ += transferBytes;
        const uint32_t now = plat::TickCount();
        if (samples_.empty() || now - samples_.back().first >= 250) samples_.push_back({now, moved_});
        // Drops the oldest sample only once the second is itself 5000 ms old, so the front still
        // covers the full span: at tick 5250, samples from 0 and 250 leave 250 in front.
        while (samples_.size() > 2 && now - samples_[1].first >= kSpeedSpanMs)
            samples_.erase(samples_.begin());
        // Over the span the samples cover, or since the phase began while
        // they cover less than a second.
        const bool spanned = now - samples_.front().first >= 1000;
        // The 0.2 s floor tames the first chunks: 100,000 bytes after 10 ms count as 500,000 a
        // second, not 10,000,000.
        const double elapsed = std::max(
            0.2, static_cast<uint32_t>(now - (spanned ? samples_.front().first : startTick_)) / 1000.0);
        const double moved = spanned ? moved_ - samples_.front().second : moved_;
        // Published under the lock, so that the window never sees an earlier
        // figure after a later one.
        PublishStatus(window_, [&](UpdateStatus& s) {
            s.done = done_;
            s.speed = moved / elapsed;
        });
    }
    // Called after lock_ is released: OnBytes takes the lock of Downloads, under which Transfer
    // calls Paused and Retrying, so holding lock_ here could deadlock.
    if (observer_) observer_(observerContext_, transferBytes);
}

void DownloadProgress::Paused(bool paused) {
    std::lock_guard g(lock_);
    samples_.clear(); // the speed after the pause is measured afresh
    startTick_ = plat::TickCount();
    moved_ = 0;
    PublishStatus(window_, [&](UpdateStatus& s) {
        s.paused = paused;
        if (paused) s.speed = 0;
    });
}

void DownloadProgress::Retrying(uint32_t seconds, const UpdateError& reason) {
    std::lock_guard g(lock_);
    PublishStatus(window_, [&](UpdateStatus& s) {
        s.retryInSeconds = seconds;
        s.retryReason = seconds ? reason : UpdateError{};
    });
}

// Takes no lock, so it must be called before transfers start, as DownloadAll does.
void DownloadProgress::Observe(void (*observer)(void* context, double bytes), void* context) {
    observer_ = observer;
    observerContext_ = context;
}
