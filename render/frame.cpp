// Rendering entry points. The painter (back buffer, main screen, status card)
// arrives with the launcher window; until then nothing is loaded and the
// window backend fills the client area with the background colour.
#include "render/frame.h"

void LoadRenderResources() {}
void ReleaseRenderResources() {}
void DrawFrame(void*, int, int) {}
