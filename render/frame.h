// One frame of the launcher window, drawn completely from state: the static
// background, the main screen's layers, the embers, the status card, the
// settings panel. The window repaints every 16 ms; every animated value
// comes from the frame's time, and every fact the frame shows that is not
// the window's own state comes in with the frame (FrameInputs). Drawing
// never asks the system anything and never loads a file.
#pragma once

#include "platform/window.h"
#include "update/update_status.h"

#include <cstdint>

// Starts the graphics library, adds the three fonts and loads every picture
// the window draws from launcher-res\ (once, at start-up, before the first
// frame).
void LoadRenderResources();
// Shuts the graphics library down after the message loop.
void ReleaseRenderResources();

struct FrameInputs {
    float t = 0;                   // animation time: seconds since the launcher started
    UpdateStatus status;           // a copy taken for this frame
    bool antiCheatPresent = false; // the anti-cheat bootstrapper is in the game folder
    bool downloadsPaused = false;  // the player paused the downloads (DownloadsPaused())
    // The window still shows the previous frame (the tick's frames): only
    // what changed is presented. Else, as after the system asked for a
    // repaint, the whole frame.
    bool changesOnly = false;
};

// Draws one frame into the window's device context (none: draw without
// presenting) of width x height device pixels.
void DrawFrame(plat::DeviceContext deviceContext, int width, int height, const FrameInputs& in);
// What the window shows before its fonts and pictures are loaded: the
// background picture's average colour, all over.
constexpr uint32_t kPlainFrameColor = 0x1D1109;
void DrawPlainFrame(plat::DeviceContext deviceContext, int width, int height);

struct Ember {
    float x, y, size, vy, vx, age, life, phase;
};
constexpr int kEmberCount = 25;
// Advances and draws the ember particles at animation time t (seconds), each
// a glow (canvas::FillGlow) of 6 x its size around its centre.
void DrawEmbers(float t);
// What never changes between frames of one size: the background picture and
// its two shades, which frames start from (for the frame benchmark too).
void DrawBackgroundLayer();
const Ember* Embers(); // for tests
void ResetEmbers();    // for tests: the next frame initialises them again
