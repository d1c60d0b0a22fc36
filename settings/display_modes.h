// The screen sizes the Resolution row steps through: the primary display's
// 32-bit modes of at least 1024 x 768, one entry per size, sorted by width
// then height. Rebuilt each time the settings panel opens; a size that
// karnis.cfg names and the display lacks is added until the next rebuild.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <vector>

struct DisplayMode {
    int32_t width = 0, height = 0; // pixels
    bool operator==(const DisplayMode&) const = default;
};
using DisplayModeList = std::vector<DisplayMode>;

extern DisplayModeList g_displayModes; // UI thread

// The list made from the display's modes in mode-number order: 32 bits per
// pixel and at least 1024 x 768 (compared unsigned), refresh rates and other
// differences folded into one entry, sorted.
DisplayModeList DisplayModesFrom(const std::vector<plat::ScreenMode>& modes);
// Refills g_displayModes from the default display device.
void EnumerateDisplayModes();
// The 1-based position of width x height in the list, inserting it in sorted
// place first when it is missing. Width and height are above 0.
int FindOrInsertDisplayMode(DisplayModeList* list, int32_t width, int32_t height);
