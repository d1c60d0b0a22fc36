// The game settings panel as drawn over the main screen: the last layer of
// every frame. Every frame empties g_settingsRows (hit_regions.h) and, while
// the panel is open, dims the window, draws the panel from g_editedSettings
// and records each clickable thing in drawing order: row 0 the close
// button, rows 1 to 4 the tabs (kSettingsTabCount), then the current tab's
// pills and arrows, and last Default, Cancel and Apply. Nothing is kept
// between frames.
#pragma once

#include "platform/canvas.h"
#include "settings/settings_panel.h"

#include <string>
#include <vector>

void DrawSettingsPanel();

// The widgets, each recording its rows and drawing at the layout cursor.

// The layout of one drawing pass: where the next row goes, and how far apart
// rows are (24 on the Graphics tab, 26 on the others).
struct SettingsLayout {
    float cursor = 0;
    float pitch = 26;
};

struct ChoiceOption {
    int32_t value;
    std::wstring text;
};

// The text's width in PT Sans 12 bold, plus 24.
float MeasurePillWidth(const std::wstring& text);
void DrawPill(canvas::RectF rect, const std::wstring& text, bool selected, int rowIndex);
// The title in capitals of the current language, and a fading rule after it.
void DrawSectionHeader(SettingsLayout* layout, float x, float width, const std::wstring& title);
void DrawRowLabel(const SettingsLayout& layout, float x, const std::wstring& text);
// A label and a pill per option from x + 170; a pill that would cross
// x + width starts a new line one pitch lower. A pill is selected when its
// value equals `highlight` (when highlight >= 0), else the target's value.
void DrawChoiceRow(SettingsLayout* layout, float x, float width, const std::wstring& label,
                   int32_t GameSettings::*target, const std::vector<ChoiceOption>& options,
                   SettingsRowKind kind, int32_t highlight);
// A label, the previous and next arrows and the value between them.
void DrawStepperRow(SettingsLayout* layout, float x, const std::wstring& label, int32_t GameSettings::*target,
                    const std::wstring& valueText);
// Style 0 plain (Cancel), 1 red (Default), 2 gold (Apply).
void DrawActionButton(canvas::RectF rect, const std::wstring& text, SettingsRowKind kind, int style);
