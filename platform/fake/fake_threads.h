// Fake backend controls: threads. By default StartDetachedThread only records
// the start, so a test decides when the worker runs (it calls the entry
// itself); with SetRunThreads(true) it starts a real detached thread.
#pragma once

#include "platform/threads.h"

namespace fake {

void SetRunThreads(bool run);
int RecordedThreadCount(); // starts asked for since Reset
// Waits until every thread started since Reset has ended (call it only when
// they will). A test that let threads run calls it before it ends, so that
// nothing of theirs outlives the test (a thread's last clean-up included).
void JoinThreads();

} // namespace fake
