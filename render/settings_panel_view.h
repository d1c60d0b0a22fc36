// The game settings panel as drawn over the main screen: the last layer of
// every frame while the panel is open. It records the panel's clickable rows
// in g_settingsRows (hit_regions.h).
#pragma once

void DrawSettingsPanel();
