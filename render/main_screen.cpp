// The main screen; see main_screen.h. Coordinates are logical pixels of the
// 960 x 560 design, colours 0xAARRGGBB.
#include "render/main_screen.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/text.h"
#include "launch/launch_state.h"
#include "platform/canvas.h"
#include "render/hit_regions.h"
#include "render/patch_notes.h"
#include "render/patch_notes_panel.h"
#include "render/text_primitives.h"
#include "render/ui_state.h"

#include <cmath>

namespace {

canvas::Image g_logo;
// Two pictures for each link button, plain then hovered; DrawLinkButtons computes the index from
// this order.
canvas::Image g_linkIcons[4]; // globe, globe hovered, chat, chat hovered

// Room for the letter-spaced labels of the PLAY button: between the left end
// and the divider of the window count, 12 px clear of it, centred on 715;
// while busy, the whole button less 16 px at each end.
constexpr float kPlayLabelRoom = 2 * (786 - 12 - 715);
constexpr float kBusyLabelRoom = 196 - 2 * 16;

bool Hovered(ControlId id) {
    return g_ui.hovered == id;
}

void SetRegion(ControlId id, float x, float y, float w, float h) {
    SetHitRegion(id, {x, y, w, h});
}

// Changes only ASCII a to z, whatever the locale; other bytes stay as they are.
std::string UpperCode(const char* code) {
    std::string s = code;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

} // namespace

void LoadMainScreenPictures() {
    g_logo = LoadPicture(L"logo.png");
    // Must keep the order of g_linkIcons.
    const wchar_t* names[] = {L"ic_globe.png", L"ic_globe_hover.png", L"ic_discord.png",
                              L"ic_discord_hover.png"};
    for (int i = 0; i < 4; ++i)
        g_linkIcons[i] = LoadPicture(names[i]);
}

void DrawWindowButtons() {
    for (int i = 0; i < 3; ++i) {
        // Gives 846, 882 and 918: 34 px wide buttons with 2 px between them, which belong to no
        // button.
        float x = 954.0f - 36.0f * static_cast<float>(3 - i);
        // Relies on Gear, Minimise and Close having consecutive ids.
        const auto id = static_cast<ControlId>(static_cast<int>(ControlId::Gear) + i);
        SetRegion(id, x, 6, 34, 28);
        if (Hovered(id))
            canvas::FillRoundRect({x, 6, 34, 28}, 6, id == ControlId::Close ? 0xFFE0453A : 0x28FFFFFF);
        float cx = x + 17;
        const uint32_t ink = 0xFFE9E4D8;
        if (id == ControlId::Gear) {
            // Eight teeth, 45 degrees apart. The disc drawn next hides their inner ends and the
            // dark dot then makes the hole, so the order of the three matters.
            for (int k = 0; k < 8; ++k)
                canvas::FillRotatedRect({cx, 20}, {-1.43f, -6.825f, 2.86f, 3.25f}, 45.0f * k, ink);
            canvas::FillEllipse({cx - 5.07f, 20 - 5.07f, 10.14f, 10.14f}, ink);
            canvas::FillEllipse({cx - 2.21f, 20 - 2.21f, 4.42f, 4.42f}, 0xFF1A110B);
        } else if (id == ControlId::Minimise) {
            canvas::DrawLine({cx - 5.5f, 20}, {cx + 5.5f, 20}, ink, 1.4f);
        } else {
            canvas::DrawLine({cx - 5, 15}, {cx + 5, 25}, ink, 1.4f);
            canvas::DrawLine({cx - 5, 25}, {cx + 5, 15}, ink, 1.4f);
        }
    }
}

void DrawLanguageToggle() {
    // DrawLanguageList reads this region back to place the list, so moving the toggle moves the
    // list as well.
    SetRegion(ControlId::LanguageToggle, 772, 9, 66, 22);
    bool active = Hovered(ControlId::LanguageToggle) || g_ui.languageListOpen;
    canvas::FillRoundRect({772, 9, 66, 22}, 11, active ? 0x1AF2C14E : 0x0AFFFFFF);
    canvas::OutlineRoundRect({772, 9, 66, 22}, 11, active ? 0xAAF2C14E : 0x55F2C14E, 1);
    const char* code = CurrentLanguageCode();
    DrawFlag(LanguageAt(CurrentLanguage()).flag, {780, 13, 20, 14});
    canvas::DrawTextInBox(WideFromAscii(UpperCode(code)), FontFamilyFor(kSans), 12, true,
                          active ? 0xFFFFE6A0 : 0xFFFFFFFF, {805, 9, 22, 22}, canvas::Align::Near);
    const canvas::PointF triangle[] = {{822.5f, 18.5f}, {829.5f, 18.5f}, {826, 22.5f}};
    canvas::FillPolygon(triangle, 3, 0xB4FFFFFF);
}

void DrawHeader() {
    // The cast keeps the division from being done in integers. Without a logo the ratio is 0 and
    // the picture's size is not asked for.
    float aspect = g_logo ? static_cast<float>(canvas::ImageHeight(g_logo)) / canvas::ImageWidth(g_logo) : 0;
    // Without patch notes the logo is large and centred: 270 + 420 / 2 = 480, the middle of the
    // window. With them it shrinks into the corner to make room for the panel.
    if (!PatchNotesShown()) {
        if (g_logo) canvas::DrawImage(g_logo, {270, 92, 420, 420 * aspect});
        const std::wstring tagline = MainString(MainText::Tagline);
        // DrawLetterSpaced returns the width it drew, which is noted against the room of 880, that
        // is 40 px clear at either side of the window.
        canvas::NoteTextWidth(tagline, DrawLetterSpaced(tagline, kSerif, 13, 0xFFFFE6A0, 480, 214, 3.2f),
                              880);
        DrawResolutionBadge(480, 250, true);
        return;
    }
    if (g_logo) {
        float hl = 150 * aspect;
        canvas::DrawImage(g_logo, {28, 14, 150, hl});
        // Placed 12 px right of the small logo and level with its middle, so it is drawn only
        // together with the logo.
        DrawResolutionBadge(190, 14 + hl / 2, false);
    }
    DrawPatchNotesPanel();
}

// Draws the button in one of three looks: busy (one wide label), disabled (grey label and count)
// or enabled (gold with glow and sheen). The regions recorded match the parts that are drawn.
void DrawPlayButton(const UpdateStatus& status, float cardTop, float cardHeight, float t) {
    const float y = cardTop + (cardHeight - 58) / 2;
    const bool busy = LaunchBusy(g_launch);
    // Unreachable counts as playable too; every other phase gives the grey look.
    const bool enabled =
        !busy && (status.phase == UpdatePhase::UpToDate || status.phase == UpdatePhase::Unreachable);
    const canvas::RectF body{644, y, 196, 58};
    // Recorded in the grey look as well, so a hit on Play does not mean that the button is
    // enabled.
    SetRegion(ControlId::Play, 644, y, busy ? 196.0f : 142.0f, 58);
    if (!busy) SetRegion(ControlId::WindowCount, 786, y, 54, 58);
    uint32_t divider;
    if (!enabled) {
        canvas::FillRoundRect(body, 29, 0x12FFFFFF);
        canvas::OutlineRoundRect(body, 29, 0x26FFFFFF, 1);
        // The busy label is centred on 742, the middle of the whole button (644 + 98); otherwise
        // on 715, the middle of the part left of the divider.
        const std::wstring label = MainString(busy ? MainText::Launching : MainText::Play);
        canvas::NoteTextWidth(
            label, DrawLetterSpaced(label, kSans, 19, 0xFFA39C8C, busy ? 742.0f : 715.0f, y + 17, 3),
            busy ? kBusyLabelRoom : kPlayLabelRoom);
        // Busy leaves out the divider and the count, just as no WindowCount region was recorded
        // above.
        if (busy) return;
        divider = 0x26FFFFFF;
    } else {
        uint32_t glow = Hovered(ControlId::Play) ? 0x18F2C14E : 0x0FF2C14E;
        // Five translucent layers, each 3 px further in on every side with a radius 3 smaller,
        // from 226 x 88 down to 202 x 64. They add up, so the glow is strongest next to the
        // button.
        for (int i = 0; i < 5; ++i) {
            float d = 3.0f * static_cast<float>(i);
            canvas::FillRoundRect({629 + d, y - 11 + d, 226 - 2 * d, 88 - 2 * d}, 44 - d, glow);
        }
        const canvas::GradientStop stops[] = {
            {0, Hovered(ControlId::Play) ? 0xFFFFF2C8 : 0xFFFFE6A0}, {0.5f, 0xFFF2C14E}, {1, 0xFFB8862A}};
        canvas::FillRoundRectLinear(body, 29, {644, y}, {840, y + 58}, stops, 3);
        // Position in a cycle of 3.2 s. The sheen runs only in the last 40 percent of it, about
        // 1.3 s, and the button rests for the remainder.
        float p = std::fmod(t / 3.2f, 1.0f);
        if (p > 0.6f) {
            // The centre of the band travels from 526.4 to 898.8; at p = 0.8 it is at 712.6. With
            // 40 px to each side the band starts and ends wholly outside the button (644 to 840),
            // so it does not pop in or out.
            float sx = (p - 0.6f) / 0.4f * 372.4f + 526.4f;
            // Keeps the band inside the rounded ends. Each push needs its pop, or the clip would
            // stay on for what is drawn next.
            canvas::PushClipRoundRect(body, 29);
            const canvas::GradientStop sheen[] = {{0, 0x00FFFFFF}, {0.5f, 0x88FFFFFF}, {1, 0x00FFFFFF}};
            canvas::FillRectLinear({sx - 40, y, 80, 58}, {sx - 40, 0}, {sx + 40, 0}, sheen, 3);
            canvas::PopClip();
        }
        const std::wstring label = MainString(MainText::Play);
        // Drawn after the sheen so that the band passes beneath the letters.
        canvas::NoteTextWidth(label, DrawLetterSpaced(label, kSans, 19, 0xFF1A1205, 715, y + 17, 3),
                              kPlayLabelRoom);
        if (Hovered(ControlId::WindowCount)) {
            // The highlight is a plain rectangle; the clip gives it the button's rounded right
            // end.
            canvas::PushClipRoundRect(body, 29);
            canvas::FillRect({786, y, 54, 58}, 0x3CFFFFFF);
            canvas::PopClip();
        }
        divider = 0x5A2A1206;
    }
    canvas::DrawLine({786, y + 12}, {786, y + 46}, divider, 1);
    // "×2 ▾", centred: the bundled fonts have no ▾, so it is drawn as a shape.
    const uint32_t ink = enabled ? 0xFF1A1205 : 0xFFA39C8C;
    const std::wstring count = FormatShort(16, L"×%d ", g_launcher.launchWindowCount);
    const canvas::TextSize size = canvas::MeasureText(count, FontFamilyFor(kSans), 15, true);
    // Centres text and arrow together in the 54 px part, the arrow being 7 wide: a text of 25
    // gives 786 + (54 - 32) / 2 = 797.
    const float x0 = 786 + (54 - (size.width + 7)) / 2;
    canvas::DrawTextAt(count, FontFamilyFor(kSans), 15, true, ink, {x0, y + (58 - size.height) / 2});
    const canvas::PointF arrow[] = {
        {x0 + size.width, y + 27}, {x0 + size.width + 7, y + 27}, {x0 + size.width + 3.5f, y + 31}};
    canvas::FillPolygon(arrow, 3, ink);
}

void DrawBottomBar() {
    canvas::FillRect({0, 504, 960, 56}, 0x99140D09);
    canvas::DrawLine({0, 504}, {960, 504}, 0x14FFFFFF, 1);
}

void DrawLinkButtons(float t) {
    const wchar_t* sans = FontFamilyFor(kSans);
    for (int i = 0; i < 2; ++i) {
        const auto id = i == 0 ? ControlId::Website : ControlId::Community;
        const float cx = 37.0f + 48.0f * static_cast<float>(i);
        // The region does not follow the 2 px lift below; if it did, a pointer at its lower edge
        // would lose the button as soon as it hovered.
        SetRegion(id, cx - 19, 513, 38, 38);
        const bool hovered = Hovered(id);
        const float cy = hovered ? 530.0f : 532.0f;

        // Position in a pulse of 2.8 s, with the second button 0.35 of a cycle ahead. The ring
        // grows from radius 21.6 to 32.4 while fading out: at p = 0.5 it has radius 27 and alpha
        // 42.
        float p = std::fmod(0.35f * static_cast<float>(i) + t / 2.8f, 1.0f);
        float r = (0.45f * p + 0.9f) * 24;
        uint32_t ringAlpha = static_cast<uint32_t>((1 - p) * 85);
        canvas::OutlineEllipse({cx - r, cy - r, 2 * r, 2 * r}, (ringAlpha << 24) | 0xF2C14E, 1);
        // Overlapping translucent discs add up to a glow that is stronger towards the middle.
        for (float d : {58.0f, 53.0f, 48.0f, 43.0f})
            canvas::FillEllipse({cx - d / 2, cy - d / 2, d, d}, hovered ? 0x12F2C14E : 0x0AF2C14E);
        canvas::FillEllipseRadial({cx - 19, cy - 19, 38, 38}, {cx - 5.7f, cy - 7.6f}, 0xFF3D2516, 0xFF160D08);
        canvas::OutlineEllipse({cx - 18, cy - 18, 36, 36}, hovered ? 0xFFFFE6A0 : 0xFFB8862A, 2);
        canvas::OutlineEllipse({cx - 15.5f, cy - 15.5f, 31, 31}, hovered ? 0xFFF2C14E : 0x66F2C14E, 1);
        // Index 0 or 1 for the first button, 2 or 3 for the second; without a picture the button
        // keeps its rings and stays clickable.
        if (canvas::Image icon = g_linkIcons[2 * i + (hovered ? 1 : 0)])
            canvas::DrawImage(icon, {cx - 9, cy - 9, 18, 18});

        if (hovered) {
            const std::wstring label = MainString(i == 0 ? MainText::VisitWebsite : MainText::JoinDiscord);
            canvas::TextSize size = canvas::MeasureText(label, sans, 12.5f, true);
            // Centred over the button but kept 6 px from the window's left edge: a label 60 wide
            // over cx = 37 would start at -5 and starts at 6 instead. The pointer below uses cx,
            // so it still marks the button.
            float x = std::max(cx - (size.width + 24) / 2, 6.0f), y = cy - 59;
            canvas::FillRoundRect({x, y, size.width + 24, 28}, 9, 0xDD1A110B);
            canvas::OutlineRoundRect({x, y, size.width + 24, 28}, 9, 0xFF6B4A24, 1);
            const canvas::PointF pointer[] = {{cx - 5, y + 28}, {cx + 5, y + 28}, {cx, y + 33}};
            canvas::FillPolygon(pointer, 3, 0xFF6B4A24);
            canvas::DrawTextAt(label, sans, 12.5f, true, 0xFFFFE6A0, {x + 12, y + (28 - size.height) / 2});
        }
    }
}

void DrawServerStatus(const UpdateStatus& status) {
    // Until the state is known nothing is shown, neither text nor dot.
    if (status.serverState == ServerState::Unknown) return;
    const bool online = status.serverState == ServerState::Online;
    const wchar_t* sans = FontFamilyFor(kSans);
    const std::wstring text = MainString(online ? MainText::ServerOnline : MainText::ServerOffline);
    // Subtracting the font's ascent keeps the baseline at 536.55 whichever font the language uses.
    canvas::DrawTextAt(text, sans, 13, false, 0xFFBFB7A4, {424, 536.55f - 13 * canvas::AscentRatio(sans)});
    // The text is measured only for the fit check, so ordinary frames skip that work.
    if (canvas::CheckingTextFit()) // up to the version's box
        canvas::NoteTextWidth(text, canvas::MeasureText(text, sans, 13, false).width, 700 - 424);
    // A faint halo of 12 px under a solid dot of 8 px, both centred on (414, 532).
    canvas::FillEllipse({408, 526, 12, 12}, online ? 0x3C4ADE80 : 0x3CE0453A);
    canvas::FillEllipse({410, 528, 8, 8}, online ? 0xFF4ADE80 : 0xFFE0453A);
}

void DrawVersion(const UpdateStatus& status) {
    // Without a version the prefix is not drawn alone.
    if (status.version.empty()) return;
    canvas::DrawTextInBox(MainString(MainText::VersionPrefix) + status.version, FontFamilyFor(kSans), 12,
                          false, 0xFF9A9486, {700, 523, 240, 18}, canvas::Align::Far);
}

void DrawLanguageList() {
    if (!g_ui.languageListOpen) return;
    // Uses the toggle's region from this same frame, so the toggle has to be drawn first; after a
    // reset the region is all zero and the list would start at x = -200.
    const HitRegion& toggle = HitRegionOf(ControlId::LanguageToggle);
    // A row of 34 for each language, inside a margin of 6.
    const float height = 12 + 34.0f * kLanguageCount;
    // Right edges line up: 772 + 66 - 200 = 638. With 13 languages the height is 454, so the list
    // runs from y = 41 to 495 and ends above the bottom bar at 504.
    const canvas::RectF l{toggle.x + toggle.width - 200, toggle.y + toggle.height + 10, 200, height};
    SetHitRegion(ControlId::LanguageList, {l.x, l.y, l.width, l.height});
    // A soft shadow from six stacked layers, reaching 12 px past the sides, 6 above and 18 below,
    // so it seems to fall downwards.
    for (int i = 0; i < 6; ++i) {
        float d = 2.0f * static_cast<float>(i);
        canvas::FillRoundRect({l.x - 12 + d, l.y - 6 + d, 224 - 2 * d, height + 24 - 2 * d}, 24 - d,
                              0x16000000);
    }
    canvas::FillRoundRect(l, 12, 0xEE1D130D);
    canvas::OutlineRoundRect(l, 12, 0x44F2C14E, 1);
    for (int j = 0; j < kLanguageCount; ++j) {
        const canvas::RectF row{l.x + 6, l.y + 6 + 34.0f * static_cast<float>(j), 188, 34};
        // The row's position is the language's index, which is how LanguageOfControl gets the
        // language back from a click.
        const ControlId id = LanguageRowControl(j);
        SetHitRegion(id, {row.x, row.y, row.width, row.height});
        const bool current = j == CurrentLanguage(), hovered = Hovered(id);
        // The current language keeps its own colour even when hovered.
        if (current || hovered) canvas::FillRoundRect(row, 8, current ? 0x22F2C14E : 0x1AF2C14E);
        DrawFlag(kLanguages[j].flag, {l.x + 16, row.y + 10, 20, 14});
        // Each name in a font that has its letters, as the window's font when that has them.
        const wchar_t* family = FontFamilyIn(j, FontFamilyFor(kSans));
        // The name's box ends at 46 + 118 = 164 from the list's left edge, 6 px before the tick
        // mark of the current row begins.
        canvas::DrawTextInBox(kLanguages[j].name, family, 13, current,
                              current ? 0xFFFFE6A0 : (hovered ? 0xFFFFFFFF : 0xFFDDD3BF),
                              {l.x + 46, row.y, 118, 34}, canvas::Align::Near);
        if (current) {
            const canvas::PointF check[] = {
                {l.x + 170, row.y + 17}, {l.x + 175, row.y + 22}, {l.x + 183, row.y + 12}};
            canvas::DrawPolyline(check, 3, 0xFFF2C14E, 2);
        }
    }
}
