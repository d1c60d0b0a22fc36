// Tests of the launcher's constant UI string tables (resources/strings.cpp):
// every entry present and clean in all thirteen languages, the formatting
// contracts the drawing code relies on, and the texts that are fixed.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

#include "core/localization.h"

namespace {

// Walks the string tables by language and slot, comparing texts with fixed rules and expected
// wording. Main and Setting turn a table cell into a view, so tests can search and compare
// contents; the presence test reads raw cells instead, to tell null from empty. Small hand-written
// predicates classify characters, while Utf8 and Where make failing texts and positions readable.
// The tests share no changing state and can run in any order. Language numbers index both tables,
// the code list and the per-language expected rows, so a reordering has to reach all of them.
constexpr int kEnglish = 0;
// Row 11 because "fr" stands at index 11 of kLanguageCodes, counting from "en" at 0.
constexpr int kFrench = 11;

// Listed in table row order. Besides labelling failures, the codes select the expected plural
// count and script in the unit tests, so a swapped pair would apply one language's rule to
// another's texts.
constexpr const char* kLanguageCodes[kLanguageCount] = {"en", "tr", "de", "ro", "pl", "es", "pt",
                                                        "hu", "cs", "it", "ru", "fr", "el"};

// Main slots with a fixed meaning for the code that uses them.
constexpr int kSlotTagline = 0;
constexpr int kSlotRetry = 14;
constexpr int kSlotPlay = 15;
// Gigabytes, slot 36 and kilobytes are consecutive; the unit test loops from this slot to
// kSlotKilobytes and relies on nothing else lying between them.
constexpr int kSlotGigabytes = 35;
constexpr int kSlotKilobytes = 37;
constexpr int kSlotDecimalSeparator = 38;
constexpr int kSlotLaunching = 39;
// The one slot used as a printf format. The placeholder test exempts it from the ban on percent
// signs.
constexpr int kSlotWindowCounter = 48;

// Settings slots with a fixed meaning.
constexpr int kSettingsSlotRestartNote = 55;
constexpr int kSettingsSlotDiscord = 58;
constexpr int kSettingsSlotTitle = 65;

std::wstring_view Main(int language, int slot) {
    // The main table is indexed by row and then slot, unlike the settings table, which is one flat
    // array.
    const wchar_t* text = kMainStrings[language][slot];
    // A null cell becomes an empty view, since building a view from a null pointer is undefined.
    // Callers of Main therefore cannot tell a missing text from an empty one.
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

std::wstring_view Setting(int language, int slot) {
    // Rows lie end to end in a flat array. With the 67 texts listed in EnglishSettingsTexts, the
    // French title (language 11, slot 65) is at 11 * 67 + 65 = 802.
    const wchar_t* text = kSettingsStrings[language * kSettingsStringCount + slot];
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

// UTF-8 copy of a wide text, so that failure messages are readable.
std::string Utf8(std::wstring_view text) {
    std::string out;
    for (wchar_t wide : text) {
        // Going through an unsigned 32-bit value gives the same shifts and comparisons whether
        // wchar_t is signed or unsigned, 16 or 32 bits wide.
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 + 6 bits. For ê, U+00EA, the upper part is 3 and the lower 0x2A,
            // giving C3 AA.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits. The ellipsis U+2026 splits into 2, 0 and 0x26 and
            // becomes E2 80 A6.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Reached only where wchar_t is wider than 16 bits; a 16-bit unit is below 0x10000 and
            // ends in an earlier branch.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Where(const char* table, int language, int slot) {
    // For example "main slot 48 [fr]", which leads straight to the table cell at fault. The
    // language must be a valid index into kLanguageCodes.
    return std::string(table) + " slot " + std::to_string(slot) + " [" + kLanguageCodes[language] + "]";
}

bool IsSpace(char32_t c) {
    // No-break and narrow no-break spaces count like ordinary ones, so a translation may use them
    // at its edges and still match the English spacing. The range up to 0x200B takes in the
    // zero-width space too.
    return c == U' ' || c == U'\t' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// A character the window can draw: no control character, no replacement
// character, no byte-order mark or non-character, nothing outside the Basic
// Multilingual Plane (one wchar_t per character on Windows as well).
bool IsCleanCharacter(char32_t c) {
    // Covers the control codes below the space, DEL and the block up to 0x9F. Tabs and line breaks
    // fail here, although IsSpace accepts a tab.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    // With 16-bit wchar_t, a character beyond the Basic Multilingual Plane arrives as two
    // surrogates and is caught here; with 32-bit wchar_t it arrives whole and is caught by the
    // final range test.
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFEFF || c == 0xFFFD || c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0xFFFF;
}

// Case tests for the scripts of the thirteen languages (Latin with its
// European accents, Greek, Cyrillic), independent of the C library locale.
bool IsLowerLetter(char32_t c) {
    if (c >= U'a' && c <= U'z') return true;
    // 0xF7 is the division sign, sitting in the middle of the accented small letters.
    if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
    // In Latin Extended-A, capital and small letters alternate, but which of them is even changes
    // between blocks. Here the small letter is odd: 0x11F (ğ) is small and 0x11E (Ğ) capital. The
    // dotless ı, 0x131, fits the same rule.
    if (c >= 0x100 && c <= 0x137) return c % 2 == 1;
    // The parity flips after 0x138, which has no capital partner: ł is 0x142 and Ł is 0x141. It
    // flips back after 0x149 for the same reason.
    if (c >= 0x139 && c <= 0x148) return c % 2 == 0;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 1;
    // Parity flips once more because 0x178 is a lone capital, Ÿ, whose small form is 0xFF. So ž,
    // 0x17E, is even.
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 0;
    if (c >= 0x218 && c <= 0x21B) return c % 2 == 1; // Romanian s/t with comma
    if (c >= 0x3AC && c <= 0x3CE) return true;       // Greek
    if (c >= 0x430 && c <= 0x45F) return true;       // Cyrillic
    return false;
}

bool IsUpperLetter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return true;
    // 0xD7 is the multiplication sign, the counterpart of the division sign left out of the small
    // letters.
    if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
    // These ranges mirror those of IsLowerLetter with the parity reversed; a change to a block
    // boundary in one function has to be made in the other.
    if (c >= 0x100 && c <= 0x137) return c % 2 == 0;
    if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
    if (c == 0x178) return true;
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
    if (c >= 0x218 && c <= 0x21B) return c % 2 == 0;
    if (c == 0x386 || (c >= 0x388 && c <= 0x38A) || c == 0x38C) return true;
    if (c >= 0x38E && c <= 0x3AB) return c != 0x3A2;
    if (c >= 0x400 && c <= 0x42F) return true;
    return false;
}

std::size_t LeadingSpaces(std::wstring_view text) {
    std::size_t n = 0;
    // The size test comes first, so an empty text gives 0 and a text of nothing but spaces gives
    // its full length, without reading past the end.
    while (n < text.size() && IsSpace(static_cast<char32_t>(text[n])))
        ++n;
    return n;
}

std::size_t TrailingSpaces(std::wstring_view text) {
    std::size_t n = 0;
    // With n spaces already counted, the next candidate is n places before the last character. The
    // size test first keeps this unsigned index from wrapping below zero.
    while (n < text.size() && IsSpace(static_cast<char32_t>(text[text.size() - 1 - n])))
        ++n;
    return n;
}

int Occurrences(std::wstring_view text, std::wstring_view needle) {
    int count = 0;
    // Counts matches that do not overlap by resuming after each one. The needle must not be empty:
    // the search would then find the same position again and never end.
    for (std::size_t at = text.find(needle); at != std::wstring_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Checks shared by both tables: present, clean, and with exactly the
// leading/trailing spaces of the English text of the same slot.
void ExpectWellFormed(const wchar_t* entry, std::wstring_view english, const std::string& where) {
    SCOPED_TRACE(where);
    // The assertions return from this helper only, so one missing entry is reported and the
    // caller's loop goes on with the next slot. The null check has to precede the view built from
    // the pointer.
    ASSERT_NE(entry, nullptr);
    const std::wstring_view text(entry);
    ASSERT_FALSE(text.empty());
    for (wchar_t c : text) {
        EXPECT_TRUE(IsCleanCharacter(static_cast<char32_t>(c)))
            << "character U+" << std::hex << static_cast<std::uint32_t>(c) << " in \"" << Utf8(text) << "\"";
    }
    // Edge spaces belong to texts that are joined to a value, such as "Speed " or " file". A
    // translation that lost one would run into its neighbour. For the English row this compares
    // the text with itself.
    EXPECT_EQ(LeadingSpaces(text), LeadingSpaces(english)) << '"' << Utf8(text) << '"';
    EXPECT_EQ(TrailingSpaces(text), TrailingSpaces(english)) << '"' << Utf8(text) << '"';
}

// Pairs a text with its slot, so a table of expectations can skip slots and a failure can name the
// right one.
struct SlotText {
    int slot;
    const wchar_t* text;
};

TEST(StringTables, EveryEntryPresentAndWellFormed) {
    for (int language = 0; language < kLanguageCount; ++language) {
        for (int slot = 0; slot < kMainStringCount; ++slot) {
            // The raw cell is passed rather than Main's view, because the view would turn a null
            // entry into an empty one.
            ExpectWellFormed(kMainStrings[language][slot], Main(kEnglish, slot),
                             Where("main", language, slot));
        }
        for (int slot = 0; slot < kSettingsStringCount; ++slot) {
            ExpectWellFormed(kSettingsStrings[language * kSettingsStringCount + slot],
                             Setting(kEnglish, slot), Where("settings", language, slot));
        }
    }
}

TEST(StringTables, OnlyTheWindowCounterHasPrintfPlaceholders) {
    for (int language = 0; language < kLanguageCount; ++language) {
        for (int slot = 0; slot < kMainStringCount; ++slot) {
            SCOPED_TRACE(Where("main", language, slot));
            const std::wstring_view text = Main(language, slot);
            if (slot == kSlotWindowCounter) {
                // Two "%d" and two percent signs in all mean that each percent sign belongs to a
                // "%d". A stray "%s" or "%%" would raise the second count above 2.
                EXPECT_EQ(Occurrences(text, L"%d"), 2) << Utf8(text);
                EXPECT_EQ(Occurrences(text, L"%"), 2) << Utf8(text);
            } else {
                // Also rules out a literal percent sign, so a text that needs one would have to
                // change this test together with the code that draws it.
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
    // swprintf returns a negative number when the result does not fit in the 64 characters, so the
    // assertion also bounds the length of the formatted text.
    ASSERT_GT(std::swprintf(buffer, 64, kMainStrings[kEnglish][kSlotWindowCounter], 2, 4), 0);
    EXPECT_EQ(Utf8(buffer), "Window 2 / 4");
    ASSERT_GT(std::swprintf(buffer, 64, kMainStrings[kFrench][kSlotWindowCounter], 2, 4), 0);
    // Utf8 yields UTF-8 bytes, so this narrow literal has to be compiled as UTF-8 too for the ê to
    // match.
    EXPECT_EQ(Utf8(buffer), "Fenêtre 2 / 4");
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        // Two different digits, neither expected in the wording itself, make the order of the
        // arguments visible in the result.
        const int n = std::swprintf(buffer, 64, kMainStrings[language][kSlotWindowCounter], 7, 9);
        ASSERT_GT(n, 0);
        const std::wstring_view text(buffer, static_cast<std::size_t>(n));
        const std::size_t seven = text.find(L'7');
        ASSERT_NE(seven, std::wstring_view::npos) << Utf8(text);
        // The search for 9 starts at the 7, so a text that showed the total before the current
        // number would fail.
        EXPECT_NE(text.find(L'9', seven), std::wstring_view::npos) << Utf8(text);
    }
}

TEST(StringTables, DecimalSeparatorAndSizeUnits) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        const std::wstring_view separator = Main(language, kSlotDecimalSeparator);
        EXPECT_TRUE(separator == L"." || separator == L",") << Utf8(separator);
        // Works in both directions: English must have the point, and each other language must not,
        // which with the check above leaves it the comma.
        EXPECT_EQ(separator == L".", language == kEnglish) << Utf8(separator);
        // The size text replaces every "." after formatting, units included.
        for (int slot = kSlotGigabytes; slot <= kSlotKilobytes; ++slot) {
            const std::wstring_view unit = Main(language, slot);
            EXPECT_EQ(unit.find_first_of(L"., "), std::wstring_view::npos) << Utf8(unit);
            // Counted in wchar_t units, not in bytes, so a Cyrillic or Greek unit has the same
            // allowance as "GB".
            EXPECT_LE(unit.size(), 3u) << Utf8(unit);
        }
    }
}

// The file count's plural forms: as many as the language's rule has, each
// glued to the number by its leading space.
TEST(StringTables, FileCountFormsFollowTheLanguagesPluralRule) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        const std::string code = kLanguageCodes[language];
        // Slot 3 packs its forms into one text separated by bars: English " file| files" has one
        // bar and two forms.
        const std::wstring_view forms = Main(language, 3);
        const int bars = Occurrences(forms, L"|");
        // Three forms, hence two bars, for these four languages. A new language falls into the
        // last branch and is expected to have two forms unless it is added to a list.
        if (code == "pl" || code == "ru" || code == "cs" || code == "ro")
            EXPECT_EQ(bars, 2) << Utf8(forms);
        else if (code == "tr" || code == "hu" || code == "it")
            EXPECT_EQ(bars, 0) << Utf8(forms); // one form after every number
        else
            EXPECT_EQ(bars, 1) << Utf8(forms);
        for (std::size_t start = 0;;) {
            const std::size_t bar = forms.find(L'|', start);
            // On the last form bar is npos, and the huge length that results is cut by substr to
            // the end of the text. For " file| files" the passes give " file" from 0 and " files"
            // from 6.
            const std::wstring_view form = forms.substr(start, bar - start);
            // The size test guards the two index reads. It also rejects an empty form, such as one
            // left by a trailing bar.
            EXPECT_TRUE(form.size() > 1 && form[0] == L' ' && form[1] != L' ') << Utf8(forms);
            if (bar == std::wstring_view::npos) break;
            start = bar + 1;
        }
    }
}

// Speed and time units are the language's own where its script is not Latin.
TEST(StringTables, SpeedAndTimeUnits) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        const std::string code = kLanguageCodes[language];
        const std::wstring_view perSecond = Main(language, 50);
        EXPECT_EQ(perSecond[0], L'/') << Utf8(perSecond);
        for (int slot = 50; slot <= 53; ++slot) {
            const std::wstring_view unit = Main(language, slot);
            // One character outside ASCII is enough to clear this, so a Russian or Greek speed
            // unit can keep its ASCII slash and still count as its own script.
            bool latin = true;
            for (wchar_t c : unit)
                latin = latin && static_cast<char32_t>(c) < 0x80;
            EXPECT_EQ(latin, code != "ru" && code != "el") << Utf8(unit);
        }
    }
    // Joins "/s", "s", "min" and "h" to check the four French units in a single comparison.
    EXPECT_EQ(Utf8(Main(kFrench, 50)) + Utf8(Main(kFrench, 51)) + Utf8(Main(kFrench, 52)) +
                  Utf8(Main(kFrench, 53)),
              "/ssminh");
}

TEST(StringTables, ButtonLabelsAndMarkers) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        for (int slot : {kSlotPlay, kSlotLaunching}) {
            const std::wstring_view label = Main(language, slot);
            // Counting capitals keeps a label made only of dots or digits from passing: such
            // characters are neither lower nor upper case, like the dots in "LAUNCHING...".
            int upper = 0;
            for (wchar_t c : label) {
                EXPECT_FALSE(IsLowerLetter(static_cast<char32_t>(c))) << Utf8(label);
                upper += IsUpperLetter(static_cast<char32_t>(c)) ? 1 : 0;
            }
            EXPECT_GT(upper, 0) << Utf8(label);
        }
        const std::wstring_view retry = Main(language, kSlotRetry);
        // Without this, size() - 2 would wrap on a shorter text and substr would throw.
        ASSERT_GE(retry.size(), 2u);
        EXPECT_EQ(retry.substr(retry.size() - 2), L" ›") << Utf8(retry);
        // The name has to appear in Latin letters in the Russian and Greek taglines as well.
        EXPECT_NE(Main(language, kSlotTagline).find(L"Arvenhal"), std::wstring_view::npos)
            << Utf8(Main(language, kSlotTagline));
    }
}

// Slot 20 quotes the label in slot 21, so the two have to be changed together. Slot 47 is the
// plural of the "Window" in slot 48, not the name of the platform.
TEST(StringTables, EnglishMainTexts) {
    static constexpr SlotText kExpected[] = {
        {1, L"Checking for updates…"},
        {2, L"Checking files"},
        {3, L" file| files"},
        {4, L"Downloading updates"},
        {5, L"Speed "},
        {6, L"Left "},
        {7, L"The game is up to date"},
        {8, L"Version "},
        {9, L"Update failed: "},
        {10, L"You can still play."},
        {11, L"Error: "},
        {12, L"Check your connection and try again."},
        {13, L"New launcher: restarting…"},
        {14, L"Retry ›"},
        {15, L"PLAY"},
        {16, L"Visit the website"},
        {17, L"Join the Discord"},
        {18, L"Server online"},
        {19, L"Server offline"},
        {20, L"Unable to start the game. Use “Check and repair files”."},
        {21, L"Check and repair files"},
        {22, L"Open the game folder"},
        {23, L"Language"},
        {24, L"launcher"},
        {25, L"invalid address"},
        {26, L"connection lost"},
        {27, L"cannot write"},
        {28, L"response "},
        {29, L"update server unreachable"},
        {30, L"cannot write to the game folder"},
        {31, L"damaged file received, try again"},
        {32, L"file in use: close the game and try again"},
        {33, L"unsigned file list: update refused"},
        {34, L"file list older than the installed version: refused"},
        {35, L"GB"},
        {36, L"MB"},
        {37, L"KB"},
        {38, L"."},
        {39, L"LAUNCHING..."},
        {40, L"Starting the game"},
        {41, L"Starting…"},
        {42, L"Preparing the graphics engine…"},
        {43, L"Loading game data…"},
        {44, L"Opening…"},
        {45, L"Protected by Easy Anti-Cheat"},
        {46, L"Starting Easy Anti-Cheat protection…"},
        {47, L"Windows"},
        {48, L"Window %d / %d"},
        {49, L"Only one account per PC gets the loot."},
        {50, L"/s"},
        {51, L"s"},
        {52, L"min"},
        {53, L"h"},
    };
    // Ties the list to the table's size: 53 expectations for 54 slots. Slot 0, the tagline, is
    // left out here and checked only for the name it contains.
    static_assert(std::size(kExpected) == kMainStringCount - 1);
    for (const SlotText& e : kExpected) {
        SCOPED_TRACE(Where("main", kEnglish, e.slot));
        EXPECT_EQ(Utf8(Main(kEnglish, e.slot)), Utf8(e.text));
    }
}

TEST(StringTables, EnglishSettingsTexts) {
    // The position in the list is the slot number. Repeated words are separate slots, as "Low" is
    // at 22 and at 28, so removing one would shift all that follow.
    static constexpr const wchar_t* kExpected[kSettingsStringCount] = {
        L"Settings",
        L"Display",
        L"Graphics",
        L"Sound",
        L"Screen",
        L"Mode",
        L"Windowed",
        L"Borderless",
        L"Fullscreen",
        L"Resolution",
        L"Smoothness",
        L"V-sync",
        L"Yes",
        L"No",
        L"Max FPS",
        L"View",
        L"Field of view",
        L"Normal",
        L"Wide",
        L"Very wide",
        L"Preset",
        L"Quality",
        L"Low",
        L"Medium",
        L"High",
        L"Custom",
        L"Shadows",
        L"None",
        L"Low",
        L"Medium",
        L"High",
        L"Anti-aliasing",
        L"View distance",
        L"Near",
        L"Medium",
        L"Far",
        L"Effects",
        L"Fog",
        L"Post-processing",
        L"On",
        L"Off",
        L"Animated water",
        L"On",
        L"Off",
        L"Wind in trees",
        L"Portals",
        L"Modern",
        L"Original",
        L"Hover outline",
        L"Volume",
        L"Music",
        L"Sound effects",
        L"Default",
        L"Cancel",
        L"Apply",
        L"will apply the next time the game starts.",
        L"Advanced effects",
        L"Colour grading",
        L"DISCORD",
        L"Show my activity",
        L"Voice",
        L"Mode",
        L"Push to talk",
        L"Continuous voice",
        L"Voice volume",
        L"Game settings",
        L"Automatic",
    };
    for (int slot = 0; slot < kSettingsStringCount; ++slot) {
        SCOPED_TRACE(Where("settings", kEnglish, slot));
        // A list shorter than the table still compiles and leaves null pointers at its end; this
        // stops before one is read. A longer list is refused by the compiler.
        ASSERT_NE(kExpected[slot], nullptr);
        EXPECT_EQ(Utf8(Setting(kEnglish, slot)), Utf8(kExpected[slot]));
    }
}

TEST(StringTables, FrenchFixedTexts) {
    // Only part of the main table is fixed in French, so there is no size check as for English.
    // Slot 20 repeats the label of slot 21 here too.
    static constexpr SlotText kExpected[] = {
        {20, L"Impossible de lancer le jeu. Utilise « Vérifier et réparer les fichiers »."},
        {21, L"Vérifier et réparer les fichiers"},
        {22, L"Ouvrir le dossier du jeu"},
        {24, L"lanceur"},
        {25, L"adresse invalide"},
        {26, L"connexion coupée"},
        {27, L"écriture impossible"},
        {28, L"réponse "},
        {29, L"serveur de mise à jour injoignable"},
        {30, L"impossible d'écrire dans le dossier du jeu"},
        {31, L"fichier reçu abîmé, réessaie"},
        {32, L"fichier utilisé : ferme le jeu puis réessaie"},
        {38, L","},
        {47, L"Fenêtres"},
        {48, L"Fenêtre %d / %d"},
        {49, L"Un seul compte par PC reçoit le butin."},
    };
    for (const SlotText& e : kExpected) {
        SCOPED_TRACE(Where("main", kFrench, e.slot));
        EXPECT_EQ(Utf8(Main(kFrench, e.slot)), Utf8(e.text));
    }
}

TEST(StringTables, SettingsTitleAndRestartNoteInEveryLanguage) {
    struct Row {
        const wchar_t* title; // slot 65
        const wchar_t* note;  // slot 55
    };
    // Rows follow the order of kLanguageCodes. A missing row would leave null pointers that Utf8
    // cannot take, so a new language needs its row here.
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
        SCOPED_TRACE(kLanguageCodes[language]);
        EXPECT_EQ(Utf8(Setting(language, kSettingsSlotTitle)), Utf8(kExpected[language].title));
        EXPECT_EQ(Utf8(Setting(language, kSettingsSlotRestartNote)), Utf8(kExpected[language].note));
    }
}

TEST(StringTables, DiscordHeaderAndLowerCaseRestartNote) {
    for (int language = 0; language < kLanguageCount; ++language) {
        SCOPED_TRACE(kLanguageCodes[language]);
        EXPECT_EQ(Utf8(Setting(language, kSettingsSlotDiscord)), "DISCORD");
        const std::wstring_view note = Setting(language, kSettingsSlotRestartNote);
        // front() on an empty view is undefined, so the emptiness check has to stop the test
        // first.
        ASSERT_FALSE(note.empty());
        EXPECT_TRUE(IsLowerLetter(static_cast<char32_t>(note.front()))) << Utf8(note);
    }
}

TEST(StringTables, TranslationsAreNotCopies) {
    for (int language = 0; language < kLanguageCount; ++language) {
        // Starting after the first language visits each pair once: 78 pairs for thirteen
        // languages. English, at index 0, is therefore always the first of its pairs.
        for (int other = language + 1; other < kLanguageCount; ++other) {
            SCOPED_TRACE(std::string(kLanguageCodes[language]) + " / " + kLanguageCodes[other]);
            int mainDifferences = 0;
            for (int slot = 0; slot < kMainStringCount; ++slot) {
                // Compares the characters of two views, not the addresses of the texts, so
                // identical wording stored twice counts as equal.
                mainDifferences += Main(language, slot) != Main(other, slot) ? 1 : 0;
            }
            int settingsDifferences = 0;
            for (int slot = 0; slot < kSettingsStringCount; ++slot) {
                settingsDifferences += Setting(language, slot) != Setting(other, slot) ? 1 : 0;
            }
            // A single differing text is enough between two translations; this catches a row
            // copied whole from another language.
            EXPECT_GT(mainDifferences, 0);
            EXPECT_GT(settingsDifferences, 0);
            if (language == kEnglish) {
                // Loanwords (units, "Discord", "Server online"...) may stay
                // as in English; the bulk of a row must be translated.
                EXPECT_GE(mainDifferences, 40);
                // Of the 67 settings texts, at most 12 may equal the English; the main table's
                // limit of 40 out of 54 allows 14. Adding texts that stay in English uses up this
                // margin.
                EXPECT_GE(settingsDifferences, 55);
            }
        }
    }
}

} // namespace
