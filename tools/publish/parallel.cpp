// Worker threads over a shared item counter; see parallel.h.
#include "tools/publish/parallel.h"

#include <atomic>
#include <thread>
#include <vector>

// Runs independent work items on several threads, each taking the next index from one atomic
// counter until it passes the count.
unsigned WorkerCount(unsigned requested) {
    if (requested != 0) return requested;
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

void RunParallel(size_t count, unsigned workers, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto drain = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the caller drains too: 8 workers and 3 items start 2 threads.
    for (unsigned t = 1; t < workers && t < count; ++t)
        threads.emplace_back(drain);
    drain();
    for (std::thread& thread : threads)
        thread.join();
}
