// Character maps of TrueType fonts; see font_coverage.h.
#include "render/font_coverage.h"

#include <algorithm>

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Big-endian numbers at an offset; false instead of reading past the end.
struct Reader {
    std::string_view bytes;

    bool Fits(size_t at, size_t size) const { return at <= bytes.size() && bytes.size() - at >= size; }
    bool U16(size_t at, uint32_t* value) const {
        if (!Fits(at, 2)) return false;
        *value = (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
        return true;
    }
    bool U32(size_t at, uint32_t* value) const {
        uint32_t high, low;
        if (!U16(at, &high) || !U16(at + 2, &low)) return false;
        *value = (high << 16) | low;
        return true;
    }
};

void AddRange(Ranges* ranges, uint32_t first, uint32_t last) {
    if (first <= last) ranges->emplace_back(first, last);
}

// Format 4: segments of the basic plane. A segment maps its characters by
// adding idDelta (modulo 65536), or through the glyph array when its
// idRangeOffset is not zero; glyph 0 means "no glyph".
bool ReadFormat4(const Reader& r, size_t at, Ranges* ranges) {
    uint32_t segmentsTimes2;
    if (!r.U16(at + 6, &segmentsTimes2) || segmentsTimes2 == 0 || segmentsTimes2 % 2 != 0) return false;
    const size_t ends = at + 14;
    const size_t starts = ends + segmentsTimes2 + 2; // after the reserved pad
    const size_t deltas = starts + segmentsTimes2;
    const size_t offsets = deltas + segmentsTimes2;
    if (!r.Fits(offsets, segmentsTimes2)) return false;
    uint32_t previousEnd = 0;
    for (size_t i = 0; i < segmentsTimes2 / 2; ++i) {
        uint32_t end = 0, start = 0, delta = 0, rangeOffset = 0;
        r.U16(ends + 2 * i, &end);
        r.U16(starts + 2 * i, &start);
        r.U16(deltas + 2 * i, &delta);
        r.U16(offsets + 2 * i, &rangeOffset);
        // Segments are sorted and apart, so all of them together visit each
        // character at most once; a file where they overlap is damaged.
        if (start > end || (i > 0 && start <= previousEnd)) return false;
        previousEnd = end;
        if (rangeOffset == 0) {
            // Exactly one character of the plane lands on glyph 0.
            const uint32_t none = (0x10000 - delta) & 0xFFFF;
            if (none < start || none > end) {
                AddRange(ranges, start, end);
            } else {
                if (none > start) AddRange(ranges, start, none - 1);
                if (none < end) AddRange(ranges, none + 1, end);
            }
            continue;
        }
        for (uint32_t c = start; c <= end; ++c) {
            uint32_t glyph;
            if (!r.U16(offsets + 2 * i + rangeOffset + 2 * (c - start), &glyph)) break; // cut short
            if (glyph != 0 && ((glyph + delta) & 0xFFFF) != 0) AddRange(ranges, c, c);
        }
    }
    return true;
}

// Format 12: groups of consecutive characters on consecutive glyphs.
bool ReadFormat12(const Reader& r, size_t at, Ranges* ranges) {
    uint32_t groups;
    if (!r.U32(at + 12, &groups) || !r.Fits(at + 16, static_cast<size_t>(groups) * 12)) return false;
    for (size_t g = 0; g < groups; ++g) {
        uint32_t first = 0, last = 0, glyph = 0;
        r.U32(at + 16 + 12 * g, &first);
        r.U32(at + 20 + 12 * g, &last);
        r.U32(at + 24 + 12 * g, &glyph);
        if (last > 0x10FFFF) last = 0x10FFFF;
        if (glyph == 0) ++first; // the group's first character is on the missing glyph
        AddRange(ranges, first, last);
    }
    return true;
}

// Whether the subtable speaks Unicode: any Unicode platform encoding, or the
// Windows platform's basic plane (1) and full repertoire (10).
bool IsUnicode(uint32_t platform, uint32_t encoding) {
    return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

// Sorts the ranges and joins those that overlap or touch.
void Normalize(Ranges* ranges) {
    std::sort(ranges->begin(), ranges->end());
    Ranges joined;
    for (const auto& range : *ranges) {
        if (!joined.empty() && range.first <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    *ranges = std::move(joined);
}

} // namespace

bool ReadCharacterMap(std::string_view fontFile, CharacterMap* map) {
    *map = CharacterMap{};
    const Reader r{fontFile};
    uint32_t tables;
    if (!r.U16(4, &tables)) return false;
    size_t cmap = 0;
    for (size_t t = 0; t < tables; ++t) {
        const size_t record = 12 + 16 * t;
        if (!r.Fits(record, 16)) return false;
        uint32_t offset;
        if (fontFile.substr(record, 4) == "cmap" && r.U32(record + 8, &offset)) {
            cmap = offset;
            break;
        }
    }
    uint32_t subtables;
    if (cmap == 0 || !r.U16(cmap + 2, &subtables)) return false;

    // Format 12 holds everything format 4 does and more: prefer it.
    size_t best = 0;
    uint32_t bestFormat = 0;
    for (size_t s = 0; s < subtables; ++s) {
        const size_t record = cmap + 4 + 8 * s;
        uint32_t platform, encoding, offset, format;
        if (!r.U16(record, &platform) || !r.U16(record + 2, &encoding) || !r.U32(record + 4, &offset)) break;
        if (!IsUnicode(platform, encoding) || !r.U16(cmap + offset, &format)) continue;
        if ((format == 12 && bestFormat != 12) || (format == 4 && bestFormat == 0)) {
            best = cmap + offset;
            bestFormat = format;
        }
    }
    const bool read = (bestFormat == 12 && ReadFormat12(r, best, &map->ranges)) ||
                      (bestFormat == 4 && ReadFormat4(r, best, &map->ranges));
    if (!read) {
        map->ranges.clear();
        return false;
    }
    Normalize(&map->ranges);
    return true;
}

bool MapsCharacter(const CharacterMap& map, uint32_t codePoint) {
    auto after = std::upper_bound(
        map.ranges.begin(), map.ranges.end(), codePoint,
        [](uint32_t c, const std::pair<uint32_t, uint32_t>& range) { return c < range.first; });
    return after != map.ranges.begin() && codePoint <= std::prev(after)->second;
}

bool MapsEveryCharacter(const CharacterMap& map, std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x20) continue;
        if (!MapsCharacter(map, c)) return false;
    }
    return true;
}
