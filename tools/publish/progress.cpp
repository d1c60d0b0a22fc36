// Progress lines of a publication's long steps; see progress.h.
#include "tools/publish/progress.h"

#include <cstdio>

StepProgress::StepProgress(ProgressShow show, std::string step, size_t files, uint64_t bytes,
                           double intervalSeconds)
    : show_(std::move(show)), step_(std::move(step)), files_(files), bytes_(bytes),
      interval_(intervalSeconds), start_(std::chrono::steady_clock::now()) {
    // Started in the body, once every member is built, because Run uses the lock and the condition
    // variable at once.
    if (show_) thread_ = std::thread([this] { Run(); });
}

StepProgress::~StepProgress() {
    if (!show_) return;
    {
        // Set under the lock, so the change cannot fall between Run's check of the flag and its
        // wait, where the notification would be lost.
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    stop_.notify_all();
    // Joined before the final line, so no timed line can follow it or overlap it.
    thread_.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    show_(Line(filesDone_, bytesDone_, seconds), true);
}

void StepProgress::Finished(uint64_t bytes) {
    bytesDone_ += bytes;
    ++filesDone_;
}

std::string StepProgress::Line(size_t files, uint64_t bytes, double seconds) const {
    char text[160];
    int n = snprintf(text, sizeof(text), "%s: %zu of %zu files, %.1f of %.1f MB", step_.c_str(), files,
                     files_, static_cast<double>(bytes) / 1e6, static_cast<double>(bytes_) / 1e6);
    if (files == files_) {
        snprintf(text + n, sizeof(text) - static_cast<size_t>(n), ", %.0f s", seconds);
    } else if (bytes > 0 && seconds >= 2) {
        // Assumes the rest goes at the average rate so far: 100 of 400 MB in 10 s leaves 10 * 300
        // / 100 = 30 s.
        const double left = seconds * static_cast<double>(bytes_ - bytes) / static_cast<double>(bytes);
        snprintf(text + n, sizeof(text) - static_cast<size_t>(n), ", %.0f s left", left);
    }
    return text;
}

void StepProgress::Run() {
    std::unique_lock g(lock_);
    // False means the interval passed without a stop, so a line is due; the predicate also absorbs
    // spurious wakeups.
    while (!stop_.wait_for(g, std::chrono::duration<double>(interval_), [&] { return stopping_; })) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        show_(Line(filesDone_, bytesDone_, seconds), false);
    }
}
