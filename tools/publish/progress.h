// The progress of a long step of a publication (hashing, storing), told as
// one line of text: "hashing: 1204 of 4008 files, 512.3 of 1580.0 MB,
// 31 s left". A thread of its own tells it every `interval` while the step
// runs, and once more when it ends; the workers only add what they finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Told each line; `last` for the step's final one.
using ProgressShow = std::function<void(const std::string& line, bool last)>;

class StepProgress {
  public:
    // Shows nothing when `show` is empty.
    StepProgress(ProgressShow show, std::string step, size_t files, uint64_t bytes, double intervalSeconds);
    ~StepProgress(); // the final line
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;

    // One file finished, of `bytes` bytes. Safe from any thread.
    void Finished(uint64_t bytes);

    // The line for `files` and `bytes` done after `seconds`.
    std::string Line(size_t files, uint64_t bytes, double seconds) const;

  private:
    void Run();

    ProgressShow show_;
    std::string step_;
    size_t files_;
    uint64_t bytes_;
    double interval_;
    std::atomic<size_t> filesDone_{0};
    std::atomic<uint64_t> bytesDone_{0};
    std::chrono::steady_clock::time_point start_;
    std::mutex lock_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};
