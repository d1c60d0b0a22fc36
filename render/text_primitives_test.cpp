/*
 * Tests the text formatting, font choice and drawing helpers against a recording canvas and a fake
 * file system. The language is set through the global launcher state, which has no fixture to
 * restore it here, so each test sets the index it depends on. The serif character map is global
 * too, and its test ends with a failed read that turns the check off again.
 */
#include "render/text_primitives.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/test_font.h"

#include <gtest/gtest.h>

TEST(TextPrimitives, SizeDurationAndPercentTexts) {
    struct Case {
        int language;
        double bytes;
        const wchar_t* text;
    } sizes[] = {
        {0, 2'500'000, L"2.5 MB"}, {0, 1'234'000'000, L"1.23 GB"},  {0, 512, L"1 KB"},
        {0, 999'999, L"1000 KB"},  {0, 1'000'000, L"1.0 MB"},       {0, 999'999'999, L"1000.0 MB"},
        {2, 2'500'000, L"2,5 MB"}, {11, 1'234'000'000, L"1,23 Go"}, {11, 12'400'000, L"12,4 Mo"},
    };
    for (const Case& c : sizes) {
        // The formatter takes no language argument; units and separator follow this global, so it
        // is set before each call.
        g_launcher.language = c.language;
        EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
    }
    struct Duration {
        int64_t seconds;
        const wchar_t* text;
    } durations[] = {{59, L"59 s"},     {60, L"1 min 00"}, {247, L"4 min 07"}, {3599, L"59 min 59"},
                     {3600, L"1 h 00"}, {3900, L"1 h 05"}, {86399, L"23 h 59"}};
    // These three languages share the units "s", "min" and "h", so one table serves them all;
    // Russian has its own and is checked apart.
    for (int language : {0, 2, 11}) {
        g_launcher.language = language;
        for (const Duration& d : durations)
            EXPECT_EQ(DurationText(d.seconds), d.text);
    }
    g_launcher.language = 10; // ru: the units are Russian too
    EXPECT_EQ(DurationText(247), L"4 \u043C\u0438\u043D 07");
    EXPECT_EQ(DurationText(3900), L"1 \u0447 05");
    EXPECT_EQ(PercentText(0.427), L"42 %");
    EXPECT_EQ(PercentText(1.7), L"100 %");
    EXPECT_EQ(PercentText(-0.2), L"0 %");
}

TEST(TextPrimitives, FamilySubstitutionByLanguage) {
    g_launcher.language = 12; // el
    EXPECT_STREQ(FontFamilyFor(kSans), L"Segoe UI");
    EXPECT_STREQ(FontFamilyFor(kSerif), L"Segoe UI");
    g_launcher.language = 10; // ru
    EXPECT_STREQ(FontFamilyFor(kSerif), L"PT Sans");
    EXPECT_STREQ(FontFamilyFor(kSans), L"PT Sans");
    g_launcher.language = 0;
    EXPECT_STREQ(FontFamilyFor(kSerif), L"Quattrocento");
}

// The serif file lacks most of Latin Extended-A: a serif text holding such a
// letter is drawn in the sans, whole, rather than in the serif with holes.
TEST(TextPrimitives, SerifTextWithALetterTheSerifLacksIsDrawnInTheSans) {
    fake::Reset();
    recording::Reset();
    const std::wstring serif = L"C:\\Games\\Arvenhal\\launcher-res\\Quattrocento-Bold.ttf";
    // Covers printable ASCII and the accented Latin-1 letters: é (U+00E9) is in the file, ă
    // (U+0103) and ș (U+0219) are not.
    fake::PutFile(serif, test_font::WithCharacters({{0x20, 0x7E}, {0xC0, 0xFF}}));
    ReadSerifCharacterMap(serif);
    // Romanian keeps the serif by its language rule, so any change of family below comes from the
    // missing letter alone.
    g_launcher.language = 3; // ro
    EXPECT_STREQ(FontFamilyFor(kSerif, L"R\u00E9glages"), kSerif);
    EXPECT_STREQ(FontFamilyFor(kSerif, L"Set\u0103ri joc"), kSans);
    // Only serif requests are checked against the map; a sans request passes through whatever the
    // text holds.
    EXPECT_STREQ(FontFamilyFor(kSans, L"Set\u0103ri joc"), kSans);
    DrawLetterSpaced(L"F\u0103ure\u0219te", kSerif, 13, 0xFFFFE6A0, 480, 214, 3.2f);
    for (const recording::DrawOp& op : recording::Ops())
        EXPECT_EQ(op.family, kSans) << "every letter in the same family";
    g_launcher.language = 12; // el: everything in the system font still
    EXPECT_STREQ(FontFamilyFor(kSerif, L"Set\u0103ri"), kSystemFamily);

    // A failed read has to clear the flag left by the successful one above; otherwise the old map
    // would still send this text to the sans.
    ReadSerifCharacterMap(L"C:\\Games\\Arvenhal\\launcher-res\\missing.ttf");
    g_launcher.language = 3;
    EXPECT_STREQ(FontFamilyFor(kSerif, L"Set\u0103ri joc"), kSerif); // nothing known: as before
}

TEST(TextPrimitives, LetterSpacedWidthCountsSpacesAndTracking) {
    g_launcher.language = 0;
    recording::Reset();
    // The recording measurer makes each character 0.5 x size wide.
    float plain = DrawLetterSpaced(L"AB", kSans, 10, 0xFFFFFFFF, 100, 0, 3);
    EXPECT_FLOAT_EQ(plain, 5 + 3 + 5);
    float spaced = DrawLetterSpaced(L"A B", kSans, 10, 0xFFFFFFFF, 100, 0, 3);
    // The space adds its own advance of 0.32 x 10 = 3.2 and one more gap of 3, so the width grows
    // from 13 to 19.2.
    EXPECT_FLOAT_EQ(spaced - plain, 0.32f * 10 + 3);
    const recording::DrawOp* a = recording::FindText(L"A");
    ASSERT_NE(a, nullptr);
    // The line is centred: the first letter starts half the width, 6.5, to the left of 100.
    EXPECT_FLOAT_EQ(a->rect.x, 100 - plain / 2);
}

TEST(TextPrimitives, UnknownFlagIsPlainWithOutline) {
    recording::Reset();
    // A default record has no bands, which DrawFlag turns into a single plain one; with no emblem
    // nothing else is painted between clip and restore.
    DrawFlag(FlagPattern{}, {0, 0, 20, 14});
    const auto& ops = recording::Ops();
    ASSERT_EQ(ops.size(), 4u); // clip, fill, restore, outline
    EXPECT_EQ(ops[1].color, 0xFF554A3Cu);
    EXPECT_EQ(ops[3].kind, recording::OpKind::OutlineRoundRect);
    EXPECT_EQ(ops[3].color, 0x66000000u);
}
