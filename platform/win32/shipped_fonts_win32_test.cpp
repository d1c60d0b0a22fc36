// The shipped font files against every text the window can show: each text,
// in each language, has all its characters in the font file of the family it
// ends up drawn in. Reads the fonts the win64 tree fetched into its
// launcher-res\ beside this program, and the demo patch notes from the
// source tree. Greek is drawn in the system's "Segoe UI" and is not checked.
#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/text.h"
#include "platform/system.h"
#include "render/font_coverage.h"
#include "render/patch_notes.h"
#include "render/text_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ShippedFonts {
    CharacterMap sansRegular, sansBold, serif;
};

std::wstring ResourceFolder() {
    const std::wstring exe = plat::ModulePath();
    return exe.substr(0, exe.find_last_of(L'\\') + 1) + L"launcher-res\\";
}

bool ReadFont(const wchar_t* name, CharacterMap* map) {
    std::string bytes;
    return ReadWholeFile(ResourceFolder() + name, 33554431, &bytes) && ReadCharacterMap(bytes, map);
}

// A text as it may be drawn: in the sans (regular or bold) wherever the
// layout asks for it, and in whatever a serif request resolves to.
void ExpectDrawable(const ShippedFonts& fonts, const std::wstring& text, const std::string& where) {
    EXPECT_TRUE(MapsEveryCharacter(fonts.sansRegular, text))
        << where << ": PT Sans regular lacks a character of \"" << Utf8FromWide(text) << "\"";
    EXPECT_TRUE(MapsEveryCharacter(fonts.sansBold, text))
        << where << ": PT Sans bold lacks a character of \"" << Utf8FromWide(text) << "\"";
    const std::wstring_view family = FontFamilyFor(kSerif, text);
    const CharacterMap& drawnIn = family == kSerif ? fonts.serif : fonts.sansBold;
    EXPECT_TRUE(MapsEveryCharacter(drawnIn, text))
        << where << ": a serif request is drawn in " << Utf8FromWide(family)
        << ", which lacks a character of \"" << Utf8FromWide(text) << "\"";
}

std::vector<std::wstring> DemoNotesTexts(const char* code) {
    std::string bytes;
    const std::wstring path = WideFromAscii(std::string("Z:") + ARVENHAL_SOURCE_DIR +
                                            "/resources/demo/patchnotes/" + code + ".txt");
    if (!ReadWholeFile(path, 1 << 20, &bytes)) return {};
    PatchNotes notes = ParsePatchNotes(bytes, L"https://");
    std::vector<std::wstring> texts{notes.tag, notes.title, notes.linkLabel};
    for (const PatchNoteItem& item : notes.items) {
        texts.push_back(item.head);
        texts.push_back(item.text);
    }
    return texts;
}

} // namespace

TEST(ShippedFontsTest, EveryTextHasItsGlyphsInEveryLanguage) {
    ShippedFonts fonts;
    ASSERT_TRUE(ReadFont(L"PTSans-Regular.ttf", &fonts.sansRegular)) << Utf8FromWide(ResourceFolder());
    ASSERT_TRUE(ReadFont(L"PTSans-Bold.ttf", &fonts.sansBold));
    ASSERT_TRUE(ReadFont(L"Quattrocento-Bold.ttf", &fonts.serif));
    ReadSerifCharacterMap(ResourceFolder() + L"Quattrocento-Bold.ttf");

    const int saved = g_launcher.language;
    for (int language = 0; language < kLanguageCount; ++language) {
        const std::string code = kLanguages[language].code;
        if (kLanguages[language].fonts == FontRule::SystemFont) continue; // drawn in the system's font
        g_launcher.language = language;
        for (int slot = 0; slot < kMainStringCount; ++slot)
            ExpectDrawable(fonts, MainString(static_cast<MainText>(slot)),
                           code + " main " + std::to_string(slot));
        for (int slot = 0; slot < kSettingsStringCount; ++slot) {
            const std::wstring text = SettingsString(static_cast<SettingsText>(slot));
            ExpectDrawable(fonts, text, code + " settings " + std::to_string(slot));
            // Section headers are drawn in capitals.
            ExpectDrawable(fonts, UpperCaseFor(kLanguages[language].upperCase, text),
                           code + " settings " + std::to_string(slot) + " upper");
        }
        ExpectDrawable(fonts, kLanguages[language].name, code + " language name");
    }
    g_launcher.language = saved;

    for (const char* code : {"en", "fr", "de"}) {
        const std::vector<std::wstring> texts = DemoNotesTexts(code);
        ASSERT_FALSE(texts.empty()) << code;
        for (const std::wstring& text : texts)
            ExpectDrawable(fonts, text, std::string("demo notes ") + code);
    }
}

// The serif file has almost no Latin Extended-A: the substitution is what
// keeps Romanian, Polish, Czech, Hungarian and Turkish titles whole.
TEST(ShippedFontsTest, SerifTextsWithLettersTheSerifLacksAreDrawnInTheSans) {
    ReadSerifCharacterMap(ResourceFolder() + L"Quattrocento-Bold.ttf");
    const int saved = g_launcher.language;
    g_launcher.language = 0;
    EXPECT_EQ(std::wstring_view(FontFamilyFor(kSerif, L"Game settings")), kSerif);
    EXPECT_EQ(std::wstring_view(FontFamilyFor(kSerif, L"Set\u0103ri joc")), kSans);       // ă
    EXPECT_EQ(std::wstring_view(FontFamilyFor(kSerif, L"Ustawienia gry \u0142")), kSans); // ł
    EXPECT_EQ(std::wstring_view(FontFamilyFor(kSans, L"Set\u0103ri joc")), kSans);
    g_launcher.language = saved;
}
