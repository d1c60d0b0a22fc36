// The platform seam: threads. The update worker and the server probe each run
// on a detached thread; shared state between threads uses the standard
// library's mutexes and atomics.
#pragma once

namespace plat {

// Runs `entry` on a new detached thread; false when no thread could be made.
// A thread gets its inputs from a record its starter filled before the start
// (thread creation orders the two). The fake backend only records the start
// unless a test lets threads run, so that a test decides when the worker and
// the probe run.
bool StartDetachedThread(void (*entry)());

} // namespace plat
