// What the window procedure does with input and the 16 ms tick: hovering and
// cursors, press-and-release clicks dispatched by ControlId, the gear and
// window-count menus, Escape, and the topmost rule while a game starts. The
// interaction state itself (g_ui) is render/ui_state.h's, since the painter
// reads it.
#pragma once

#include "render/hit_regions.h"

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

// The click of a control whose press and release matched.
void DispatchClick(ControlId id);

// Gear and window-count menu commands.
constexpr int kCommandCheckAndRepair = 1;
constexpr int kCommandOpenFolder = 2;
constexpr int kCommandGameSettings = 3;
constexpr int kCommandWindowCount1 = 11; // 11 to 14: one to four windows
