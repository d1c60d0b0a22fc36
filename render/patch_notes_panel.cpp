// The patch-notes panel of the main screen; see patch_notes_panel.h.
#include "render/patch_notes_panel.h"

#include "render/hit_regions.h"
#include "render/patch_notes.h"
#include "render/text_primitives.h"
#include "render/ui_state.h"

// Draws the loaded notes without asking PatchNotesShown, so that check is left to the caller.
void DrawPatchNotesPanel() {
    const PatchNotes& notes = CurrentPatchNotes();
    // Six faint layers, each 2 px further in on every side, overlap into a soft edge: the
    // outermost ring gets one layer, the middle all six. They reach 4 px above the panel but 20 px
    // below it.
    const float shadow[6][5] = {{88, 72, 784, 306, 34}, {90, 74, 780, 302, 32}, {92, 76, 776, 298, 30},
                                {94, 78, 772, 294, 28}, {96, 80, 768, 290, 26}, {98, 82, 764, 286, 24}};
    for (const auto& s : shadow)
        canvas::FillRoundRect({s[0], s[1], s[2], s[3]}, s[4], 0x10000000);
    const canvas::RectF panel{100, 76, 760, 282};
    // The clip rounds the corners of the banner and the shade. It is popped before the outline,
    // which would otherwise be cut along its outer edge.
    canvas::PushClipRoundRect(panel, 22);
    if (notes.banner) {
        canvas::DrawImageCover(notes.banner, panel);
    } else {
        canvas::FillRect(panel, 0xEB1A0E08);
    }
    const canvas::GradientStop shade[] = {{0, 0xEC0A0503}, {0.55f, 0xC40A0503}, {1, 0x000A0503}};
    // The gradient ends transparent at x = 723.2; filling beyond it would
    // start the tiled gradient over at full dark across the banner.
    canvas::FillRectLinear({panel.x, panel.y, 723.2f - panel.x, panel.height}, {99, 0}, {723.2f, 0}, shade,
                           3);
    canvas::PopClip();
    canvas::OutlineRoundRect(panel, 22, 0x73FECE58, 1);

    // Close button.
    bool closeHovered = g_ui.hovered == ControlId::NotesClose;
    SetHitRegion(ControlId::NotesClose, {820, 88, 28, 28});
    canvas::FillEllipse({820, 88, 28, 28}, closeHovered ? 0xC80E0805 : 0x960E0805);
    canvas::OutlineEllipse({820, 88, 28, 28}, closeHovered ? 0xDCFECE58 : 0x78FECE58, 1);
    uint32_t cross = closeHovered ? 0xFFFFE6A0 : 0xE6F3E6C4;
    canvas::DrawLine({829.5f, 97.5f}, {838.5f, 106.5f}, cross, 1.4f);
    canvas::DrawLine({829.5f, 106.5f}, {838.5f, 97.5f}, cross, 1.4f);

    const wchar_t* sans = FontFamilyFor(kSans);
    float x = 130;
    // Letters are drawn one at a time to put 3 px between them. A space draws nothing and just
    // moves x on by 6.52.
    for (wchar_t c : notes.tag) {
        std::wstring one(1, c);
        if (c == L' ') {
            x += 6.52f;
            continue;
        }
        canvas::DrawTextAt(one, sans, 11, true, 0xFFFFE6A0, {x, 102});
        x += canvas::MeasureText(one, sans, 11, true).width + 3;
    }
    // Takes off the gap added after the last letter, so the width is that of the visible tag.
    canvas::NoteTextWidth(notes.tag, x - 3 - 130, 520);
    canvas::DrawTextInBox(notes.title, FontFamilyFor(kSerif, notes.title), 30, true, 0xFFFFF4DC,
                          {130, 118, 520, 40}, canvas::Align::Near);

    for (size_t k = 0; k < notes.items.size(); ++k) {
        // Rows are 22 px apart, so the third item (k = 2) sits at y = 214.
        float y = 170 + 22.0f * static_cast<float>(k);
        const canvas::PointF diamond[] = {{133, y + 5}, {136, y + 8}, {133, y + 11}, {130, y + 8}};
        canvas::FillPolygon(diamond, 4, 0xFFFFE6A0);
        const PatchNoteItem& item = notes.items[k];
        // The head's width decides where the text starts and how much room is left: a 100 px head
        // puts the text at 244 with 370 px, so the line still ends at 614.
        float wh = canvas::MeasureText(item.head, sans, 13, true).width;
        canvas::NoteTextWidth(item.head, wh, 470 / 2.0f); // leaves half the line to its text
        canvas::DrawTextAt(item.head, sans, 13, true, 0xFFFFFFFF, {144, y});
        canvas::DrawTextInBox(L" · " + item.text, sans, 13, false, 0xFFE7D9B8,
                              {144 + wh, y - 3, 470 - wh, 22}, canvas::Align::Near);
    }

    // ParsePatchNotes leaves the target empty when the prefix does not match, so such notes get
    // neither a button nor a new hit region here.
    if (!notes.linkLabel.empty() && !notes.linkTarget.empty()) {
        // The button follows the last item: three items put it at 170 + 66 + 8 = 244.
        float yl = 170 + 22.0f * static_cast<float>(notes.items.size()) + 8;
        float wl = canvas::MeasureText(notes.linkLabel, sans, 12, false).width;
        canvas::RectF pill{130, yl, wl + 30, 26};
        SetHitRegion(ControlId::NotesLink, {pill.x, pill.y, pill.width, pill.height});
        if (g_ui.hovered == ControlId::NotesLink) canvas::FillRoundRect(pill, 13, 0x28FECE58);
        canvas::OutlineRoundRect(pill, 13, 0xFFFFE6A0, 1);
        canvas::DrawTextInBox(notes.linkLabel, sans, 12, false, 0xFFFFE6A0, pill, canvas::Align::Center);
    }
}
