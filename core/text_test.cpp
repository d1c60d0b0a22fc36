/*
 * Checks the text helpers: conversion between UTF-8 and wide strings, number parsing and printing,
 * string comparison and language-aware capitals. The tests share no state. Most walk a table of
 * inputs and expected results and stream the input into the failure message, so a failing row can
 * be told from its neighbours. The last test leaves hand-picked words and runs over the real
 * localization tables, with the C library's Unicode tables as a second source for the expected
 * result.
 */
#include "core/text.h"

#include "core/localization.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

TEST(Text, Utf8RoundTripAndReplacement) {
    EXPECT_EQ(WideFromUtf8("d\xC3\xA9marrage"), L"démarrage");
    // The expected literal is split before its last "e" because "e" is a hex digit: written in one
    // piece, the escape \xA9 would swallow it.
    EXPECT_EQ(Utf8FromWide(L"copie cachée"), "copie cach\xC3\xA9"
                                             "e");
    EXPECT_EQ(WideFromUtf8("\xCE\x95\xCE\xBB"), L"Ελ");
    // Invalid sequences: a lone continuation byte, an overlong form, a cut
    // sequence at the end; each maximal bad subpart is one U+FFFD.
    EXPECT_EQ(WideFromUtf8("a\x80"
                           "b"),
              L"a\uFFFDb");
    // C0 can never begin a sequence, so C0 and AF are two separate bad bytes and give two
    // replacements. In the next check E2 82 is a proper start of a three-byte sequence, so both
    // bytes together give one.
    EXPECT_EQ(WideFromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(WideFromUtf8("x\xE2\x82"), L"x\uFFFD");
    EXPECT_EQ(WideFromUtf8("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD"); // a surrogate is not UTF-8
    // Compared as UTF-8 bytes after the round trip, so the check holds whether the character takes
    // one wide unit or a surrogate pair.
    EXPECT_EQ(Utf8FromWide(WideFromUtf8("\xF0\x9F\x8E\xAE")), "\xF0\x9F\x8E\xAE");
}

// The rows fix the edges callers may rely on: leading white space and a plus sign are skipped,
// reading stops at the first non-digit, and no digits at all gives 0. A minus sign negates in
// unsigned arithmetic, so "-1" becomes UINT64_MAX. Overflow clamps instead of wrapping: 2^64 gives
// UINT64_MAX, not 0.
TEST(Text, ParseUnsignedDecimalReadsLikeStrtoull) {
    struct Case {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"42", 42},
        {"  \t7x", 7},
        {"+5", 5},
        {"-1", UINT64_MAX},
        {"", 0},
        {"abc", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", UINT64_MAX},
        {"99999999999999999999999", UINT64_MAX},
        {"007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseUnsignedDecimal(c.text), c.value) << c.text;
}

TEST(Text, FormattingAndOrder) {
    EXPECT_EQ(DecimalFromUnsigned(0), "0");
    EXPECT_EQ(DecimalFromUnsigned(18446744073709551615ULL), "18446744073709551615");
    const uint8_t bytes[] = {0x00, 0xAB, 0x0F};
    // Two lower-case digits per byte, with leading zeros kept, so the text is twice as long as the
    // byte count.
    EXPECT_EQ(HexFromBytes(bytes, 3), "00ab0f");
    EXPECT_EQ(FormatShort(32, L"%ls : %d", L"Windows", 2), L"Windows : 2");
    // The size counts the terminator: 6 leaves room for five characters, hence "trunc".
    EXPECT_EQ(FormatShort(6, L"%ls", L"truncated"), L"trunc");
    // UTF-16 order: a supplementary character (surrogates D800-DFFF) sorts
    // before U+E000..U+FFFF, unlike plain code point order.
    EXPECT_LT(CompareUtf16(L"\U0001F3AE", L"\uFF21"), 0);
    EXPECT_LT(CompareUtf16(L"Abc", L"abc"), 0);
    EXPECT_TRUE(EqualsIgnoreCaseAscii(L"ARVENHAL.exe", L"arvenhal.EXE"));
    // One name is a prefix of the other here, so a comparison that stopped at the shorter length
    // would wrongly call them equal.
    EXPECT_FALSE(EqualsIgnoreCaseAscii(L"Arvenhal.exe", L"Arvenhal.ex"));
}

// Values outside the 32-bit range clamp to its nearest end. The sign must touch the first digit,
// so "- 1" is 0. The row of many zeros before a 5 shows that overflow is judged by value and not
// by the number of digits.
TEST(Text, IntFromDecimalReadsLikeAtoi) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"1920", 1920},
        {"  -7", -7},
        {"\t+3x", 3},
        {"\r\n\v\f 12", 12},
        {"", 0},
        {"x1", 0},
        {"- 1", 0},
        {"1 2", 1},
        {"0.57", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
        {"0000000000000000000000000000005", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntFromDecimal(c.text), c.value) << c.text;
}

// The results are compared exactly, so each must be the same double as the compiler's literal. A
// comma does not act as a decimal point, so "0,5" stops after the 0. An exponent mark without
// digits is left unread ("1e" is 1), and "0x" without hex digits is just its leading 0. Hex
// fractions count in sixteenths: "0X.8" is 8/16.
TEST(Text, DoubleFromDecimalReadsLikeAtofInTheCLocale) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0.57", 0.57},      {"  +0.5", 0.5},
        {"-0.25", -0.25},    {".5", 0.5},
        {"5.", 5.0},         {"1e-1", 0.1},
        {"7", 7.0},          {"2.5E1x", 25.0},
        {"1e", 1.0},         {"0,5", 0.0},
        {"", 0.0},           {"abc", 0.0},
        {"-", 0.0},          {".", 0.0},
        {"0x1p-1", 0.5},     {"0X.8", 0.5},
        {"0x", 0.0},         {"0xg", 0.0},
        {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL},
        {"1e-999", 0.0},     {"0x1p99999", HUGE_VAL},
        {"INF", HUGE_VAL},   {"-infinity", -HUGE_VAL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoubleFromDecimal(c.text), c.value) << c.text;
    // NaN is unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(DoubleFromDecimal("nan")));
    // Out of range without an exponent: 400 places after the point, or
    // before it; and a mantissa far too small brought up by its exponent.
    EXPECT_EQ(DoubleFromDecimal("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(DoubleFromDecimal("1" + std::string(400, '0')), HUGE_VAL);
    // The mantissa alone is 2.5e-401, which a double can only hold as 0; with e401 applied it is
    // 2.5. Rounding the mantissa before the exponent is applied would therefore lose the value.
    EXPECT_EQ(DoubleFromDecimal("0." + std::string(400, '0') + "25e401"), 2.5);
    EXPECT_EQ(DoubleFromDecimal("0.1e-330"), 0.0);
}

TEST(Text, UpperCaseFollowsTheLanguage) {
    struct Case {
        const char* language;
        const wchar_t* text;
        const wchar_t* upper;
    } cases[] = {
        {"en", L"Screen", L"SCREEN"},
        {"tr", L"Ses düzeyi", L"SES DÜZEY\u0130"}, // dotted capital I
        {"tr", L"Sesli sohbet", L"SESL\u0130 SOHBET"},
        {"tr", L"Akıcılık", L"AKICILIK"},
        {"en", L"Ses düzeyi", L"SES DÜZEYI"},
        {"el", L"Ομαλότητα", L"ΟΜΑΛΟΤΗΤΑ"},
        {"el", L"Ένταση", L"ΕΝΤΑΣΗ"},
        {"el", L"Φωνή", L"ΦΩΝΗ"},
        {"el", L"τσάι", L"ΤΣΑΪ"},   // no diphthong once the accent is gone
        {"el", L"Μαΐου", L"ΜΑΪΟΥ"}, // the diaeresis stays
        {"el", L"ρολόι", L"ΡΟΛΟΪ"},
        {"el", L"ένας είναι", L"ΕΝΑΣ ΕΙΝΑΙ"}, // a real diphthong stays one
        {"en", L"Ένταση", L"ΈΝΤΑΣΗ"},         // other languages keep Greek accents
        {"de", L"Lautstärke Straße", L"LAUTSTÄRKE STRASSE"},
        {"ru", L"Громкость ёж", L"ГРОМКОСТЬ ЁЖ"},
        {"ro", L"Setări țară și", L"SETĂRI ȚARĂ ȘI"},
        {"pl", L"Głośność źdźbło", L"GŁOŚNOŚĆ ŹDŹBŁO"},
        {"cs", L"Nastavení hry řů", L"NASTAVENÍ HRY ŘŮ"},
        {"hu", L"Hangerő ű", L"HANGERŐ Ű"},
        {"fr", L"Écran fluidité", L"ÉCRAN FLUIDITÉ"},
        {"en", L"DISCORD 4× 100 %", L"DISCORD 4× 100 %"},
    };
    // The rule is reached through the language code, so a row also fails when the code leads to
    // the wrong language entry.
    for (const Case& c : cases)
        EXPECT_EQ(UpperCaseFor(LanguageAt(LanguageIndexFromCode(c.language)).upperCase, c.text), c.upper)
            << c.language << " " << Utf8FromWide(c.text);
}

// Every text of the settings panel comes out without a small letter, and,
// outside Turkish and Greek, exactly as the C library's Unicode tables
// capitalise it letter by letter (ß aside).
TEST(Text, UpperCaseCoversEveryLetterOfTheSettingsTexts) {
    // A locale object of its own, passed to the _l functions, leaves the process-wide locale
    // untouched for the other tests.
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Stops the test here, because the _l functions may not be called with a null locale.
    ASSERT_NE(unicode, static_cast<locale_t>(nullptr));
    for (int language = 0; language < kLanguageCount; ++language) {
        const char* code = kLanguages[language].code;
        for (int slot = 0; slot < kSettingsStringCount; ++slot) {
            const std::wstring text = kLanguages[language].texts->settings.texts[slot];
            const std::wstring upper = UpperCaseFor(kLanguages[language].upperCase, text);
            for (wchar_t c : upper)
                EXPECT_FALSE(iswlower_l(static_cast<wint_t>(c), unicode)) << code << " " << slot;
            // These texts have no letter-by-letter answer: Turkish i takes a dotted capital, Greek
            // drops its accents, and ß becomes two letters while towupper_l returns one. They
            // still went through the small-letter check above.
            if (std::string_view(code) == "tr" || std::string_view(code) == "el" ||
                text.find(L'\u00DF') != std::wstring::npos)
                continue;
            std::wstring expected;
            for (wchar_t c : text)
                expected.push_back(static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode)));
            EXPECT_EQ(upper, expected) << code << " " << slot;
        }
    }
    freelocale(unicode);
}
