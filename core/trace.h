// A developer's trace of what the launcher does, with millisecond times:
// each start-up step, what each frame shows when it changes, the window's
// end. It costs nothing unless the environment variable ARVENHAL_TRACE is set
// when the launcher starts; then every event becomes a line of
// %LOCALAPPDATA%\Arvenhal\launcher.trace:
//   "<tick ms> [pid] <event>"      for example "183642117 [32] window shown"
// The end-to-end tests read it to wait for what the window shows without
// guessing from pixels, and a start that misbehaves can be followed step by
// step. It is not the launcher log: that one is for players and support.
#pragma once

#include <string_view>

// Reads ARVENHAL_TRACE once; later calls of Trace depend on it.
void StartTrace();

// Whether events are being traced (to skip the work of describing them).
bool Tracing();

// Appends one event line when tracing; callable from any thread.
void Trace(std::wstring_view event);
