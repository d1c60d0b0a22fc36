// Tests of the languages (resources/languages.cpp): every record complete,
// every text present and clean in every language, the formatting contracts
// the drawing code relies on, and the texts that are fixed.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "core/localization.h"

namespace {

// These tests read the language records straight from kLanguages, with no window and no language
// selection. MainEntry and SettingEntry give the raw pointer, so a missing text can be told from
// an empty one. Main and Setting turn it into a view that is fit for comparing. Most tests walk
// the languages by index and take the English row as the reference for the others, while a few pin
// exact wording. No test leaves anything behind for another, so they can run in any order.
constexpr int kEnglish = static_cast<int>(Language::English);
constexpr int kFrench = static_cast<int>(Language::French);

// A language's text as its table holds it (null when missing).
const wchar_t* MainEntry(int language, int slot) {
    // The record index and the slot go in unchecked, and the texts pointer is followed as it is.
    // Callers therefore stay below kLanguageCount and kMainStringCount, and EveryRecordIsComplete
    // is the test that reports a record without texts.
    return kLanguages[language].texts->main.texts[slot];
}
const wchar_t* SettingEntry(int language, int slot) {
    // Same preconditions as MainEntry, with the slot below kSettingsStringCount.
    return kLanguages[language].texts->settings.texts[slot];
}

// A missing text becomes an empty view, because building a wstring_view from a null pointer is
// undefined. An empty result can thus mean either case; a check that must tell them apart takes
// MainEntry instead.
std::wstring_view Main(int language, int slot) {
    const wchar_t* text = MainEntry(language, slot);
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}
std::wstring_view Main(int language, MainText slot) {
    return Main(language, static_cast<int>(slot));
}

// Null becomes an empty view, as in Main.
std::wstring_view Setting(int language, int slot) {
    const wchar_t* text = SettingEntry(language, slot);
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}
std::wstring_view Setting(int language, SettingsText slot) {
    return Setting(language, static_cast<int>(slot));
}

// Needs a non-null code, since std::string cannot be built from a null pointer.
// EveryRecordIsComplete asserts that before it makes its own copy.
std::string Code(int language) {
    return kLanguages[language].code;
}

// UTF-8 copy of a wide text, so that failure messages are readable.
std::string Utf8(std::wstring_view text) {
    // Each wchar_t is encoded alone and surrogate pairs are not joined. That suits these texts,
    // which IsCleanCharacter holds to the Basic Multilingual Plane.
    std::string out;
    for (wchar_t wide : text) {
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes: the top five bits, then the low six. "é" is U+00E9, so 0xC0 | 0x03 and
            // 0x80 | 0x29 give C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes, split 4 + 6 + 6 bits. "…" is U+2026 and gives E2 80 A6. On Windows each
            // half of a surrogate pair would also land here.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Reached only where wchar_t is wider than 16 bits; a Windows wchar_t cannot hold a
            // value this large.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Builds the trace label of a failing slot, such as "settings text 3 [ru]". The number is the
// slot's value in MainText or SettingsText, counted from 0.
std::string Where(const char* table, int language, int slot) {
    return std::string(table) + " text " + std::to_string(slot) + " [" + Code(language) + "]";
}

// Counts the no-break space (U+00A0) and the narrow one (U+202F) as spaces, along with the U+2000
// block up to the zero-width space. A translation may therefore end in a no-break space where
// English has an ordinary one.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A character the window can draw: no control character, no replacement
// character, no byte-order mark or non-character, nothing outside the Basic
// Multilingual Plane (one wchar_t per character on Windows as well).
bool IsCleanCharacter(char32_t c) {
    // The C0 controls, then DEL with the C1 controls. Tab and line feed are below 0x20, so a text
    // holding a line break fails.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    // With a 16-bit wchar_t, a character outside the plane arrives as two surrogate halves and
    // each is refused here. With a 32-bit one it arrives whole and fails the last comparison
    // instead.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFEFF || c == 0xFFFD || c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0xFFFF;
}

// Case tests for the scripts of the thirteen languages (Latin with its
// European accents, Greek, Cyrillic), independent of the C library locale.
bool IsLowerLetter(char32_t c) {
    // The ranges follow Unicode order. Characters without case, such as digits, spaces, dots and
    // quotes, get false from both this function and IsUpperLetter, so "not lower" does not mean
    // "upper".
    if (c >= U'a' && c <= U'z') return true;
    // From "ß" to "ÿ", without the division sign U+00F7 that sits among the letters.
    if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
    // Latin Extended-A alternates capital and small, so parity decides: "ă" is U+0103, odd, thus
    // small. Turkish fits too, with the dotted capital "İ" at even U+0130 and the dotless small
    // "ı" at odd U+0131.
    if (c >= 0x100 && c <= 0x137) return c % 2 == 1;
    // Parity flips here because U+0138 is a small letter without a capital, which shifts the
    // following pairs by one: "ł" is U+0142, even, and small.
    if (c >= 0x139 && c <= 0x148) return c % 2 == 0;
    // U+0149 has no partner either, so parity flips back: "ş" is U+015F, odd, and small.
    if (c >= 0x14A && c <= 0x177) return c % 2 == 1;
    // Flipped once more, after the lone capital U+0178: "ž" is U+017E, even, and small.
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 0;
    if (c >= 0x218 && c <= 0x21B) return c % 2 == 1; // Romanian s/t with comma
    if (c >= 0x3AC && c <= 0x3CE) return true;       // Greek
    if (c >= 0x430 && c <= 0x45F) return true;       // Cyrillic
    return false;
}

bool IsUpperLetter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return true;
    // From "À" to "Þ", without the multiplication sign U+00D7.
    if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
    // The parities from here to U+017E mirror those of IsLowerLetter. Change a range in both
    // functions together, or a letter could count as both cases or as neither.
    if (c >= 0x100 && c <= 0x137) return c % 2 == 0;
    if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
    // "Ÿ" stands apart from its small form, "ÿ" at U+00FF, so no parity rule covers it.
    if (c == 0x178) return true;
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
    if (c >= 0x218 && c <= 0x21B) return c % 2 == 0;
    // Accented Greek capitals, listed piecemeal because U+0387 is a punctuation mark and U+038B
    // and U+038D are unassigned.
    if (c == 0x386 || (c >= 0x388 && c <= 0x38A) || c == 0x38C) return true;
    if (c >= 0x38E && c <= 0x3AB) return c != 0x3A2;
    if (c >= 0x400 && c <= 0x42F) return true;
    return false;
}

std::size_t LeadingSpaces(std::wstring_view text) {
    std::size_t n = 0;
    // The length is tested before the character is read, so an empty text gives 0. A text of
    // spaces only gives its full length.
    while (n < text.size() && IsSpace(static_cast<char32_t>(text[n])))
        ++n;
    return n;
}

std::size_t TrailingSpaces(std::wstring_view text) {
    std::size_t n = 0;
    // Reads backwards from the end. Because n < size is tested first, size - 1 - n cannot wrap
    // below zero, even for an empty text.
    while (n < text.size() && IsSpace(static_cast<char32_t>(text[text.size() - 1 - n])))
        ++n;
    return n;
}

// Counts matches that do not overlap. The needle must not be empty, since moving on by its length
// is what brings the loop to its end. In "%ls: trying again in %u s" the needle "%" is found
// twice.
int Occurrences(std::wstring_view text, std::wstring_view needle) {
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::wstring_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Checks shared by both tables: present, clean, and with exactly the
// leading/trailing spaces of the English text of the same slot.
void ExpectWellFormed(const wchar_t* entry, std::wstring_view english, const std::string& where) {
    // Names the table, slot and language in each failure below, which the shared line number alone
    // could not tell.
    SCOPED_TRACE(where);
    // A failed ASSERT returns from this helper only, so the calling loop goes on to the next slot.
    // It has to stop here, because the view on the next line cannot be built from null.
    ASSERT_NE(entry, nullptr);
    const std::wstring_view text(entry);
    ASSERT_FALSE(text.empty());
    for (wchar_t c : text) {
        // EXPECT rather than ASSERT, so that one run lists each bad character of the text with its
        // code point.
        EXPECT_TRUE(IsCleanCharacter(static_cast<char32_t>(c)))
            << "character U+" << std::hex << static_cast<std::uint32_t>(c) << " in \"" << Utf8(text) << "\"";
    }
    // Texts like "Speed " or " file" bring their own separating space, so a translation that loses
    // it would run into its neighbour. Only the number of spaces is compared, not their kind.
    EXPECT_EQ(LeadingSpaces(text), LeadingSpaces(english)) << '"' << Utf8(text) << '"';
    EXPECT_EQ(TrailingSpaces(text), TrailingSpaces(english)) << '"' << Utf8(text) << '"';
}

// Pairs a slot with its expected wording. Since the slot is named, a table of these can be in any
// order and can cover just part of the texts.
struct SlotText {
    MainText slot;
    const wchar_t* text;
};

// A language is one record: a part left out (a rule, the flag, the texts)
// fails here rather than falling back silently.
TEST(Languages, EveryRecordIsComplete) {
    // Both sets live across the whole loop: insert returns false in its second member for a value
    // already seen, which reveals two languages sharing a code or a Windows id.
    std::set<std::string> codes;
    std::set<uint16_t> windowsIds;
    for (int language = 0; language < kLanguageCount; ++language) {
        const LanguageDescriptor& l = kLanguages[language];
        SCOPED_TRACE(language);
        // The table is indexed by casting a Language to int, as kEnglish and kFrench do, so a
        // record out of place would answer under another language's name.
        EXPECT_EQ(static_cast<int>(l.language), language) << "the records follow the order of Language";
        // Directly in a test body a failed ASSERT ends the whole test, so the languages after this
        // one go unchecked in that run. Building the string from a null code would be undefined.
        ASSERT_NE(l.code, nullptr);
        const std::string code = l.code;
        // Exactly two small ASCII letters. The size comes first, so the letters are read only from
        // a code of the right length.
        EXPECT_TRUE(code.size() == 2 && code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z')
            << code;
        EXPECT_TRUE(codes.insert(code).second) << code << " twice";
        ASSERT_NE(l.name, nullptr);
        EXPECT_NE(*l.name, L'\0');
        EXPECT_NE(l.windowsPrimaryId, 0);
        EXPECT_TRUE(windowsIds.insert(l.windowsPrimaryId).second) << code;
        EXPECT_NE(l.plural, PluralRule::Unset) << code;
        EXPECT_NE(l.upperCase, UpperCaseRule::Unset) << code;
        EXPECT_NE(l.fonts, FontRule::Unset) << code;
        EXPECT_GE(l.flag.bands, 1) << code << ": no flag";
        EXPECT_LE(l.flag.bands, 9) << code;
        // The limit of 9 is repeated because the EXPECT_LE above reports a larger count but does
        // not stop the test, and the loop must not read past the ninth band.
        for (int band = 0; band < l.flag.bands && band < 9; ++band) {
            // The top byte of a colour must be 0xFF. One typed with just six digits, like
            // 0x112233, shifts down to 0 and fails.
            EXPECT_EQ(l.flag.colours[band] >> 24, 0xFFu) << code << " band " << band;
            EXPECT_GT(l.flag.weights[band], 0) << code << " band " << band;
        }
        // Flags without an emblem and the Union Jack are exempt: their emblemColour is not looked
        // at and may hold anything.
        if (l.flag.emblem != FlagEmblem::None && l.flag.emblem != FlagEmblem::UnionJack) {
            EXPECT_EQ(l.flag.emblemColour >> 24, 0xFFu) << code;
        }
        // MainEntry and SettingEntry follow this pointer without a test, so the string table tests
        // depend on it being set.
        EXPECT_NE(l.texts, nullptr) << code;
    }
    EXPECT_EQ(LanguageIndexFromCode("fr"), kFallbackLanguage);
}

TEST(StringTables, EveryEntryPresentAndWellFormed) {
    for (int language = 0; language < kLanguageCount; ++language) {
        for (int slot = 0; slot < kMainStringCount; ++slot) {
            // The raw entry goes in, not the view, so that a null is reported as missing. English
            // is also compared with itself, where the space check holds by itself;
            // EnglishMainTexts pins the spaces of the slots it lists.
            ExpectWellFormed(MainEntry(language, slot), Main(kEnglish, slot), Where("main", language, slot));
        }
        for (int slot = 0; slot < kSettingsStringCount; ++slot) {
            ExpectWellFormed(SettingEntry(language, slot), Setting(kEnglish, slot),
                             Where("settings", language, slot));
        }
    }
}

TEST(StringTables, OnlyTheWindowCounterTheSpaceNeededAndTheRetryHavePrintfPlaceholders) {
    for (int language = 0; language < kLanguageCount; ++language) {
        for (int slot = 0; slot < kMainStringCount; ++slot) {
            SCOPED_TRACE(Where("main", language, slot));
            const std::wstring_view text = Main(language, slot);
            if (slot == static_cast<int>(MainText::WindowOfCount)) {
                // Counting the full placeholder and then the bare "%" proves that nothing else is
                // there: two of each leaves no room for a "%s" or a stray percent sign.
                EXPECT_EQ(Occurrences(text, L"%d"), 2) << Utf8(text);
                EXPECT_EQ(Occurrences(text, L"%"), 2) << Utf8(text);
            } else if (slot == static_cast<int>(MainText::NotEnoughDiskSpace)) {
                // One wide string is the sole argument. Any further placeholder would make the
                // formatter read an argument that was not passed.
                EXPECT_EQ(Occurrences(text, L"%ls"), 1) << Utf8(text);
                EXPECT_EQ(Occurrences(text, L"%"), 1) << Utf8(text);
            } else if (slot == static_cast<int>(MainText::RetryingIn)) {
                // The reason first, then the seconds: the card passes them in that order.
                EXPECT_EQ(Occurrences(text, L"%ls"), 1) << Utf8(text);
                EXPECT_EQ(Occurrences(text, L"%u"), 1) << Utf8(text);
                EXPECT_EQ(Occurrences(text, L"%"), 2) << Utf8(text);
                // The formatter takes its arguments in the order of the placeholders. Swapped,
                // "%u" would consume the string pointer and "%ls" would treat the seconds as an
                // address.
                EXPECT_LT(text.find(L"%ls"), text.find(L"%u")) << Utf8(text);
            } else {
                // No percent sign at all, so even a doubled "%%" fails.
                EXPECT_EQ(text.find(L'%'), std::wstring_view::npos) << Utf8(text);
            }
        }
        for (int slot = 0; slot < kSettingsStringCount; ++slot) {
            SCOPED_TRACE(Where("settings", language, slot));
            EXPECT_EQ(Setting(language, slot).find(L'%'), std::wstring_view::npos)
                << Utf8(Setting(language, slot));
        }
    }
}

TEST(StringTables, WindowCounterFormatsWithCurrentAndTotal) {
    wchar_t buffer[64];
    // swprintf returns a negative number when the text and its terminator do not fit in 64
    // characters, so a positive result also proves the fit.
    ASSERT_GT(std::swprintf(buffer, 64, MainEntry(kEnglish, static_cast<int>(MainText::WindowOfCount)), 2, 4),
              0);
    EXPECT_EQ(Utf8(buffer), "Window 2 / 4");
    ASSERT_GT(std::swprintf(buffer, 64, MainEntry(kFrench, static_cast<int>(MainText::WindowOfCount)), 2, 4),
              0);
    EXPECT_EQ(Utf8(buffer), "Fenêtre 2 / 4");
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        // Two different digits, so that the order can be seen in the result; with equal numbers a
        // swap would pass unnoticed.
        const int n =
            std::swprintf(buffer, 64, MainEntry(language, static_cast<int>(MainText::WindowOfCount)), 7, 9);
        ASSERT_GT(n, 0);
        const std::wstring_view text(buffer, static_cast<std::size_t>(n));
        const std::size_t seven = text.find(L'7');
        ASSERT_NE(seven, std::wstring_view::npos) << Utf8(text);
        // The search for the total starts at the current window's digit, so a "9" standing only
        // before the "7" does not count.
        EXPECT_NE(text.find(L'9', seven), std::wstring_view::npos) << Utf8(text);
    }
}

TEST(StringTables, RetryTextFormatsWithTheReasonThenTheSeconds) {
    wchar_t buffer[160];
    // The count carries the u suffix because "%u" expects an unsigned argument.
    ASSERT_GT(std::swprintf(buffer, 160, MainEntry(kEnglish, static_cast<int>(MainText::RetryingIn)),
                            L"connection lost", 8u),
              0);
    EXPECT_EQ(Utf8(buffer), "connection lost: trying again in 8 s");
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        // The angle brackets make a marker that would hardly occur in a translation, so finding it
        // means the placeholder was replaced.
        const int n = std::swprintf(buffer, 160, MainEntry(language, static_cast<int>(MainText::RetryingIn)),
                                    L"<reason>", 117u);
        ASSERT_GT(n, 0);
        const std::wstring_view text(buffer, static_cast<std::size_t>(n));
        const std::size_t reason = text.find(L"<reason>");
        ASSERT_NE(reason, std::wstring_view::npos) << Utf8(text);
        // Searching from the reason onwards checks that the seconds come after it.
        EXPECT_NE(text.find(L"117", reason), std::wstring_view::npos) << Utf8(text);
        EXPECT_EQ(reason, 0u) << "the reason starts the line, as the error texts do: " << Utf8(text);
    }
}

TEST(StringTables, DecimalSeparatorAndSizeUnits) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        const std::wstring_view separator = Main(language, MainText::DecimalSeparator);
        EXPECT_TRUE(separator == L"." || separator == L",") << Utf8(separator);
        // Compares two truths, so it fails both ways: English with a comma, or another language
        // with a point. With the line above, the others are left with only the comma.
        EXPECT_EQ(separator == L".", language == kEnglish) << Utf8(separator);
        // The size text replaces every "." after formatting, units included.
        for (MainText slot : {MainText::Gigabytes, MainText::Megabytes, MainText::Kilobytes}) {
            const std::wstring_view unit = Main(language, slot);
            // find_first_of looks for any one of the three characters, not for the sequence.
            EXPECT_EQ(unit.find_first_of(L"., "), std::wstring_view::npos) << Utf8(unit);
            EXPECT_LE(unit.size(), 3u) << Utf8(unit);
        }
    }
}

// The file count's plural forms: as many as the language's rule has, each
// glued to the number by its leading space.
TEST(StringTables, FileCountFormsFollowTheLanguagesPluralRule) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        const std::string code = Code(language);
        const std::wstring_view forms = Main(language, MainText::FilesSuffix);
        // Bars stand between forms, so n bars mean n + 1 forms: " file| files" has one bar and two
        // forms.
        const int bars = Occurrences(forms, L"|");
        if (code == "pl" || code == "ru" || code == "cs" || code == "ro")
            EXPECT_EQ(bars, 2) << Utf8(forms);
        else if (code == "tr" || code == "hu" || code == "it")
            EXPECT_EQ(bars, 0) << Utf8(forms); // one form after every number
        else
            EXPECT_EQ(bars, 1) << Utf8(forms);
        // Splits at the bars. In " file| files" the first bar is at 5, giving " file"; the next
        // round starts at 6, finds no bar and takes " files" as the last form.
        for (std::size_t start = 0;;) {
            const std::size_t bar = forms.find(L'|', start);
            // Without a further bar, bar - start is still a huge count, and substr cuts it to the
            // end of the text. A bar at the very end gives an empty last form, which the next
            // check refuses.
            const std::wstring_view form = forms.substr(start, bar - start);
            // Exactly one leading space, then something else. The length is tested first, so the
            // second character exists when it is read.
            EXPECT_TRUE(form.size() > 1 && form[0] == L' ' && form[1] != L' ') << Utf8(forms);
            if (bar == std::wstring_view::npos) break;
            start = bar + 1;
        }
    }
}

// Speed and time units are the language's own where its script is not Latin.
TEST(StringTables, SpeedAndTimeUnits) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        const std::string code = Code(language);
        const std::wstring_view perSecond = Main(language, MainText::PerSecond);
        EXPECT_EQ(perSecond[0], L'/') << Utf8(perSecond);
        for (MainText slot : {MainText::PerSecond, MainText::Seconds, MainText::Minutes, MainText::Hours}) {
            const std::wstring_view unit = Main(language, slot);
            // Stays true only while each character is ASCII, so an accented Latin letter would
            // also clear it.
            bool latin = true;
            for (wchar_t c : unit)
                latin = latin && static_cast<char32_t>(c) < 0x80;
            // Fails in both directions: a Russian or Greek unit left in ASCII, or a non-ASCII
            // character in the unit of any other language.
            EXPECT_EQ(latin, code != "ru" && code != "el") << Utf8(unit);
        }
    }
    // Joins "/s", "s", "min" and "h" so that one comparison pins all four.
    EXPECT_EQ(Utf8(Main(kFrench, MainText::PerSecond)) + Utf8(Main(kFrench, MainText::Seconds)) +
                  Utf8(Main(kFrench, MainText::Minutes)) + Utf8(Main(kFrench, MainText::Hours)),
              "/ssminh");
}

TEST(StringTables, ButtonLabelsAndMarkers) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        for (MainText slot : {MainText::Play, MainText::Launching}) {
            const std::wstring_view label = Main(language, slot);
            int upper = 0;
            for (wchar_t c : label) {
                // Only small letters are refused, so the dots of "LAUNCHING..." pass, being
                // neither small nor capital.
                EXPECT_FALSE(IsLowerLetter(static_cast<char32_t>(c))) << Utf8(label);
                upper += IsUpperLetter(static_cast<char32_t>(c)) ? 1 : 0;
            }
            // Without this, a label of punctuation alone, or in a script the case helpers do not
            // know, would pass for having no small letters.
            EXPECT_GT(upper, 0) << Utf8(label);
        }
        // Each pair tells two opposite states apart, so a copied translation would leave the user
        // unable to see which one holds.
        EXPECT_NE(Main(language, MainText::PauseDownloads), Main(language, MainText::ResumeDownloads));
        EXPECT_NE(Main(language, MainText::DownloadPaused), Main(language, MainText::DownloadingUpdates));
        const std::wstring_view retry = Main(language, MainText::Retry);
        // Guards the subtraction on the next line: with fewer than two characters, size() - 2
        // would wrap round and substr would throw.
        ASSERT_GE(retry.size(), 2u);
        EXPECT_EQ(retry.substr(retry.size() - 2), L" ›") << Utf8(retry);
        // The name keeps its Latin spelling in each tagline, Greek and Russian included.
        EXPECT_NE(Main(language, MainText::Tagline).find(L"Arvenhal"), std::wstring_view::npos)
            << Utf8(Main(language, MainText::Tagline));
    }
}

TEST(StringTables, EnglishMainTexts) {
    static constexpr SlotText kExpected[] = {
        {MainText::CheckingForUpdates, L"Checking for updates…"},
        {MainText::CheckingFiles, L"Checking files"},
        {MainText::FilesSuffix, L" file| files"},
        {MainText::DownloadingUpdates, L"Downloading updates"},
        {MainText::SpeedLabel, L"Speed "},
        {MainText::TimeLeftLabel, L"Left "},
        {MainText::UpToDate, L"The game is up to date"},
        {MainText::VersionPrefix, L"Version "},
        {MainText::UpdateFailedPrefix, L"Update failed: "},
        {MainText::YouCanStillPlay, L"You can still play."},
        {MainText::ErrorPrefix, L"Error: "},
        {MainText::CheckConnectionAndRetry, L"Check your connection and try again."},
        {MainText::NothingChangedAskSupport, L"Nothing was changed. If this persists, contact support."},
        {MainText::FreeSpaceAndRetry, L"Free up disk space and try again."},
        {MainText::NewLauncherRestarting, L"New launcher: restarting…"},
        {MainText::Retry, L"Retry ›"},
        {MainText::Play, L"PLAY"},
        {MainText::VisitWebsite, L"Visit the website"},
        {MainText::JoinDiscord, L"Join the Discord"},
        {MainText::ServerOnline, L"Server online"},
        {MainText::ServerOffline, L"Server offline"},
        {MainText::GameStartFailed, L"Unable to start the game. Use “Check and repair files”."},
        {MainText::CheckAndRepairFiles, L"Check and repair files"},
        {MainText::OpenGameFolder, L"Open the game folder"},
        {MainText::Language, L"Language"},
        {MainText::LauncherItem, L"launcher"},
        {MainText::InvalidAddress, L"invalid address"},
        {MainText::ConnectionLost, L"connection lost"},
        {MainText::CannotWrite, L"cannot write"},
        {MainText::ResponsePrefix, L"response "},
        {MainText::UpdateServerUnreachable, L"update server unreachable"},
        {MainText::GameFolderNotWritable, L"cannot write to the game folder"},
        {MainText::DamagedFileReceived, L"damaged file received, try again"},
        {MainText::FileInUse, L"file in use: close the game and try again"},
        {MainText::UnsignedFileList, L"unsigned file list: update refused"},
        {MainText::OlderFileList, L"file list older than the installed version: refused"},
        {MainText::ExpiredFileList, L"file list has expired: refused"},
        {MainText::LinkInGameFolder, L"a link in the game folder leads outside it: refused"},
        {MainText::NotEnoughDiskSpace, L"not enough free disk space: %ls needed"},
        {MainText::Gigabytes, L"GB"},
        {MainText::Megabytes, L"MB"},
        {MainText::Kilobytes, L"KB"},
        {MainText::DecimalSeparator, L"."},
        {MainText::Launching, L"LAUNCHING..."},
        {MainText::StartingTheGame, L"Starting the game"},
        {MainText::StageStarting, L"Starting…"},
        {MainText::StageGraphics, L"Preparing the graphics engine…"},
        {MainText::StageGameData, L"Loading game data…"},
        {MainText::StageOpening, L"Opening…"},
        {MainText::ProtectedByAntiCheat, L"Protected by Easy Anti-Cheat"},
        {MainText::StartingAntiCheat, L"Starting Easy Anti-Cheat protection…"},
        {MainText::Windows, L"Windows"},
        {MainText::WindowOfCount, L"Window %d / %d"},
        {MainText::OneAccountPerPc, L"Only one account per PC gets the loot."},
        {MainText::PerSecond, L"/s"},
        {MainText::Seconds, L"s"},
        {MainText::Minutes, L"min"},
        {MainText::Hours, L"h"},
        {MainText::PauseDownloads, L"Pause"},
        {MainText::ResumeDownloads, L"Resume"},
        {MainText::DownloadPaused, L"Download paused"},
        {MainText::RetryingIn, L"%ls: trying again in %u s"},
    };
    // One slot fewer than the table holds: the tagline is not listed, as its wording is left free
    // here. When kMainStringCount grows, this stops the build until the new English text is added
    // above.
    static_assert(std::size(kExpected) == kMainStringCount - 1);
    for (const SlotText& e : kExpected) {
        SCOPED_TRACE(Where("main", kEnglish, static_cast<int>(e.slot)));
        // Compared as UTF-8 so that a mismatch prints as readable text rather than as wide
        // character values.
        EXPECT_EQ(Utf8(Main(kEnglish, e.slot)), Utf8(e.text));
    }
}

TEST(StringTables, EnglishSettingsTexts) {
    // Built with the same type as the real settings tables, which files each text under its slot.
    // The entries can therefore be read back by number.
    static constexpr SettingsTexts kExpected{
        {SettingsText::Title, L"Settings"},
        {SettingsText::TabDisplay, L"Display"},
        {SettingsText::TabGraphics, L"Graphics"},
        {SettingsText::TabSound, L"Sound"},
        {SettingsText::Screen, L"Screen"},
        {SettingsText::Mode, L"Mode"},
        {SettingsText::Windowed, L"Windowed"},
        {SettingsText::Borderless, L"Borderless"},
        {SettingsText::Fullscreen, L"Fullscreen"},
        {SettingsText::Resolution, L"Resolution"},
        {SettingsText::Smoothness, L"Smoothness"},
        {SettingsText::VSync, L"V-sync"},
        {SettingsText::Yes, L"Yes"},
        {SettingsText::No, L"No"},
        {SettingsText::MaxFps, L"Max FPS"},
        {SettingsText::View, L"View"},
        {SettingsText::FieldOfView, L"Field of view"},
        {SettingsText::FovNormal, L"Normal"},
        {SettingsText::FovWide, L"Wide"},
        {SettingsText::FovVeryWide, L"Very wide"},
        {SettingsText::Preset, L"Preset"},
        {SettingsText::Quality, L"Quality"},
        {SettingsText::QualityLow, L"Low"},
        {SettingsText::QualityMedium, L"Medium"},
        {SettingsText::QualityHigh, L"High"},
        {SettingsText::QualityCustom, L"Custom"},
        {SettingsText::Shadows, L"Shadows"},
        {SettingsText::ShadowsNone, L"None"},
        {SettingsText::ShadowsLow, L"Low"},
        {SettingsText::ShadowsMedium, L"Medium"},
        {SettingsText::ShadowsHigh, L"High"},
        {SettingsText::AntiAliasing, L"Anti-aliasing"},
        {SettingsText::ViewDistance, L"View distance"},
        {SettingsText::DistanceNear, L"Near"},
        {SettingsText::DistanceMedium, L"Medium"},
        {SettingsText::DistanceFar, L"Far"},
        {SettingsText::Effects, L"Effects"},
        {SettingsText::Fog, L"Fog"},
        {SettingsText::PostProcessing, L"Post-processing"},
        {SettingsText::PostProcessingOn, L"On"},
        {SettingsText::PostProcessingOff, L"Off"},
        {SettingsText::AnimatedWater, L"Animated water"},
        {SettingsText::WaterOn, L"On"},
        {SettingsText::WaterOff, L"Off"},
        {SettingsText::WindInTrees, L"Wind in trees"},
        {SettingsText::Portals, L"Portals"},
        {SettingsText::PortalsModern, L"Modern"},
        {SettingsText::PortalsOriginal, L"Original"},
        {SettingsText::HoverOutline, L"Hover outline"},
        {SettingsText::Volume, L"Volume"},
        {SettingsText::Music, L"Music"},
        {SettingsText::SoundEffects, L"Sound effects"},
        {SettingsText::Default, L"Default"},
        {SettingsText::Cancel, L"Cancel"},
        {SettingsText::Apply, L"Apply"},
        {SettingsText::AppliesNextStart, L"will apply the next time the game starts."},
        {SettingsText::FileNotRewritten,
         L"Your settings file could not be read whole: Apply will leave it as it is."},
        {SettingsText::AdvancedEffects, L"Advanced effects"},
        {SettingsText::ColourGrading, L"Colour grading"},
        {SettingsText::Discord, L"DISCORD"},
        {SettingsText::ShowMyActivity, L"Show my activity"},
        {SettingsText::Voice, L"Voice"},
        {SettingsText::VoiceMode, L"Mode"},
        {SettingsText::PushToTalk, L"Push to talk"},
        {SettingsText::ContinuousVoice, L"Continuous voice"},
        {SettingsText::VoiceVolume, L"Voice volume"},
        {SettingsText::GameSettings, L"Game settings"},
        {SettingsText::Automatic, L"Automatic"},
        {SettingsText::TabDownloads, L"Downloads"},
        {SettingsText::Speed, L"Speed"},
        {SettingsText::DownloadSpeed, L"Download speed"},
        {SettingsText::Unlimited, L"Unlimited"},
        {SettingsText::AppliesAtOnce, L"The limit takes effect at once, even on a download in progress."},
    };
    for (int slot = 0; slot < kSettingsStringCount; ++slot) {
        SCOPED_TRACE(Where("settings", kEnglish, slot));
        // A null here means the expected list lacks the slot, so a new setting fails until its
        // English text is added. It must stop the test, because Utf8 cannot take a null pointer.
        ASSERT_NE(kExpected.texts[slot], nullptr);
        EXPECT_EQ(Utf8(Setting(kEnglish, slot)), Utf8(kExpected.texts[slot]));
    }
}

TEST(StringTables, FrenchFixedTexts) {
    // A selection, not the whole table: French slots left out are still covered by the tests that
    // loop over the languages.
    static constexpr SlotText kExpected[] = {
        {MainText::GameStartFailed,
         L"Impossible de lancer le jeu. Utilise « Vérifier et réparer les fichiers »."},
        {MainText::CheckAndRepairFiles, L"Vérifier et réparer les fichiers"},
        {MainText::OpenGameFolder, L"Ouvrir le dossier du jeu"},
        {MainText::LauncherItem, L"lanceur"},
        {MainText::InvalidAddress, L"adresse invalide"},
        {MainText::ConnectionLost, L"connexion coupée"},
        {MainText::CannotWrite, L"écriture impossible"},
        {MainText::ResponsePrefix, L"réponse "},
        {MainText::UpdateServerUnreachable, L"serveur de mise à jour injoignable"},
        {MainText::GameFolderNotWritable, L"impossible d'écrire dans le dossier du jeu"},
        {MainText::DamagedFileReceived, L"fichier reçu abîmé, réessaie"},
        {MainText::FileInUse, L"fichier utilisé : ferme le jeu puis réessaie"},
        {MainText::DecimalSeparator, L","},
        {MainText::Windows, L"Fenêtres"},
        {MainText::WindowOfCount, L"Fenêtre %d / %d"},
        {MainText::OneAccountPerPc, L"Un seul compte par PC reçoit le butin."},
    };
    for (const SlotText& e : kExpected) {
        SCOPED_TRACE(Where("main", kFrench, static_cast<int>(e.slot)));
        EXPECT_EQ(Utf8(Main(kFrench, e.slot)), Utf8(e.text));
    }
}

TEST(StringTables, SettingsTitleAndRestartNoteInEveryLanguage) {
    struct Row {
        const wchar_t* title; // GameSettings
        const wchar_t* note;  // AppliesNextStart
    };
    // Rows are matched by position, so they must keep the order of the language records, and a new
    // language needs its row at the same index. An extra row does not compile; a missing one would
    // leave null pointers at the end, which Utf8 cannot take.
    static constexpr Row kExpected[kLanguageCount] = {
        {L"Game settings", L"will apply the next time the game starts."},
        {L"Oyun ayarları", L"oyunun bir sonraki açılışında uygulanacak."},
        {L"Spieleinstellungen", L"wird beim nächsten Spielstart übernommen."},
        {L"Setările jocului", L"se va aplica la următoarea pornire a jocului."},
        {L"Ustawienia gry", L"zadziała przy następnym uruchomieniu gry."},
        {L"Ajustes del juego", L"se aplicará en el próximo inicio del juego."},
        {L"Definições do jogo", L"será aplicado no próximo arranque do jogo."},
        {L"Játékbeállítások", L"a játék következő indításakor lép életbe."},
        {L"Nastavení hry", L"se použije při dalším spuštění hry."},
        {L"Impostazioni di gioco", L"sarà applicata al prossimo avvio del gioco."},
        {L"Настройки игры", L"применится при следующем запуске игры."},
        {L"Paramètres du jeu", L"s'appliquera au prochain lancement du jeu."},
        {L"Ρυθμίσεις παιχνιδιού", L"θα εφαρμοστεί στην επόμενη εκκίνηση του παιχνιδιού."},
    };
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        EXPECT_EQ(Utf8(Setting(language, SettingsText::GameSettings)), Utf8(kExpected[language].title));
        EXPECT_EQ(Utf8(Setting(language, SettingsText::AppliesNextStart)), Utf8(kExpected[language].note));
    }
}

TEST(StringTables, DiscordHeaderAndLowerCaseRestartNote) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(Code(language));
        // This header stays the same in each language, capitals included.
        EXPECT_EQ(Utf8(Setting(language, SettingsText::Discord)), "DISCORD");
        const std::wstring_view note = Setting(language, SettingsText::AppliesNextStart);
        // front() is undefined on an empty view, so an empty note must end the test here.
        ASSERT_FALSE(note.empty());
        // Holds across scripts: "wird" in German, "применится" in Russian and "θα" in Greek all
        // start with a small letter.
        EXPECT_TRUE(IsLowerLetter(static_cast<char32_t>(note.front()))) << Utf8(note);
    }
}

TEST(StringTables, TranslationsAreNotCopies) {
    for (int language = 0; language < kLanguageCount; ++language) {
        // Starting after the outer index visits each pair once and never compares a language with
        // itself: thirteen languages make 78 pairs.
        for (int other = language + 1; other < kLanguageCount; ++other) {
            SCOPED_TRACE(std::string(Code(language)) + " / " + Code(other));
            int mainDifferences = 0;
            for (int slot = 0; slot < kMainStringCount; ++slot) {
                // Compares contents, not pointers, so a row copied word for word counts as no
                // difference even when it is stored separately.
                mainDifferences += Main(language, slot) != Main(other, slot) ? 1 : 0;
            }
            int settingsDifferences = 0;
            for (int slot = 0; slot < kSettingsStringCount; ++slot) {
                settingsDifferences += Setting(language, slot) != Setting(other, slot) ? 1 : 0;
            }
            // One differing text is enough between two translations, since related languages may
            // share words; this catches a whole table pasted from another.
            EXPECT_GT(mainDifferences, 0);
            EXPECT_GT(settingsDifferences, 0);
            // English is seen here only as the lower index of a pair. As it comes first among the
            // records, each of the other languages meets it once; further down, the languages
            // before it would escape the stricter check.
            if (language == kEnglish) {
                // Loanwords (units, "Discord", "Server online"...) may stay
                // as in English; the bulk of a row must be translated.
                EXPECT_GE(mainDifferences, 40);
                // Set higher than for the main texts. A slot that must stay equal, such as
                // "DISCORD", does not count as a difference, so the threshold has to leave room
                // for it.
                EXPECT_GE(settingsDifferences, 55);
            }
        }
    }
}

} // namespace
