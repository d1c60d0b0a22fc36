// Text and shape helpers; see text_primitives.h.
#include "render/text_primitives.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/text.h"
#include "platform/files.h"
#include "render/font_coverage.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

// The serif file's characters; read once on the UI thread before the window exists.
CharacterMap g_serifCharacters;
// False before the first read and after a failed one; in both cases the map is not consulted and
// the serif is kept.
bool g_serifCharactersRead = false;

} // namespace

// The result is either one of the family constants or the caller's own pointer, never a new
// string, so `requested` must outlive its use.
const wchar_t* FontFamilyIn(int language, const wchar_t* requested) {
    switch (LanguageAt(language).fonts) {
    case FontRule::SystemFont:
        return kSystemFamily;
    case FontRule::SansForSerif:
        // Compared as text, not by address: each source file that includes the header has its own
        // kSerif pointer, and equal literals need not share an address.
        return std::wstring_view(requested) == kSerif ? kSans : requested;
    case FontRule::Unset:
    case FontRule::Bundled:
        break;
    }
    return requested;
}

const wchar_t* FontFamilyFor(const wchar_t* requested) {
    return FontFamilyIn(CurrentLanguage(), requested);
}

const wchar_t* FontFamilyFor(const wchar_t* requested, std::wstring_view text) {
    const wchar_t* family = FontFamilyFor(requested);
    // The language's rule goes first, so only a family that is still the serif is checked: Greek
    // has already become "Segoe UI" here. The flag is tested before the map, which holds nothing
    // useful until a read succeeds.
    if (std::wstring_view(family) == kSerif && g_serifCharactersRead &&
        !MapsEveryCharacter(g_serifCharacters, text))
        return kSans;
    return family;
}

void ReadSerifCharacterMap(const std::wstring& fontPath) {
    std::string bytes;
    // The flag takes the result of both steps, and a failed read skips the parsing. Calling this
    // again with a missing file therefore switches the check off, even if an earlier map is still
    // in memory.
    g_serifCharactersRead =
        ReadWholeFile(fontPath, 33554431, &bytes) && ReadCharacterMap(bytes, &g_serifCharacters);
}

std::wstring ByteSizeText(double bytes) {
    std::wstring text;
    // The unit is chosen from the exact value, before rounding: 999,999 bytes stay in kilobytes
    // and print as "1000 KB", while 1,000,000 print as "1.0 MB". Kilobytes are the smallest unit,
    // so 512 bytes print as "1 KB".
    if (bytes >= 1e9) {
        text = FormatShort(64, L"%.2f %ls", bytes / 1e9, MainString(MainText::Gigabytes));
    } else if (bytes >= 1e6) {
        text = FormatShort(64, L"%.1f %ls", bytes / 1e6, MainString(MainText::Megabytes));
    } else {
        text = FormatShort(64, L"%.0f %ls", bytes / 1000, MainString(MainText::Kilobytes));
    }
    // Only the first character of the separator text is used. The replacement runs over the whole
    // text, unit included, so a unit must not contain a point itself.
    wchar_t separator = MainString(MainText::DecimalSeparator)[0];
    for (wchar_t& c : text)
        if (c == L'.') c = separator;
    return text;
}

// The larger unit is truncated and the smaller one padded to two digits: 247 s is 4 min and 7 s,
// "4 min 07". From an hour on the seconds are dropped: 3900 s gives 1 h and 300 / 60 = 5, "1 h
// 05".
std::wstring DurationText(int64_t s) {
    if (s < 60) return FormatShort(64, L"%d %ls", static_cast<int>(s), MainString(MainText::Seconds));
    if (s < 3600)
        return FormatShort(64, L"%d %ls %02d", static_cast<int>(s / 60), MainString(MainText::Minutes),
                           static_cast<int>(s % 60));
    return FormatShort(64, L"%d %ls %02d", static_cast<int>(s / 3600), MainString(MainText::Hours),
                       static_cast<int>((s % 3600) / 60));
}

std::wstring PercentText(double fraction) {
    double f = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    // Truncation keeps "100 %" for a finished job: 0.999 still reads "99 %".
    return FormatShort(16, L"%d %%", static_cast<int>(f * 100));
}

float DrawLetterSpaced(const std::wstring& text, const wchar_t* family, float size, uint32_t color,
                       float centerX, float topY, float tracking) {
    static std::map<std::wstring, std::vector<float>> widthCache;
    // Resolved once for the whole text, so one letter missing from the serif moves the entire line
    // to the sans instead of mixing families.
    const wchar_t* resolved = FontFamilyFor(family, text);
    // The resolved family is part of the key, so a change of language or font cannot reuse the
    // wrong widths. Sizes are told apart to one decimal only.
    std::wstring key = FormatShort(64, L"%ls|%.1f|", resolved, static_cast<double>(size)) + text;
    std::vector<float>& widths = widthCache[key];
    // A new cache entry is an empty vector, so a size mismatch means "not measured yet". An empty
    // text matches at once and measures nothing.
    if (widths.size() != text.size()) {
        widths.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            widths[i] = text[i] == L' '
                            ? 0.32f * size
                            : canvas::MeasureText(std::wstring(1, text[i]), resolved, size, true).width;
    }
    // Starts one gap below zero because n characters have n - 1 gaps: two letters 5 wide with
    // tracking 3 give -3 + 8 + 8 = 13. An empty text would end at -tracking, hence the reset to 0
    // below.
    float total = -tracking;
    for (float w : widths)
        total += w + tracking;
    if (text.empty()) total = 0;
    float x = centerX - total / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L' ')
            canvas::DrawTextAt(std::wstring(1, text[i]), resolved, size, true, color, {x, topY});
        x += widths[i] + tracking;
    }
    return total;
}

void DrawResolutionBadge(float x, float y, bool centered) {
    static const std::wstring kText = L"HD · 120 FPS";
    const wchar_t* family = FontFamilyFor(kSans);
    float m = canvas::MeasureText(kText, family, 11, true).width;
    // The 26 px are 13 of padding on each side of the text; a height of 22 with radius 11 gives
    // half-round ends.
    canvas::RectF pill{centered ? x - (m + 26) / 2 : x, y - 11, m + 26, 22};
    canvas::FillRoundRect(pill, 11, 0xAA0E0805);
    canvas::OutlineRoundRect(pill, 11, 0xC8FECE58, 1);
    canvas::DrawTextInBox(kText, family, 11, true, 0xFFFFE6A0, pill, canvas::Align::Center);
}

namespace {

// Stripes in proportion to their weights, each 0.5 px longer across its
// thickness so that no seam shows.
void Bands(canvas::RectF r, bool vertical, const uint32_t* colors, const float* weights, int count) {
    float sum = 0;
    for (int i = 0; i < count; ++i)
        sum += weights[i];
    float at = 0;
    for (int i = 0; i < count; ++i) {
        // Weights 1, 2, 1 give shares of 0.25, 0.5 and 0.25. `at` advances by the share alone, so
        // the 0.5 px overlap does not add up; the last stripe's overhang is cut by the clip set in
        // DrawFlag.
        float share = weights[i] / sum;
        if (vertical) {
            canvas::FillRect({r.x + r.width * at, r.y, r.width * share + 0.5f, r.height}, colors[i]);
        } else {
            canvas::FillRect({r.x, r.y + r.height * at, r.width, r.height * share + 0.5f}, colors[i]);
        }
        at += share;
    }
}

void Star(float cx, float cy, float outer, uint32_t color) {
    canvas::PointF points[10];
    for (int i = 0; i < 10; ++i) {
        // Even points lie on the outer circle and odd ones at 0.42 of it, 36 degrees apart, which
        // makes five tips.
        float radius = i % 2 == 0 ? outer : 0.42f * outer;
        float angle = 3.14159265f + i * 3.14159265f / 5; // first vertex points to -x
        points[i] = {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
    }
    canvas::FillPolygon(points, 10, color);
}

} // namespace

void DrawFlag(const FlagPattern& flag, canvas::RectF r) {
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    // Keeps stripes and emblems inside the rounded corners; it is popped before the outline, which
    // would otherwise lose its outer half.
    canvas::PushClipRoundRect(r, 2);
    // Clamped to the size of `weights`; a record with no bands still gets one, painted in the
    // plain colour. A weight of 0 counts as 1, so the sum is never zero.
    const int bands = flag.bands < 1 ? 1 : (flag.bands > 9 ? 9 : flag.bands);
    float weights[9];
    for (int i = 0; i < bands; ++i)
        weights[i] = flag.weights[i] == 0 ? 1.0f : static_cast<float>(flag.weights[i]);
    const uint32_t* colours = flag.colours;
    const uint32_t plain[] = {0xFF554A3C}; // a record without its flag
    if (flag.bands < 1) colours = plain;
    if (bands == 1)
        canvas::FillRect(r, colours[0]);
    else
        Bands(r, !flag.across, colours, weights, bands);
    switch (flag.emblem) {
    case FlagEmblem::None:
        break;
    case FlagEmblem::UnionJack:
        // Painted from back to front: white diagonals, narrower red ones, then the white cross and
        // its red core. The cross is h / 3 wide in white and h / 5 in red, leaving a white edge of
        // h / 15 on each side.
        canvas::DrawLine({x, y}, {x + w, y + h}, 0xFFFFFFFF, 0.2f * h);
        canvas::DrawLine({x, y + h}, {x + w, y}, 0xFFFFFFFF, 0.2f * h);
        canvas::DrawLine({x, y}, {x + w, y + h}, 0xFFC8102E, 0.08f * h);
        canvas::DrawLine({x, y + h}, {x + w, y}, 0xFFC8102E, 0.08f * h);
        canvas::FillRect({x + w / 2 - h / 6, y, h / 3, h}, 0xFFFFFFFF);
        canvas::FillRect({x, y + h / 2 - h / 6, w, h / 3}, 0xFFFFFFFF);
        canvas::FillRect({x + w / 2 - h / 10, y, h / 5, h}, 0xFFC8102E);
        canvas::FillRect({x, y + h / 2 - h / 10, w, h / 5}, 0xFFC8102E);
        break;
    case FlagEmblem::CrescentAndStar: {
        const float l = h / 4, cx = x + 0.37f * w, cy = y + h / 2;
        canvas::FillEllipse({cx - l, cy - l, 2 * l, 2 * l}, flag.emblemColour);
        // A smaller disc in the field's colour, shifted right, cuts the crescent: it reaches 1.05
        // l against the outer disc's 1 l, so the shape opens on the right and is 0.45 l thick on
        // the left.
        canvas::FillEllipse({cx + 0.25f * l - 0.8f * l, cy - 0.8f * l, 1.6f * l, 1.6f * l}, colours[0]);
        Star(cx + 1.25f * l, cy, 0.5f * l, flag.emblemColour);
        break;
    }
    case FlagEmblem::Disc: {
        // On the line between the first two bands.
        float sum = 0;
        for (int i = 0; i < bands; ++i)
            sum += weights[i];
        // Weights 2 and 3 put the centre at 2 / 5 = 0.4 of the flag, along y for bands lying
        // across and along x otherwise.
        const float at = weights[0] / sum, radius = 0.3f * h;
        const float cx = flag.across ? x + w / 2 : x + at * w, cy = flag.across ? y + at * h : y + h / 2;
        canvas::FillEllipse({cx - radius, cy - radius, 2 * radius, 2 * radius}, flag.emblemColour);
        break;
    }
    case FlagEmblem::HoistTriangle: {
        const canvas::PointF triangle[] = {{x, y}, {x + w / 2, y + h / 2}, {x, y + h}};
        canvas::FillPolygon(triangle, 3, flag.emblemColour);
        break;
    }
    case FlagEmblem::CantonCross: {
        const float s = 5 * h / 9;
        // The square first covers the stripes beneath it. With h = 18 it is 10 wide and the cross
        // arms are 2 thick, starting 4 from its edge.
        canvas::FillRect({x, y, s, s}, colours[0]);
        canvas::FillRect({x + s / 2 - h / 18, y, h / 9, s}, flag.emblemColour);
        canvas::FillRect({x, y + s / 2 - h / 18, s, h / 9}, flag.emblemColour);
        break;
    }
    }
    canvas::PopClip();
    canvas::OutlineRoundRect(r, 2, 0x66000000, 1);
}

canvas::Image LoadPicture(const wchar_t* fileName) {
    std::string bytes;
    // The folder and the name are joined as they are, so gameFolder has to end with a separator. A
    // failed read and an empty file both give the null image, without reaching the decoder.
    if (!ReadWholeFile(g_launcher.gameFolder + L"launcher-res\\" + fileName, 33554431, &bytes) ||
        bytes.empty())
        return {};
    return canvas::DecodeImage(bytes);
}
