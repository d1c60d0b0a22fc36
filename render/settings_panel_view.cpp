// The settings panel's drawing; see settings_panel_view.h. The panel arrives
// with the game settings; until then it never opens and draws nothing.
#include "render/settings_panel_view.h"

#include "settings/settings_panel.h"

void DrawSettingsPanel() {}
