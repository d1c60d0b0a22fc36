// Text helpers shared by every subsystem: UTF-8 <-> wide conversion, the
// unsigned decimal reading used by the file list, the install state and the
// small configuration files, line splitting, and short printf-style wide
// formatting.
//
// Wide text is std::wstring: UTF-16 on Windows (wchar_t is 16 bits there) and
// UTF-32 on the Linux host build. Characters outside the Basic Multilingual
// Plane are the only place where the two differ; CompareUtf16 gives the
// Windows order on both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Decodes UTF-8; every invalid or truncated sequence becomes U+FFFD, as the
// system's UTF-8 code page conversion does.
std::wstring WideFromUtf8(std::string_view bytes);

// Encodes wide text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// Wide text from plain ASCII bytes (codes, numbers); bytes >= 0x80 become U+FFFD.
std::wstring WideFromAscii(std::string_view ascii);

// Reads an unsigned 64-bit decimal number the way strtoull does with base 10:
// leading white space skipped, an optional '+' or '-' ('-' negates modulo
// 2^64), digits up to the first other character, no digits gives 0, and a
// value above 2^64 - 1 gives 2^64 - 1.
uint64_t ParseUnsignedDecimal(std::string_view text);

// Decimal digits of a value, no sign, no leading zeros ("0" for zero).
std::string DecimalFromUnsigned(uint64_t value);

// Lower-case hexadecimal, two characters per byte.
std::string HexFromBytes(const uint8_t* bytes, size_t count);

// printf-style formatting into a buffer of `capacity` wide characters,
// terminator included; longer results are cut to fit. Use %ls for wide text.
std::wstring FormatShort(size_t capacity, const wchar_t* format, ...);

// Compares two wide strings as sequences of UTF-16 code units (<0, 0, >0).
int CompareUtf16(std::wstring_view a, std::wstring_view b);

struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return CompareUtf16(a, b) < 0; }
};

// ASCII-only case-insensitive equality, for file and executable names.
bool EqualsIgnoreCaseAscii(std::wstring_view a, std::wstring_view b);

// The text with every letter in its simple capital (one character for one,
// so "ß" stays), the way Windows compares file names: two names that
// give the same key name the same file.
std::wstring FileNameKey(std::wstring_view name);

// The lines of a text, split at LF: every line without its LF, the text
// after the last LF as a last line when it is not empty. A CR before the LF
// stays (see WithoutCarriageReturn): "a\r\nb\n\nc" gives "a\r", "b", "", "c".
std::vector<std::string_view> SplitLines(std::string_view bytes);
// The line without one trailing CR.
std::string_view WithoutCarriageReturn(std::string_view line);

// The C library's atoi as the game client reads its settings: leading white
// space (space, tab, LF, VT, FF, CR) skipped, an optional sign, decimal
// digits up to the first other character; no digits gives 0. A value beyond
// the 32-bit range gives the nearest limit, as the Windows C library does.
int32_t IntFromDecimal(std::string_view text);

// The C library's atof in the "C" locale, whatever the process locale: the
// separator is always ".", so "0,5" reads as 0. White space and a sign as
// above, then a decimal number with an optional exponent, a hexadecimal one
// ("0x1.8p1"), "inf", "infinity" or "nan" in any case; nothing readable gives
// 0. A value too large gives +-HUGE_VAL, one too small +-0.
double DoubleFromDecimal(std::string_view text);

// How a language writes a text in capitals (each language's record names its
// rule). Every rule makes ß "SS".
enum class UpperCaseRule : uint8_t {
    Unset,          // a record without a rule: the tests refuse it
    Plain,          // the capital of each letter
    DottedCapitalI, // Turkish: i becomes the dotted capital İ
    GreekNoAccents, // capitals carry no accents ("Ένταση" gives "ΕΝΤΑΣΗ"); a stressed
                    // vowel before ι or υ keeps them apart with a diaeresis: "τσάι" gives "ΤΣΑΪ"
};

// The text in capitals by a rule. Covers the Latin, Greek and Cyrillic
// letters of the launcher's languages; any other character stays as it is.
std::wstring UpperCaseFor(UpperCaseRule rule, std::wstring_view text);
