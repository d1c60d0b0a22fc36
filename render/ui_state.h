// The window's interaction state: what the mouse is over and pressed on,
// whether the language list is open, whether the window is topmost. The
// window's handlers (app/window_input.cpp) change it; the painter reads it
// to highlight what is hovered and to draw the list.
#pragma once

#include "render/hit_regions.h"

struct UiState {
    ControlId hovered = ControlId::None; // under the mouse
    ControlId pressed = ControlId::None; // under the last left-button press
    bool languageListOpen = false;
    bool topmost = false;
};

extern UiState g_ui; // UI thread
