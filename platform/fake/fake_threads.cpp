// The fake thread starter; see fake_threads.h.
#include "platform/fake/fake_internal.h"

#include <thread>

namespace {

using fake::internal::Lock;

struct ThreadState {
    bool run = false;
    int recorded = 0;
};

ThreadState& T() {
    static ThreadState* state = new ThreadState();
    return *state;
}

} // namespace

namespace fake::internal {
void ResetThreads() {
    T() = ThreadState{};
}
} // namespace fake::internal

namespace plat {

bool StartDetachedThread(void (*entry)()) {
    {
        std::lock_guard g(Lock());
        if (fake::internal::Injected(fake::FakeOp::ThreadStart)) return false;
        T().recorded++;
        if (!T().run) return true;
    }
    std::thread(entry).detach();
    return true;
}

} // namespace plat

namespace fake {

void SetRunThreads(bool run) {
    std::lock_guard g(Lock());
    T().run = run;
}

int RecordedThreadCount() {
    std::lock_guard g(Lock());
    return T().recorded;
}

} // namespace fake
