// Text of the GDI+ canvas backend (platform/canvas.h): font families, fonts,
// string formats, drawing and measuring text, and the fit checks of the test
// tiers. Fonts come from a private collection (the launcher's own font files)
// and fall back to a system family, so text always draws. Drawn text is
// recorded like every call of a frame (see canvas_win32.cpp).
//
// Contents:
//   [Fonts]        the private collection, families, fonts, their lifetime
//   [Drawing]      boxed and free text, measuring, ascent
//   [Text fit]     texts wider than their room, while the check is on
#include "platform/win32/canvas_backend_win32.h"

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace canvas::internal {

namespace {

// ---------------------------------------------------------------- [Fonts]

// Any installed family at all: the last resort when even the generic
// sans-serif is missing (a Wine prefix whose own fonts are not installed
// offers only the host's fonts, such as Liberation Sans).
gp::GpFontFamily* FirstInstalledFamily() {
    gp::GpFontCollection* installed = nullptr; // owned by GDI+
    INT count = 0, found = 0;
    if (gf::GdipNewInstalledFontCollection(&installed) != gp::Ok ||
        gf::GdipGetFontCollectionFamilyCount(installed, &count) != gp::Ok || count <= 0)
        return nullptr;
    std::vector<gp::GpFontFamily*> list(count);
    if (gf::GdipGetFontCollectionFamilyList(installed, count, list.data(), &found) != gp::Ok || found <= 0)
        return nullptr;
    gp::GpFontFamily* family = nullptr;
    if (gf::GdipCloneFontFamily(list[0], &family) != gp::Ok) return nullptr;
    return family;
}

// "Segoe UI" stands in for any family the private collection lacks.
gp::GpFontFamily* FallbackFamily() {
    if (g.fallbackFamily) return g.fallbackFamily;
    gp::GpFontFamily* family = nullptr;
    if (gf::GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &family) != gp::Ok &&
        gf::GdipGetGenericFontFamilySansSerif(&family) != gp::Ok)
        family = FirstInstalledFamily();
    if (!family) ++g.failures;
    g.fallbackFamily = family;
    return family;
}

// The family of that name among the private collection's own list. Wine's
// GdipCreateFontFamilyFromName misses a private family that has no regular
// style (Quattrocento ships bold only) although the list holds it.
gp::GpFontFamily* PrivateFamilyFromList(const std::wstring& name) {
    INT count = 0, found = 0;
    if (gf::GdipGetFontCollectionFamilyCount(g.privateFonts, &count) != gp::Ok || count <= 0) return nullptr;
    std::vector<gp::GpFontFamily*> list(count);
    if (gf::GdipGetFontCollectionFamilyList(g.privateFonts, count, list.data(), &found) != gp::Ok)
        return nullptr;
    for (INT i = 0; i < found; ++i) {
        WCHAR familyName[LF_FACESIZE] = {};
        gp::GpFontFamily* family = nullptr;
        if (gf::GdipGetFamilyName(list[i], familyName, LANG_NEUTRAL) == gp::Ok &&
            ::lstrcmpiW(familyName, name.c_str()) == 0 && gf::GdipCloneFontFamily(list[i], &family) == gp::Ok)
            return family;
    }
    return nullptr;
}

gp::GpFontFamily* FamilyFor(const wchar_t* name) {
    std::wstring key = name ? name : L"";
    auto found = g.families.find(key);
    if (found != g.families.end()) return found->second;
    gp::GpFontFamily* family = nullptr;
    if (g.privateFonts && !key.empty() &&
        gf::GdipCreateFontFamilyFromName(key.c_str(), g.privateFonts, &family) != gp::Ok)
        family = PrivateFamilyFromList(key);
    if (!family) family = FallbackFamily();
    if (family) g.families[key] = family;
    return family;
}

// A font of the family in the wanted style; a family that lacks the style
// (the serif file is bold only) gives its other style, and an unusable
// family gives the fallback, so that the text is still drawn.
gp::GpFont* MakeFont(const wchar_t* name, float size, bool bold) {
    const INT wanted = bold ? gp::FontStyleBold : gp::FontStyleRegular;
    const INT other = bold ? gp::FontStyleRegular : gp::FontStyleBold;
    gp::GpFont* font = nullptr;
    for (gp::GpFontFamily* family : {FamilyFor(name), FallbackFamily()}) {
        if (!family) continue;
        if (gf::GdipCreateFont(family, size, wanted, gp::UnitPixel, &font) == gp::Ok) return font;
        if (gf::GdipCreateFont(family, size, other, gp::UnitPixel, &font) == gp::Ok) return font;
    }
    ++g.failures;
    return nullptr;
}

// Measuring works inside a frame (with the frame's settings) and outside.
gp::GpGraphics* MeasuringGraphics() {
    if (g.graphics) return g.graphics;
    if (!g.measureGraphics) {
        if (!Check(gf::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppPARGB, nullptr, &g.measureBitmap)))
            return nullptr;
        if (!Check(gf::GdipGetImageGraphicsContext(g.measureBitmap, &g.measureGraphics))) return nullptr;
        Check(gf::GdipSetTextRenderingHint(g.measureGraphics, gp::TextRenderingHintAntiAliasGridFit));
    }
    return g.measureGraphics;
}

gp::GpFont* CachedFont(const wchar_t* name, float size, bool bold) {
    auto key = std::make_tuple(std::wstring(name), size, bold);
    auto it = g.fonts.find(key);
    if (it != g.fonts.end()) return it->second;
    gp::GpFont* font = MakeFont(name, size, bold);
    if (font) g.fonts[key] = font;
    return font;
}

} // namespace

void StartText() {
    // Without a private collection every family falls back; text still draws.
    if (gf::GdipNewPrivateFontCollection(&g.privateFonts) != gp::Ok) g.privateFonts = nullptr;
    gp::GpStringFormat* generic = nullptr;
    if (Check(gf::GdipStringFormatGetGenericTypographic(&generic)))
        Check(gf::GdipCloneStringFormat(generic, &g.typographic));
}

void StopText() {
    g.measured.clear();
    DeleteGraphics(g.measureGraphics);
    DisposeBitmap(g.measureBitmap);
    ForgetFamilies(); // before the collection they may come from
    if (g.privateFonts) gf::GdipDeletePrivateFontCollection(&g.privateFonts);
    g.privateFonts = nullptr;
    if (g.typographic) gf::GdipDeleteStringFormat(g.typographic);
    g.typographic = nullptr;
}

void ForgetFamilies() {
    g.measured.clear();
    ForgetFrame();
    for (auto& entry : g.fonts)
        gf::GdipDeleteFont(entry.second);
    g.fonts.clear();
    // Several names may share the fallback family; delete each object once.
    std::set<gp::GpFontFamily*> owned;
    for (auto& entry : g.families)
        owned.insert(entry.second);
    if (g.fallbackFamily) owned.insert(g.fallbackFamily);
    for (gp::GpFontFamily* family : owned)
        gf::GdipDeleteFontFamily(family);
    g.families.clear();
    g.fallbackFamily = nullptr;
}

namespace {

// ------------------------------------------------------------- [Drawing]

void DrawString(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                const gp::RectF& layout, gp::GpStringFormat* format) {
    gp::GpFont* font = CachedFont(family, size, bold);
    gp::GpSolidFill* brush = SolidBrush(color);
    if (font && brush && format)
        Check(gf::GdipDrawString(g.graphics, text.c_str(), -1, font, &layout, format, brush));
    if (brush) gf::GdipDeleteBrush(brush);
}

// The format of a boxed text: one line, centred vertically, aligned as
// asked, cut with "…" rather than wrapped when `ellipsis`. The caller
// deletes it; null when GDI+ could not make one.
gp::GpStringFormat* BoxFormat(Align align, bool ellipsis) {
    gp::GpStringFormat* format = nullptr;
    if (!Check(gf::GdipCreateStringFormat(0, LANG_NEUTRAL, &format))) return nullptr;
    Check(gf::GdipSetStringFormatAlign(format, gp::StringAlignment(align)));
    Check(gf::GdipSetStringFormatLineAlign(format, gp::StringAlignmentCenter));
    if (ellipsis) Check(gf::GdipSetStringFormatTrimming(format, gp::StringTrimmingEllipsisCharacter));
    Check(gf::GdipSetStringFormatFlags(format, gp::StringFormatFlagsNoWrap));
    return format;
}

} // namespace

} // namespace canvas::internal

namespace canvas {

using namespace internal;

// ============================================================= [Fonts]

bool AddFontFile(const std::wstring& path) {
    if (!g.privateFonts) return false;
    if (gf::GdipPrivateAddFontFile(g.privateFonts, path.c_str()) != gp::Ok) return false;
    // A name looked up before this file arrived may have fallen back.
    ForgetFamilies();
    return true;
}

// =========================================================== [Drawing]

void DrawTextInBox(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                   RectF box, Align align) {
    if (!g.graphics) return;
    const std::wstring name = family ? family : L"";
    // GDI+ clips the text to its box; a box with no area clips nothing.
    PixelRect reach = FrameReach(box, 0);
    if (g.recording && (box.width <= 0 || box.height <= 0)) {
        const float width = MeasureText(text, name.c_str(), size, bold).width;
        reach = FrameReach({box.x - width - size, box.y - 2 * size, 2 * width + 2 * size, 4 * size}, 0);
    }
    Record(CallKind::Draw, Key("DrawTextInBox") << text << name << size << bold << color << box << align,
           reach, [=] {
               Timed timed("DrawTextInBox");
               // GDI+ clips the text to the box.
               gp::GpStringFormat* format = BoxFormat(align, true);
               if (!format) return;
               DrawString(text, name.c_str(), size, bold, color,
                          gp::RectF(box.x, box.y, box.width, box.height), format);
               gf::GdipDeleteStringFormat(format);
           });
    if (!g.checkingFit || text.empty()) return;
    // The same format without the ellipsis, in a box too wide to cut: the
    // width GDI+ lays the text out in, padding included.
    gp::GpStringFormat* format = BoxFormat(align, false);
    if (!format) return;
    gp::GpFont* font = CachedFont(name.c_str(), size, bold);
    gp::RectF wide(0, 0, 100000, box.height), bounds;
    if (font &&
        Check(gf::GdipMeasureString(g.graphics, text.c_str(), -1, font, &wide, format, &bounds, nullptr,
                                    nullptr)) &&
        bounds.Width > box.width + 0.5f)
        g.overflows.push_back({text, bounds.Width, box.width});
    gf::GdipDeleteStringFormat(format);
}

void DrawTextAt(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                PointF topLeft) {
    if (!g.graphics) return;
    const std::wstring name = family ? family : L"";
    // Glyphs may reach a little before the start and below the line.
    const float width = g.recording ? MeasureText(text, name.c_str(), size, bold).width : 0;
    Record(CallKind::Draw, Key("DrawTextAt") << text << name << size << bold << color << topLeft,
           FrameReach({topLeft.x - size, topLeft.y - size, width + 2 * size, 3 * size}, 0), [=] {
               Timed timed("DrawTextAt");
               // A zero-size layout box neither wraps nor clips.
               DrawString(text, name.c_str(), size, bold, color, gp::RectF(topLeft.x, topLeft.y, 0, 0),
                          g.typographic);
           });
}

TextSize MeasureText(const std::wstring& text, const wchar_t* family, float size, bool bold) {
    TextSize result;
    gp::GpGraphics* graphics = MeasuringGraphics();
    if (!graphics || !g.typographic || text.empty()) return result;
    // In a frame the text is measured with the frame's scale, which grid
    // fitting may round differently.
    auto key = std::make_tuple(text, std::wstring(family ? family : L""), size, bold,
                               graphics == g.graphics ? g.scale : 0.0f);
    auto known = g.measured.find(key);
    if (known != g.measured.end()) return known->second;
    Timed timed("MeasureText");
    gp::GpFont* font = CachedFont(family, size, bold);
    if (!font) return result;
    gp::RectF layout(0, 0, 0, 0), bounds;
    if (Check(gf::GdipMeasureString(graphics, text.c_str(), -1, font, &layout, g.typographic, &bounds,
                                    nullptr, nullptr)))
        result = {bounds.Width, bounds.Height};
    if (g.measured.size() >= 4096) g.measured.clear(); // texts that came and went
    g.measured.emplace(std::move(key), result);
    return result;
}

float AscentRatio(const wchar_t* family) {
    for (gp::GpFontFamily* f : {FamilyFor(family), FallbackFamily()}) {
        if (!f) continue;
        for (INT style : {gp::FontStyleRegular, gp::FontStyleBold}) {
            UINT16 ascent = 0, em = 0;
            if (gf::GdipGetCellAscent(f, style, &ascent) == gp::Ok &&
                gf::GdipGetEmHeight(f, style, &em) == gp::Ok && em > 0)
                return float(ascent) / em;
        }
    }
    ++g.failures;
    return 0;
}

// ========================================================== [Text fit]

void CheckTextFit(bool on) {
    g.checkingFit = on;
    g.overflows.clear();
}

bool CheckingTextFit() {
    return g.checkingFit;
}

void NoteTextWidth(const std::wstring& text, float width, float available) {
    if (g.checkingFit && width > available + 0.5f) g.overflows.push_back({text, width, available});
}

std::vector<TextOverflow> TakeTextOverflows() {
    return std::exchange(g.overflows, {});
}

} // namespace canvas
