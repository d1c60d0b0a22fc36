// The window's interaction state; see ui_state.h.
#include "render/ui_state.h"

UiState g_ui;
