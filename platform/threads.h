// The platform seam: threads. The update worker and the server probe each run
// on a detached thread; shared state between threads uses the standard
// library's mutexes and atomics.
#pragma once

#include <functional>

namespace plat {

// Runs `body` on a new detached thread; false when no thread could be made.
// The body carries the thread's inputs with it (an update run's game folder
// and window, say), so no global hands them over. The fake backend only
// records the start unless a test lets threads run, so that a test decides
// when the worker and the probe run.
bool StartDetachedThread(std::function<void()> body);

} // namespace plat
