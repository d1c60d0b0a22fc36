// Text and shape helpers every layer of the window uses: the font family of
// a text in the current language, the letter-spaced line, the resolution
// badge, language flags, pictures from launcher-res\, and the byte-size,
// duration and percent texts of the status display.
#pragma once

#include "core/localization.h"
#include "platform/canvas.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr const wchar_t* kSans = L"PT Sans";
constexpr const wchar_t* kSerif = L"Quattrocento";
constexpr const wchar_t* kSystemFamily = L"Segoe UI";

// The family a language draws `requested` in, by its font rule: the bundled
// fonts lack Greek, and the serif lacks Cyrillic, so Greek draws everything
// in the system's "Segoe UI" and Russian draws the serif in "PT Sans".
const wchar_t* FontFamilyIn(int language, const wchar_t* requested);
// The same in the current language.
const wchar_t* FontFamilyFor(const wchar_t* requested);
// The same for one text: a serif text with a character that the serif file
// lacks (the serif has almost none of Latin Extended-A: ă, ł, ő, ř, ş...)
// is drawn in "PT Sans", at the same size and style, rather than with
// missing letters. Until the serif's character map is read, as for the
// one-argument form.
const wchar_t* FontFamilyFor(const wchar_t* requested, std::wstring_view text);
// Reads the character map of the serif font file (up to 32 MiB - 1, like a
// picture), once at start-up. A file that cannot be read or parsed leaves
// the serif unchecked.
void ReadSerifCharacterMap(const std::wstring& fontPath);

// "%.2f GB", "%.1f MB" or "%.0f KB" (decimal units) with the language's
// decimal separator.
std::wstring ByteSizeText(double bytes);
// "59 s", "4 min 07", "1 h 05", with the language's units ("4 мин 07").
std::wstring DurationText(int64_t seconds);
// "42 %" from a fraction, clamped to 0..1 and truncated.
std::wstring PercentText(double fraction);

// Draws each character alone, bold, centred on centerX; a space advances by
// 0.32 x size. Returns the total width. Character widths are cached per
// family, size and text.
float DrawLetterSpaced(const std::wstring& text, const wchar_t* family, float size, uint32_t color,
                       float centerX, float topY, float tracking);

// The "HD · 120 FPS" pill, centred on x or starting at x, middle at y.
void DrawResolutionBadge(float x, float y, bool centered);

// A language's flag from vector shapes (a plain brown rectangle for a record
// without one).
void DrawFlag(const FlagPattern& flag, canvas::RectF rect);

// A picture from launcher-res\ (1 byte to 32 MiB - 1), or null.
canvas::Image LoadPicture(const wchar_t* fileName);
