// The fake thread starter; see fake_threads.h.
#include "platform/fake/fake_internal.h"

#include <thread>
#include <vector>

namespace {

using fake::internal::Lock;

struct ThreadState {
    bool run = false;
    int recorded = 0;
    std::vector<std::thread> running; // started for real, not joined yet
};

ThreadState& T() {
    static ThreadState* state = new ThreadState();
    return *state;
}

} // namespace

namespace fake::internal {
void ResetThreads() {
    // A thread a test left blocked (a hanging request) cannot be joined here.
    for (std::thread& t : T().running)
        t.detach();
    T() = ThreadState{};
}
} // namespace fake::internal

namespace plat {

bool StartDetachedThread(std::function<void()> body) {
    {
        std::lock_guard g(Lock());
        if (fake::internal::Injected(fake::FakeOp::ThreadStart)) return false;
        T().recorded++;
        if (!T().run) return true;
    }
    std::thread thread(std::move(body));
    std::lock_guard g(Lock());
    T().running.push_back(std::move(thread));
    return true;
}

} // namespace plat

namespace fake {

void SetRunThreads(bool run) {
    std::lock_guard g(Lock());
    T().run = run;
}

void JoinThreads() {
    std::vector<std::thread> threads;
    {
        std::lock_guard g(Lock());
        threads.swap(T().running);
    }
    for (std::thread& t : threads)
        t.join();
}

int RecordedThreadCount() {
    std::lock_guard g(Lock());
    return T().recorded;
}

} // namespace fake
