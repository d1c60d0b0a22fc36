// What a frame is given beyond the window's own state (render/frame.h's
// FrameInputs), gathered on the UI thread for each frame: the animation time,
// a copy of the update status, the player's pause, and whether the
// anti-cheat is in the game folder. The anti-cheat's files change only when
// an update run installs or removes them (or somebody by hand), so the disk
// is asked at most once a second, and at once after a run has ended, rather
// than at each of 60 frames a second.
#pragma once

#include "render/frame.h"

#include <cstdint>

constexpr uint32_t kAntiCheatLookMs = 1000; // the longest a frame shows what the disk said before

// The inputs of the frame drawn now; `changesOnly` for the tick's frames,
// into a window that still shows the previous one.
FrameInputs FrameInputsNow(bool changesOnly);

// Whether the anti-cheat is in the game folder, as the frames show it:
// looked at when kAntiCheatLookMs have passed since the last look, or after
// AntiCheatMayHaveChanged.
bool AntiCheatShown();
// An update run ended (or a test starts): the next frame looks again.
void AntiCheatMayHaveChanged();
