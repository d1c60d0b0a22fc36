// The settings panel's drawing; see settings_panel_view.h. Coordinates are
// logical pixels of the 960 x 560 design, colours 0xAARRGGBB.
#include "render/settings_panel_view.h"

#include "core/localization.h"
#include "core/text.h"
#include "render/hit_regions.h"
#include "render/text_primitives.h"
#include "render/ui_state.h"
#include "settings/display_modes.h"

namespace {

// The 600 x 516 panel is centred in the 960 x 560 design: (960 - 600) / 2 = 180 and (560 - 516) /
// 2 = 22. Its right edge is at 780 and its bottom at 538; the close button and the footer are
// placed back from those edges.
constexpr canvas::RectF kPanel{180, 22, 600, 516};
using T = SettingsText;

std::wstring Text(SettingsText slot) {
    return SettingsString(slot);
}

// The rows are rebuilt every frame, so hovering is matched by position. That holds as long as a
// tab records its rows in the same order from one frame to the next.
bool Hovered(int rowIndex) {
    return g_ui.hovered == SettingsRowControl(rowIndex);
}

// Appends a row and returns its position in the list.
int Record(canvas::RectF rect, SettingsRowKind kind, int32_t GameSettings::*target, int32_t value) {
    // The returned index is what Hovered needs, so a widget has to record its row before it picks
    // its colours. Adding or moving a Record call renumbers the rows that follow.
    g_settingsRows.push_back({{kind, target, value}, rect.x, rect.y, rect.width, rect.height});
    return static_cast<int>(g_settingsRows.size()) - 1;
}

// A vertical gradient over a rounded rectangle. The brush tiles, so its line
// reaches a pixel past both edges: the edge pixels never take the other
// end's colour.
void FillVertical(canvas::RectF rect, float radius, uint32_t top, uint32_t bottom) {
    const canvas::GradientStop stops[] = {{0, top}, {1, bottom}};
    canvas::FillRoundRectLinear(rect, radius, {rect.x, rect.y - 1}, {rect.x, rect.y + rect.height + 1}, stops,
                                2);
}

// Has to be the first to call Record after the list is cleared, because the close button is row 0
// and the tabs count on from there.
void DrawCloseButton() {
    const canvas::RectF c{kPanel.x + kPanel.width - 40, kPanel.y + 10, 26, 26};
    const int row = Record(c, SettingsRowKind::Close, nullptr, 0);
    canvas::OutlineEllipse(c, Hovered(row) ? 0xFFFFE6A0 : 0xFFC8973C, 1);
    const float cx = c.x + c.width / 2, cy = c.y + c.height / 2;
    canvas::DrawLine({cx - 4.5f, cy - 4.5f}, {cx + 4.5f, cy + 4.5f}, 0xFFF1DE8E, 1.4f);
    canvas::DrawLine({cx - 4.5f, cy + 4.5f}, {cx + 4.5f, cy - 4.5f}, 0xFFF1DE8E, 1.4f);
}

void DrawTabs() {
    // A label's position becomes the value of its tab row and is compared with g_settingsTab, so
    // this order has to match the SettingsTab enumerators.
    const SettingsText labels[kSettingsTabCount] = {SettingsText::TabDisplay, SettingsText::TabGraphics,
                                                    SettingsText::TabSound, SettingsText::TabDownloads};
    const float left = kPanel.x + 18;
    float tx = left;
    std::wstring all;
    for (int i = 0; i < kSettingsTabCount; ++i) {
        const std::wstring label = Text(labels[i]);
        const float w = MeasurePillWidth(label) + 8;
        const canvas::RectF rect{tx, kPanel.y + 56, w, 26};
        const int row = Record(rect, SettingsRowKind::SelectTab, nullptr, i);
        DrawPill(rect, label, static_cast<int>(g_settingsTab) == i, row);
        tx += w + 6;
        if (canvas::CheckingTextFit()) all += label + L" ";
    }
    // The tabs share one line inside the panel's margins.
    if (canvas::CheckingTextFit()) canvas::NoteTextWidth(all, tx - 6 - left, kPanel.width - 36);
}

std::wstring PercentOf(int32_t value, int32_t factor) {
    // Widening before the multiplication keeps a large stored value from overflowing int32_t. A
    // value of 7 with factor 10 reads "70 %", and 3 with factor 20 reads "60 %".
    return std::to_wstring(int64_t{value} * factor) + L" %";
}

// The options keep their order, which becomes the order of the recorded rows. A literal is shown
// unchanged in every language; the text slot is looked up only when there is no literal.
std::vector<ChoiceOption> OptionsOf(const SettingDescriptor& setting) {
    std::vector<ChoiceOption> options;
    for (int i = 0; i < setting.optionCount; ++i) {
        const SettingOption& o = setting.options[i];
        if (o.megabytesPerSecond) // "5 MB/s", "5 Mo/s", "5 МБ/с"
            options.push_back({o.value, std::to_wstring(o.value) + L" " + MainString(MainText::Megabytes) +
                                            MainString(MainText::PerSecond)});
        else
            options.push_back({o.value, o.literal != nullptr ? std::wstring(o.literal) : Text(o.text)});
    }
    return options;
}

std::wstring StepperValue(const SettingDescriptor& setting) {
    const int32_t v = g_editedSettings.*setting.field;
    switch (setting.stepperText) {
    case StepperText::DisplayMode:
        // Display modes count from 1. The bounds protect the v - 1 index: with two modes, 2 reads
        // entry 1, while 0, a negative value or 3 falls through to Automatic, so an index beyond
        // the current list still draws.
        if (v >= 1 && static_cast<size_t>(v) <= g_displayModes.size()) {
            const DisplayMode& mode = g_displayModes[v - 1];
            return std::to_wstring(mode.width) + L" × " + std::to_wstring(mode.height);
        }
        return Text(T::Automatic);
    case StepperText::TenthsAsPercent:
        return PercentOf(v, 10);
    case StepperText::FifthsAsPercent:
        return PercentOf(v, 20);
    case StepperText::None:
        break;
    }
    return std::to_wstring(v);
}

// The tab's settings in the order of kSettings, each under the section it opens.
void DrawTab(SettingsTab tab, SettingsLayout* l, float x, float width) {
    for (const SettingDescriptor& setting : kSettings) {
        // A setting is skipped before its section is looked at, so a section header appears only
        // if the setting that opens it has a control.
        if (setting.tab != tab || setting.control == SettingControl::None) continue;
        if (setting.section != kNoSection) DrawSectionHeader(l, x, width, Text(setting.section));
        switch (setting.control) {
        case SettingControl::Choice:
            DrawChoiceRow(l, x, width, Text(setting.label), setting.field, OptionsOf(setting),
                          SettingsRowKind::SetValue, -1);
            break;
        case SettingControl::Preset:
            // The preset is worked out from the edited settings instead of being read from a
            // field, so changing a quality setting can move the highlight. Hence the null target,
            // with the detected preset passed as the highlight.
            DrawChoiceRow(l, x, width, Text(setting.label), nullptr, OptionsOf(setting),
                          SettingsRowKind::ApplyPreset,
                          static_cast<int32_t>(DetectQualityPreset(g_editedSettings)));
            break;
        case SettingControl::Stepper:
            DrawStepperRow(l, x, Text(setting.label), setting.field, StepperValue(setting));
            break;
        case SettingControl::None:
            break;
        }
    }
}

void DrawFooter() {
    const canvas::RectF& p = kPanel;
    // The download limit acts on the launcher at once, whatever becomes of
    // karnis.cfg. On the game's tabs, a karnis.cfg Apply may not rewrite
    // says so in its place, in the warning's amber.
    const bool downloads = g_settingsTab == SettingsTab::Downloads;
    const bool notRewritten = g_settingsFileNotRewritten && !downloads;
    const SettingsText note = downloads      ? SettingsText::AppliesAtOnce
                              : notRewritten ? SettingsText::FileNotRewritten
                                             : SettingsText::AppliesNextStart;
    canvas::DrawTextInBox(Text(note), FontFamilyFor(kSans), 12, false, notRewritten ? 0xFFF2C14E : 0xFFA89A82,
                          {p.x + 22, p.y + p.height - 82, p.width - 44, 22}, canvas::Align::Near);
    canvas::FillRect({p.x, p.y + p.height - 56, p.width, 1}, 0xFF6B4A17);
    const float y = p.y + p.height - 44;
    const std::wstring defaults = Text(SettingsText::Default), cancel = Text(SettingsText::Cancel),
                       apply = Text(SettingsText::Apply);
    const float wd = MeasurePillWidth(defaults) + 10, wc = MeasurePillWidth(cancel) + 10,
                wa = MeasurePillWidth(apply) + 20;
    DrawActionButton({p.x + 18, y, wd, 32}, defaults, SettingsRowKind::ResetDefaults, 1);
    // Cancel and Apply are placed inwards from the right margin, so longer translations grow to
    // the left. With Apply 74 wide and Cancel 70, Apply starts at 780 - 18 - 74 = 688 and Cancel
    // at 688 - 8 - 70 = 610.
    DrawActionButton({p.x + p.width - 18 - wa - 8 - wc, y, wc, 32}, cancel, SettingsRowKind::Cancel, 0);
    DrawActionButton({p.x + p.width - 18 - wa, y, wa, 32}, apply, SettingsRowKind::Apply, 2);
}

} // namespace

float MeasurePillWidth(const std::wstring& text) {
    return canvas::MeasureText(text, FontFamilyFor(kSans), 12, true).width + 24;
}

void DrawPill(canvas::RectF rect, const std::wstring& text, bool selected, int rowIndex) {
    const float radius = rect.height / 2;
    uint32_t ink = 0xFFFFFFFF;
    // Selection wins over hovering: the row index is looked at only in the other branch.
    if (selected) {
        FillVertical(rect, radius, 0xFF8A1C12, 0xFF5A0E08);
        canvas::OutlineRoundRect(rect, radius, 0xFFF2C14E, 1);
    } else {
        const bool hovered = Hovered(rowIndex);
        canvas::FillRoundRect(rect, radius, hovered ? 0x28F2C14E : 0x800E0604);
        canvas::OutlineRoundRect(rect, radius, hovered ? 0xC8F2C14E : 0xFF6B4A17, 1);
        ink = 0xFFCDBF9F;
    }
    canvas::DrawTextInBox(text, FontFamilyFor(kSans), 12, true, ink, rect, canvas::Align::Center);
}

void DrawSectionHeader(SettingsLayout* layout, float x, float width, const std::wstring& title) {
    // The 6 here and the 18 at the end make a header 24 high whatever the pitch: with the cursor
    // at 114, the first row lands at 138.
    layout->cursor += 6;
    // Capitals depend on the language: Turkish, for one, turns i into a dotted capital.
    const std::wstring upper = UpperCaseFor(LanguageAt(CurrentLanguage()).upperCase, title);
    const wchar_t* family = FontFamilyFor(kSans);
    canvas::DrawTextAt(upper, family, 11, true, 0xFFB8863A, {x, layout->cursor});
    const canvas::TextSize size = canvas::MeasureText(upper, family, 11, true);
    canvas::NoteTextWidth(upper, size.width, width);
    const float left = x + size.width + 8;
    // A title that reaches the right edge leaves no room for the rule, whose width would come out
    // zero or negative.
    if (left < x + width) {
        const canvas::GradientStop stops[] = {{0, 0xC88A6A2C}, {1, 0x008A6A2C}};
        const float y = layout->cursor + size.height / 2;
        // As in FillVertical, the tiled brush reaches past both ends.
        canvas::FillRectLinear({left, y, x + width - left, 1}, {left - 1, y}, {x + width + 1, y}, stops, 2);
    }
    layout->cursor += 18;
}

// Leaves the cursor alone, because the row's controls share the label's line and the calling
// widget moves on afterwards. The box ends at x + 160, ten short of the controls.
void DrawRowLabel(const SettingsLayout& layout, float x, const std::wstring& text) {
    canvas::DrawTextInBox(text, FontFamilyFor(kSans), 13, false, 0xFFE9DCC0, {x, layout.cursor, 160, 24},
                          canvas::Align::Near);
}

void DrawChoiceRow(SettingsLayout* layout, float x, float width, const std::wstring& label,
                   int32_t GameSettings::*target, const std::vector<ChoiceOption>& options,
                   SettingsRowKind kind, int32_t highlight) {
    DrawRowLabel(*layout, x, label);
    float px = x + 170;
    for (const ChoiceOption& option : options) {
        const float w = MeasurePillWidth(option.text);
        // Wrapping moves the shared cursor itself, so the closing step puts the next row below the
        // last line of pills, however many there are.
        if (px + w > x + width) {
            layout->cursor += layout->pitch;
            px = x + 170;
        }
        // One pixel down centres the 22-high pill in the 24-high label box.
        const canvas::RectF rect{px, layout->cursor + 1, w, 22};
        const int row = Record(rect, kind, target, option.value);
        // The null check covers a row with neither a highlight nor a field, since reading through
        // a null member pointer is undefined. A value that matches no option leaves the row
        // without a selected pill.
        const bool selected = highlight >= 0 ? option.value == highlight
                                             : target != nullptr && option.value == g_editedSettings.*target;
        DrawPill(rect, option.text, selected, row);
        px += w + 6;
    }
    layout->cursor += layout->pitch;
}

void DrawStepperRow(SettingsLayout* layout, float x, const std::wstring& label, int32_t GameSettings::*target,
                    const std::wstring& valueText) {
    DrawRowLabel(*layout, x, label);
    const float a = x + 170, t = layout->cursor + 1;
    // The row's value is a direction, -1 or +1, and not the setting's new value. Both arrows are
    // recorded, previous first, before either is drawn. The value box gets no row, so it cannot be
    // clicked.
    const int previous = Record({a, t, 26, 22}, SettingsRowKind::Step, target, -1);
    const int next = Record({a + 222, t, 26, 22}, SettingsRowKind::Step, target, +1);
    DrawPill({a, t, 26, 22}, L"‹", false, previous);
    DrawPill({a + 222, t, 26, 22}, L"›", false, next);
    const canvas::RectF box{a + 32, t, 190, 22};
    canvas::FillRoundRect(box, 6, 0xFF0E0604);
    canvas::OutlineRoundRect(box, 6, 0xFF6B4A17, 1);
    canvas::DrawTextInBox(valueText, FontFamilyFor(kSans), 13, true, 0xFFFFFFFF, box, canvas::Align::Center);
    layout->cursor += layout->pitch;
}

// These rows have no target and a value of 0, so the kind alone tells the buttons apart. Hovering
// changes the outline only.
void DrawActionButton(canvas::RectF rect, const std::wstring& text, SettingsRowKind kind, int style) {
    const int row = Record(rect, kind, nullptr, 0);
    const float radius = rect.height / 2;
    if (style == 2) {
        FillVertical(rect, radius, 0xFFFFE6A0, 0xFFC8973C);
    } else if (style == 1) {
        FillVertical(rect, radius, 0xFF8A1C12, 0xFF5A0E08);
    } else {
        canvas::FillRoundRect(rect, radius, 0xFF1E0B06);
    }
    canvas::OutlineRoundRect(rect, radius, Hovered(row) ? 0xFFFFE6A0 : 0xFF6B4A17, 1);
    canvas::DrawTextInBox(text, FontFamilyFor(kSans), 13, true, style == 2 ? 0xFF1A1205 : 0xFFF1DE8E, rect,
                          canvas::Align::Center);
}

void DrawSettingsPanel() {
    // Clearing comes before the early return, so a closed panel leaves no rows from an earlier
    // frame to be hit.
    g_settingsRows.clear();
    if (!g_settingsPanelOpen) return;
    const canvas::RectF& p = kPanel;
    canvas::FillRect({0, 0, 960, 560}, 0xAA000000);
    FillVertical(p, 10, 0xFF2A120A, 0xFF140804);
    canvas::OutlineRoundRect(p, 10, 0xFF8A6A2C, 1);
    // The title's own text is passed along so that the family can suit its letters: English gets
    // the serif, Greek another family.
    canvas::DrawTextInBox(Text(SettingsText::GameSettings),
                          FontFamilyFor(kSerif, Text(SettingsText::GameSettings)), 17, true, 0xFFF2C14E,
                          {p.x + 18, p.y + 6, 400, 34}, canvas::Align::Near);
    DrawCloseButton();
    canvas::FillRect({p.x, p.y + 44, p.width, 1}, 0xFF6B4A17);
    DrawTabs();

    // Content starts at 22 + 92 = 114. The Graphics tab needs the tighter pitch: its twelve lines
    // end at 449, but at 26 they would end at 471, past the top of the footer note at 456.
    SettingsLayout layout{p.y + 92, g_settingsTab == SettingsTab::Graphics ? 24.0f : 26.0f};
    DrawTab(g_settingsTab, &layout, p.x + 22, p.width - 44);
    // The footer is drawn last, so its three buttons are the last rows however many the tab
    // recorded.
    DrawFooter();
}
