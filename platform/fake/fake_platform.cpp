// The fake backend's reset and its fault injection; see fake_platform.h.
#include "platform/fake/fake_internal.h"

#include <map>
#include <vector>

namespace fake::internal {

namespace {

// Decides which fake operations fail, and puts the whole fake system back to its defaults. Tests
// plant faults for one operation or a sweep over the file operations; a service then asks
// Injected, which counts the call, looks for a fault that is due and leaves its error as the
// calling thread's last error. One recursive lock guards the counters and the planted faults,
// while the last error is kept per thread. Reset wipes the faults first, then runs the services'
// own resets under the same lock.
struct Fault {
    int remaining; // calls until it fires; 0: fires on every call
    uint32_t error;
};

struct Faults {
    std::map<FakeOp, std::vector<Fault>> pending;
    std::map<FakeOp, int> calls;
    int fileOperations = 0; // counted since the last ClearFileFaults
    int failFileFrom = 0;   // this one fails, and every later one when `failAllAfter`
    bool failAllAfter = false;
};

bool IsFileOperation(FakeOp op) {
    // Rests on the order of FakeOp: the file operations must stay first in it, with FreeSpace the
    // last of them.
    return op <= FakeOp::FreeSpace;
}

Faults& F() {
    static Faults* faults = new Faults();
    return *faults;
}

// One per thread, as on Windows, so Reset clears it only for the thread that calls it.
thread_local uint32_t t_lastError = 0;

} // namespace

std::recursive_mutex& Lock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

bool Fail(uint32_t error) {
    t_lastError = error;
    return false;
}

void SetLastError(uint32_t error) {
    t_lastError = error;
}
uint32_t GetLastError() {
    return t_lastError;
}

bool Injected(FakeOp op) {
    std::lock_guard g(Lock());
    F().calls[op]++;
    if (IsFileOperation(op)) {
        const int n = ++F().fileOperations;
        // With failFileFrom 3, operation 3 fails; with failAllAfter, 4, 5 and so on fail too. 0
        // turns the sweep off.
        if (F().failFileFrom > 0 && (n == F().failFileFrom || (F().failAllAfter && n > F().failFileFrom))) {
            Fail(kErrorAccessDenied);
            return true;
        }
    }
    auto& list = F().pending[op];
    for (auto it = list.begin(); it != list.end(); ++it) {
        // A fault planted by FailEvery has 0 here from the start and stays in the list.
        if (it->remaining == 0) {
            Fail(it->error);
            return true;
        }
        // Planted with 3, it goes to 2, then 1, and fires on the third call. Erasing ends the use
        // of the iterator, hence the return.
        if (--it->remaining == 0) {
            Fail(it->error);
            list.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace fake::internal

namespace fake {

void Reset() {
    std::lock_guard g(internal::Lock());
    internal::F() = internal::Faults{};
    internal::SetLastError(0);
    internal::ResetSystem();
    internal::ResetFiles();
    internal::ResetProcesses();
    internal::ResetThreads();
    internal::ResetWindow();
    internal::ResetHttp();
    internal::ResetSockets();
}

void FailNth(FakeOp op, int nth, uint32_t error) {
    std::lock_guard g(internal::Lock());
    // Zero must not get into the list, where it would mean a failure on every call.
    if (nth > 0) internal::F().pending[op].push_back({nth, error});
}

void FailEvery(FakeOp op, uint32_t error) {
    std::lock_guard g(internal::Lock());
    internal::F().pending[op].push_back({0, error});
}

int CallCount(FakeOp op) {
    std::lock_guard g(internal::Lock());
    return internal::F().calls[op];
}

void FailNthFileOperation(int nth, bool andEveryLater) {
    std::lock_guard g(internal::Lock());
    internal::F().fileOperations = 0;
    internal::F().failFileFrom = nth;
    internal::F().failAllAfter = andEveryLater;
}

int FileOperationCount() {
    std::lock_guard g(internal::Lock());
    return internal::F().fileOperations;
}

void ClearFileFaults() {
    std::lock_guard g(internal::Lock());
    internal::F().fileOperations = 0;
    internal::F().failFileFrom = 0;
    internal::F().failAllAfter = false;
}

} // namespace fake
