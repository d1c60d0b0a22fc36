// Spreading independent work items (hash this file, store that blob) over
// worker threads, one per core unless told otherwise. Items are handed out
// one at a time from a shared counter, so a few big files do not leave the
// other workers idle while small ones wait.
#pragma once

#include <cstddef>
#include <functional>

// `requested` workers, or one per hardware thread when 0 (at least 1).
unsigned WorkerCount(unsigned requested);

// Calls work(i) for every i below `count` on `workers` threads (the caller's
// thread among them) and returns when all are done. `work` must be safe to
// run concurrently for different i.
void RunParallel(size_t count, unsigned workers, const std::function<void(size_t)>& work);
