// The list of screen sizes; see display_modes.h.
#include "settings/display_modes.h"

#include <algorithm>

// The Resolution setting holds a 1-based position in such a list, so a refill or an insertion can
// change which size a stored number means.
DisplayModeList g_displayModes;

namespace {

void Sort(DisplayModeList* list) {
    std::sort(list->begin(), list->end(), [](const DisplayMode& a, const DisplayMode& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
}

// 0 means missing, which lets callers test the result as a condition.
int PositionOf(const DisplayModeList& list, DisplayMode mode) {
    const auto it = std::find(list.begin(), list.end(), mode);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
}

} // namespace

DisplayModeList DisplayModesFrom(const std::vector<plat::ScreenMode>& modes) {
    DisplayModeList list;
    for (const plat::ScreenMode& m : modes) {
        if (m.bitsPerPixel != 32 || m.width < 1024 || m.height < 768) continue;
        // The limits were compared unsigned, so a width of 0x80000000 passes, turns negative here
        // and sorts first.
        const DisplayMode size{static_cast<int32_t>(m.width), static_cast<int32_t>(m.height)};
        if (PositionOf(list, size) == 0) list.push_back(size);
    }
    Sort(&list);
    return list;
}

void EnumerateDisplayModes() {
    std::vector<plat::ScreenMode> modes;
    plat::ScreenMode mode;
    for (uint32_t index = 0; plat::ScreenModeAt(index, &mode); ++index)
        modes.push_back(mode);
    g_displayModes = DisplayModesFrom(modes);
}

int FindOrInsertDisplayMode(DisplayModeList* list, int32_t width, int32_t height) {
    const DisplayMode size{width, height};
    if (int position = PositionOf(*list, size)) return position;
    // Appending and sorting moves larger sizes up by one, so the position is looked up again
    // afterwards.
    list->push_back(size);
    Sort(list);
    return PositionOf(*list, size);
}
