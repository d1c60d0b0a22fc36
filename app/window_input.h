// What the window procedure does with input, the 16 ms tick, closing and the
// workers' notifications: hovering and cursors, press-and-release clicks
// dispatched by ControlId, the gear and window-count menus, Escape, and the
// topmost rule while a game starts.
#pragma once

#include <cstdint>

struct UiState {
    int hovered = -1;                // ControlId under the mouse
    int pressed = -1;                // ControlId under the last left-button press
    bool languageListOpen = false;
    bool topmost = false;
};

extern UiState g_ui;

void OnMouseMove(int x, int y);
void OnMouseLeave();
bool OnSetCursor();
bool OnHitTestCaption(int x, int y);
void OnNonClientButtonDown();
void OnDeactivate();
void OnButtonDown(int x, int y);
void OnButtonUp(int x, int y);
bool OnEscape();
void OnTick();

// The click of a ControlId whose press and release matched.
void DispatchClick(int id);

// Gear and window-count menu commands.
constexpr int kCommandCheckAndRepair = 1;
constexpr int kCommandOpenFolder = 2;
constexpr int kCommandGameSettings = 3;
constexpr int kCommandWindowCount1 = 11;  // 11 to 14: one to four windows
