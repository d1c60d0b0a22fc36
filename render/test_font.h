// Tests only: the smallest font files a character map reader accepts, with
// only the table directory and a 'cmap' holding one Unicode subtable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_font {

inline void Put16(std::string* out, uint32_t value) {
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
    out->push_back(static_cast<char>(value & 0xFF));
}
inline void Put32(std::string* out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

// A font file whose only table is `cmap`, holding the subtable `subtable`
// under the given platform and encoding.
inline std::string WithCharacterMap(const std::string& subtable, uint32_t platform = 3,
                                    uint32_t encoding = 10) {
    std::string cmap;
    Put16(&cmap, 0); // version
    Put16(&cmap, 1); // one subtable
    Put16(&cmap, platform);
    Put16(&cmap, encoding);
    Put32(&cmap, 12); // right after this record
    cmap += subtable;
    std::string font;
    Put32(&font, 0x00010000); // TrueType outlines
    Put16(&font, 1);          // one table
    Put16(&font, 16);
    Put16(&font, 0);
    Put16(&font, 0);
    font += "cmap";
    Put32(&font, 0);       // checksum, not read
    Put32(&font, 12 + 16); // the table follows the directory
    Put32(&font, static_cast<uint32_t>(cmap.size()));
    return font + cmap;
}

// A format 12 subtable: consecutive characters [first, last] on glyphs 1, 2...
inline std::string Format12(const std::vector<std::pair<uint32_t, uint32_t>>& groups) {
    std::string table;
    Put16(&table, 12);
    Put16(&table, 0);
    Put32(&table, static_cast<uint32_t>(16 + 12 * groups.size()));
    Put32(&table, 0); // language
    Put32(&table, static_cast<uint32_t>(groups.size()));
    uint32_t glyph = 1;
    for (const auto& [first, last] : groups) {
        Put32(&table, first);
        Put32(&table, last);
        Put32(&table, glyph);
        glyph += last - first + 1;
    }
    return table;
}

// A font mapping exactly the given ranges of characters.
inline std::string WithCharacters(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    return WithCharacterMap(Format12(ranges));
}

} // namespace test_font
