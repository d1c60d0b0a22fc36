// Fake backend controls: threads. By default StartDetachedThread only records
// the start, so a test decides when the worker runs (it calls the entry
// itself); with SetRunThreads(true) it starts a real detached thread.
#pragma once

#include "platform/threads.h"

namespace fake {

void SetRunThreads(bool run);
int RecordedThreadCount(); // starts asked for since Reset

} // namespace fake
