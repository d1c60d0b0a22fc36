// Which characters a TrueType font file can draw, read from its character
// map (the 'cmap' table), so that the window can tell before drawing whether
// a text would show boxes for missing letters in that font.
//
// ReadCharacterMap is pure (the file's bytes in, the record out) and reads a
// damaged or hostile file without reading past its end. It understands the
// Unicode subtables a Windows font carries: format 4 (the basic plane) and
// format 12 (every plane).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct CharacterMap {
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // first and last code point, sorted, disjoint
};

// False (and an empty map) when the bytes are not a font with a Unicode
// character map of format 4 or 12.
bool ReadCharacterMap(std::string_view fontFile, CharacterMap* map);

bool MapsCharacter(const CharacterMap& map, uint32_t codePoint);

// Whether the font has a glyph for every character of the text (UTF-16; a
// lone surrogate counts as missing). Line ends, tabs and other controls are
// never drawn and need none.
bool MapsEveryCharacter(const CharacterMap& map, std::wstring_view text);
