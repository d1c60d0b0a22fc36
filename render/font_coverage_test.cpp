#include "render/font_coverage.h"

#include "render/test_font.h"

#include <gtest/gtest.h>

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

struct Segment {
    uint32_t start, end, delta;
    std::vector<uint32_t> glyphs; // through the glyph array when not empty
};

// A format 4 subtable: the segments, then the 0xFFFF end segment.
std::string Format4(std::vector<Segment> segments) {
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});
    const uint32_t n = static_cast<uint32_t>(segments.size());
    std::string table;
    test_font::Put16(&table, 4);
    test_font::Put16(&table, 0); // length, not read
    test_font::Put16(&table, 0);
    test_font::Put16(&table, 2 * n);
    test_font::Put16(&table, 0);
    test_font::Put16(&table, 0);
    test_font::Put16(&table, 0);
    for (const Segment& s : segments)
        test_font::Put16(&table, s.end);
    test_font::Put16(&table, 0);
    for (const Segment& s : segments)
        test_font::Put16(&table, s.start);
    for (const Segment& s : segments)
        test_font::Put16(&table, s.delta);
    std::vector<uint32_t> glyphArray;
    for (uint32_t i = 0; i < n; ++i) {
        const Segment& s = segments[i];
        if (s.glyphs.empty()) {
            test_font::Put16(&table, 0);
            continue;
        }
        // From this entry of idRangeOffset to the segment's first glyph.
        test_font::Put16(&table, 2 * (n - i) + 2 * static_cast<uint32_t>(glyphArray.size()));
        glyphArray.insert(glyphArray.end(), s.glyphs.begin(), s.glyphs.end());
    }
    for (uint32_t g : glyphArray)
        test_font::Put16(&table, g);
    return table;
}

const std::string kFormat4Font =
    test_font::WithCharacterMap(Format4({
                                    {0x20, 0x7E, 0x10000 - 29, {}},         // printable ASCII on glyphs 3...
                                    {0xC0, 0xC3, 0, {5, 0, 7, 8}},          // Á has no glyph
                                    {0x100, 0x102, 0x10000 - 0x101, {}},    // the delta lands ā on glyph 0
                                    {0x103, 0x104, 0x10000 - 20, {20, 21}}, // array glyph + delta: 0x103 on 0
                                }),
                                3, 1);

} // namespace

TEST(CharacterMapTest, Format4SegmentsDeltasAndGlyphArray) {
    CharacterMap map;
    ASSERT_TRUE(ReadCharacterMap(kFormat4Font, &map));
    EXPECT_EQ(
        map.ranges,
        (Ranges{{0x20, 0x7E}, {0xC0, 0xC0}, {0xC2, 0xC3}, {0x100, 0x100}, {0x102, 0x102}, {0x104, 0x104}}));
    EXPECT_TRUE(MapsCharacter(map, 'A'));
    EXPECT_FALSE(MapsCharacter(map, 0xC1));
    EXPECT_FALSE(MapsCharacter(map, 0x1F));
    EXPECT_FALSE(MapsCharacter(map, 0xFFFF));
}

TEST(CharacterMapTest, Format12IsPreferredAndReachesEveryPlane) {
    const std::string twelve = test_font::Format12({{0x41, 0x5A}, {0x1F600, 0x1F64F}});
    const std::string four = Format4({{0x20, 0x7E, 0x10000 - 29, {}}});
    // Two subtables: format 4 first, format 12 second.
    std::string cmap;
    test_font::Put16(&cmap, 0);
    test_font::Put16(&cmap, 2);
    for (auto [encoding, offset] : {std::pair<uint32_t, size_t>{1, 20}, {10, 20 + four.size()}}) {
        test_font::Put16(&cmap, 3);
        test_font::Put16(&cmap, encoding);
        test_font::Put32(&cmap, static_cast<uint32_t>(offset));
    }
    std::string font = test_font::WithCharacterMap("");
    font.resize(font.size() - 12); // keep the directory, drop the empty cmap
    font += cmap + four + twelve;
    CharacterMap map;
    ASSERT_TRUE(ReadCharacterMap(font, &map));
    EXPECT_EQ(map.ranges, (Ranges{{0x41, 0x5A}, {0x1F600, 0x1F64F}}));
}

TEST(CharacterMapTest, RefusesWhatIsNotAUnicodeMap) {
    const std::string subtable = test_font::Format12({{0x41, 0x5A}});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a font", "hello, this is text and not a font at all"},
        {"Macintosh Roman only", test_font::WithCharacterMap(subtable, 1, 0)},
        {"Windows symbol encoding", test_font::WithCharacterMap(subtable, 3, 0)},
        {"format 6", test_font::WithCharacterMap(std::string("\x00\x06\x00\x00", 4))},
        {"overlapping segments",
         test_font::WithCharacterMap(Format4({{0x20, 0x50, 1, {}}, {0x40, 0x60, 1, {}}}))},
    };
    for (const auto& c : cases) {
        CharacterMap map;
        EXPECT_FALSE(ReadCharacterMap(c.bytes, &map)) << c.name;
        EXPECT_TRUE(map.ranges.empty()) << c.name;
    }
}

// A file cut anywhere is read without reading past its end (the sanitizer
// tiers), and never maps more than the whole file does.
TEST(CharacterMapTest, CutFilesMapNoMoreThanTheWhole) {
    CharacterMap whole;
    ASSERT_TRUE(ReadCharacterMap(kFormat4Font, &whole));
    for (size_t size = 0; size < kFormat4Font.size(); ++size) {
        CharacterMap map;
        ReadCharacterMap(std::string_view(kFormat4Font).substr(0, size), &map);
        for (const auto& [first, last] : map.ranges)
            for (uint32_t c = first; c <= last; ++c)
                ASSERT_TRUE(MapsCharacter(whole, c)) << size;
    }
}

TEST(CharacterMapTest, EveryCharacterOfAText) {
    CharacterMap map;
    ASSERT_TRUE(ReadCharacterMap(test_font::WithCharacters({{0x20, 0x7E}, {0x1F600, 0x1F600}}), &map));
    EXPECT_TRUE(MapsEveryCharacter(map, L"Play"));
    EXPECT_TRUE(MapsEveryCharacter(map, L"two\r\nlines\t"));     // controls are never drawn
    EXPECT_TRUE(MapsEveryCharacter(map, L"smile \xD83D\xDE00")); // a surrogate pair
    EXPECT_FALSE(MapsEveryCharacter(map, L"Rom\u00E2n\u0103"));  // â ă
    EXPECT_FALSE(MapsEveryCharacter(map, L"cut \xD83D"));        // a lone high surrogate
    EXPECT_FALSE(MapsEveryCharacter(map, L"\xDE00"));            // a lone low surrogate
    EXPECT_TRUE(MapsEveryCharacter(map, L""));
}
