// One frame of the launcher window, drawn from state owned elsewhere.
#pragma once

// Loads fonts and pictures from launcher-res\ (once, at start).
void LoadRenderResources();
// Releases what LoadRenderResources took; called at shutdown.
void ReleaseRenderResources();
// Draws one frame into the window's device context.
void DrawFrame(void* deviceContext, int width, int height);
