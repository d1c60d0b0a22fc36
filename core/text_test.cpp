#include "core/text.h"

#include <gtest/gtest.h>

TEST(Text, Utf8RoundTripAndReplacement) {
    EXPECT_EQ(WideFromUtf8("d\xC3\xA9marrage"), L"démarrage");
    EXPECT_EQ(Utf8FromWide(L"copie cachée"), "copie cach\xC3\xA9"
                                             "e");
    EXPECT_EQ(WideFromUtf8("\xCE\x95\xCE\xBB"), L"Ελ");
    // Invalid sequences: a lone continuation byte, an overlong form, a cut
    // sequence at the end; each maximal bad subpart is one U+FFFD.
    EXPECT_EQ(WideFromUtf8("a\x80"
                           "b"),
              L"a\uFFFDb");
    EXPECT_EQ(WideFromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(WideFromUtf8("x\xE2\x82"), L"x\uFFFD");
    EXPECT_EQ(WideFromUtf8("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD"); // a surrogate is not UTF-8
    EXPECT_EQ(Utf8FromWide(WideFromUtf8("\xF0\x9F\x8E\xAE")), "\xF0\x9F\x8E\xAE");
}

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
    EXPECT_EQ(HexFromBytes(bytes, 3), "00ab0f");
    EXPECT_EQ(FormatShort(32, L"%ls : %d", L"Windows", 2), L"Windows : 2");
    EXPECT_EQ(FormatShort(6, L"%ls", L"truncated"), L"trunc");
    // UTF-16 order: a supplementary character (surrogates D800-DFFF) sorts
    // before U+E000..U+FFFF, unlike plain code point order.
    EXPECT_LT(CompareUtf16(L"\U0001F3AE", L"\uFF21"), 0);
    EXPECT_LT(CompareUtf16(L"Abc", L"abc"), 0);
    EXPECT_TRUE(EqualsIgnoreCaseAscii(L"ARVENHAL.exe", L"arvenhal.EXE"));
    EXPECT_FALSE(EqualsIgnoreCaseAscii(L"Arvenhal.exe", L"Arvenhal.ex"));
}
