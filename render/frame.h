// One frame of the launcher window, drawn completely from state owned
// elsewhere: the static background, the main screen's layers, the embers,
// the status card, the settings panel. The window repaints every 16 ms and
// every animated value comes from the frame clock.
#pragma once

#include <cstdint>

// Starts the graphics library, adds the three fonts and loads bg.jpg and
// logo.png from launcher-res\ (once, at start-up).
void LoadRenderResources();
// Shuts the graphics library down after the message loop.
void ReleaseRenderResources();
// Draws one frame into the window's device context (null: draw without
// presenting) of width x height device pixels.
void DrawFrame(void* deviceContext, int width, int height);

struct Ember {
    float x, y, size, vy, vx, age, life, phase;
};
constexpr int kEmberCount = 25;
// Advances and draws the ember particles at animation time t (seconds).
void DrawEmbers(float t);
const Ember* Embers();               // for tests
void ResetEmbers();                  // for tests: the next frame initialises them again
