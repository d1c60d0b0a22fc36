// Conversions and small text utilities; see text.h.
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <limits>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

// Decodes the sequence starting at `s[i]` and returns how many bytes it
// takes. When the bytes are not well formed (an overlong form, a surrogate,
// more than U+10FFFF, a cut sequence) `*ok` is false and the count covers the
// maximal ill-formed subpart, which becomes one replacement character.
size_t DecodeOne(std::string_view s, size_t i, char32_t* cp, bool* ok) {
    *ok = false;
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        *cp = b0;
        *ok = true;
        return 1;
    }
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        *cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        *cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        *cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return k;
        uint8_t b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return k;
        *cp = (*cp << 6) | (b & 0x3F);
    }
    *ok = true;
    return need + 1;
}

} // namespace

std::wstring WideFromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp;
        bool ok;
        size_t n = DecodeOne(bytes, i, &cp, &ok);
        AppendCodePoint(out, ok ? cp : kReplacement);
        i += n;
    }
    return out;
}

std::string Utf8FromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
                char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::wstring WideFromAscii(std::string_view ascii) {
    std::wstring out;
    out.reserve(ascii.size());
    for (char c : ascii)
        out.push_back(static_cast<uint8_t>(c) < 0x80 ? static_cast<wchar_t>(c)
                                                     : static_cast<wchar_t>(kReplacement));
    return out;
}

uint64_t ParseUnsignedDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    if (overflow) return UINT64_MAX;
    return negative ? (0 - value) : value;
}

std::string DecimalFromUnsigned(uint64_t value) {
    char buf[24];
    size_t n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::string(std::string_view(buf, n).rbegin(), std::string_view(buf, n).rend());
}

std::string HexFromBytes(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::wstring FormatShort(size_t capacity, const wchar_t* format, ...) {
    if (capacity == 0) return {};
    std::vector<wchar_t> buf(capacity, L'\0');
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buf.data(), capacity, format, args);
    va_end(args);
    if (n < 0) {
        // Too long (or an encoding error): keep what fitted.
        buf[capacity - 1] = L'\0';
    }
    return std::wstring(buf.data());
}

int CompareUtf16(std::wstring_view a, std::wstring_view b) {
    if constexpr (sizeof(wchar_t) == 2) {
        int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
        // Map each code point to the first UTF-16 code unit it would produce;
        // ties between two supplementary characters fall back to the code point.
        auto key = [](wchar_t w) -> uint32_t {
            uint32_t cp = static_cast<uint32_t>(w);
            return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
        };
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            uint32_t ka = key(a[i]), kb = key(b[i]);
            if (ka != kb) return ka < kb ? -1 : 1;
            if (a[i] != b[i]) return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]) ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
}

bool EqualsIgnoreCaseAscii(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// ============================================================ [Numbers]

namespace {

// The C library's isspace in the "C" locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a number that from_chars found out of range (the text from `s` to
// `end`, no sign) is too large rather than too small: its first significant
// digit's place plus its exponent is above zero.
bool TooLarge(const char* s, const char* end, bool hex) {
    auto isDigit = [hex](char c) { return hex ? IsHexDigit(c) : c >= '0' && c <= '9'; };
    int64_t place = 0; // of the first significant digit: 0 units, 1 tens, -1 tenths
    bool seen = false, point = false;
    const char* p = s;
    for (; p < end && (isDigit(*p) || (*p == '.' && !point)); ++p) {
        if (*p == '.') {
            point = true;
        } else if (!seen) {
            if (point) --place;
            seen = *p != '0';
        } else if (!point) {
            ++place;
        }
    }
    int64_t exponent = 0;
    if (p < end && (*p == (hex ? 'p' : 'e') || *p == (hex ? 'P' : 'E'))) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), int64_t{1} << 40);
        if (negative) exponent = -exponent;
    }
    return (hex ? 4 * place : place) + exponent > 0;
}

} // namespace

int32_t IntFromDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    value = negative ? -value : std::min<int64_t>(value, kLimit - 1);
    return static_cast<int32_t>(value);
}

double DoubleFromDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    // from_chars reads what strtod reads after the sign, except the "0x" of
    // the hexadecimal form, which is taken off here.
    bool hex = end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
               (IsHexDigit(begin[2]) || (begin[2] == '.' && end - begin > 3 && IsHexDigit(begin[3])));
    if (hex) begin += 2;
    double value = 0;
    const std::from_chars_result r =
        std::from_chars(begin, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) value = 0;
    if (r.ec == std::errc::result_out_of_range) value = TooLarge(begin, r.ptr, hex) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

// ======================================================== [Upper case]

namespace {

// The simple capital of one letter of the Latin, Greek and Cyrillic blocks
// the languages use; anything else is returned unchanged.
wchar_t CapitalOf(wchar_t c) {
    const uint32_t u = static_cast<uint32_t>(c);
    auto odd = [u] { return (u & 1) != 0; };
    if (u >= 'a' && u <= 'z') return static_cast<wchar_t>(u - 32);
    if (u == 0xB5) return 0x39C; // micro sign: Greek mu
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<wchar_t>(u - 32);
    if (u == 0xFF) return 0x178;
    if (u == 0x131) return L'I'; // dotless i
    if (u == 0x17F) return L'S'; // long s
    // Latin Extended-A and -B: pairs of capital then small letter, or small
    // then capital where the pairs shift after a single letter.
    if ((u >= 0x100 && u <= 0x137 && odd()) || (u >= 0x139 && u <= 0x148 && !odd()) ||
        (u >= 0x14A && u <= 0x177 && odd()) || (u >= 0x179 && u <= 0x17E && !odd()) ||
        (u >= 0x200 && u <= 0x21F && odd()) || (u >= 0x222 && u <= 0x233 && odd()))
        return static_cast<wchar_t>(u - 1);
    // Greek.
    if (u == 0x3AC) return 0x386;
    if (u >= 0x3AD && u <= 0x3AF) return static_cast<wchar_t>(u - 37);
    if (u == 0x3C2) return 0x3A3; // final sigma
    if (u >= 0x3B1 && u <= 0x3CB) return static_cast<wchar_t>(u - 32);
    if (u == 0x3CC) return 0x38C;
    if (u == 0x3CD || u == 0x3CE) return static_cast<wchar_t>(u - 63);
    // Cyrillic.
    if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 32);
    if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 80);
    if ((u >= 0x460 && u <= 0x481 && odd()) || (u >= 0x48A && u <= 0x4BF && odd()))
        return static_cast<wchar_t>(u - 1);
    return c;
}

// Greek capitals without their tonos; the diaeresis stays.
wchar_t GreekWithoutTonos(wchar_t c) {
    switch (static_cast<uint32_t>(c)) {
    case 0x386:
        return 0x391;
    case 0x388:
        return 0x395;
    case 0x389:
        return 0x397;
    case 0x38A:
        return 0x399;
    case 0x38C:
        return 0x39F;
    case 0x38E:
        return 0x3A5;
    case 0x38F:
        return 0x3A9;
    case 0x390:
        return 0x3AA; // iota with diaeresis and tonos
    case 0x3B0:
        return 0x3AB; // upsilon with diaeresis and tonos
    default:
        return c;
    }
}

// The vowels with tonos (small or capital) that would read as the first half
// of a diphthong with a following iota (αι, ει, οι, υι) or upsilon (αυ, ευ,
// ηυ, ου) once the accent is gone.
bool StressedBeforeIota(wchar_t c) {
    const uint32_t u = static_cast<uint32_t>(c);
    return u == 0x3AC || u == 0x3AD || u == 0x3CC || u == 0x3CD || u == 0x386 || u == 0x388 || u == 0x38C ||
           u == 0x38E;
}
bool StressedBeforeUpsilon(wchar_t c) {
    const uint32_t u = static_cast<uint32_t>(c);
    return u == 0x3AC || u == 0x3AD || u == 0x3AE || u == 0x3CC || u == 0x386 || u == 0x388 || u == 0x389 ||
           u == 0x38C;
}

} // namespace

std::wstring FileNameKey(std::wstring_view name) {
    std::wstring key(name);
    for (wchar_t& c : key)
        c = CapitalOf(c);
    return key;
}

std::wstring UpperCaseFor(UpperCaseRule rule, std::wstring_view text) {
    const bool turkish = rule == UpperCaseRule::DottedCapitalI;
    const bool greek = rule == UpperCaseRule::GreekNoAccents;
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (turkish && c == L'i') {
            out.push_back(static_cast<wchar_t>(0x130));
        } else if (c == static_cast<wchar_t>(0xDF)) {
            out += L"SS";
        } else if (greek) {
            wchar_t capital = GreekWithoutTonos(CapitalOf(c));
            // "τσάι" is two syllables; without the accent "ΤΣΑΙ" would read
            // as one, so the iota takes a diaeresis: "ΤΣΑΪ".
            const uint32_t u = static_cast<uint32_t>(c);
            if (i > 0 && (u == 0x3B9 || u == 0x399) && StressedBeforeIota(text[i - 1])) capital = 0x3AA;
            if (i > 0 && (u == 0x3C5 || u == 0x3A5) && StressedBeforeUpsilon(text[i - 1])) capital = 0x3AB;
            out.push_back(capital);
        } else {
            out.push_back(CapitalOf(c));
        }
    }
    return out;
}
