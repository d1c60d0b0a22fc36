// Fuzz target: font files for the character map reader. Whatever the bytes,
// the reader stays inside them and gives sorted, apart ranges of real code
// points, each of which it then reports as mapped.
#include "render/font_coverage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CharacterMap map;
    const bool read = ReadCharacterMap(std::string_view(reinterpret_cast<const char*>(data), size), &map);
    if (!read && !map.ranges.empty()) abort();
    uint32_t next = 0;
    for (const auto& [first, last] : map.ranges) {
        if (first < next || first > last || last > 0x10FFFF) abort();
        if (!MapsCharacter(map, first) || !MapsCharacter(map, last)) abort();
        next = last + 2; // joined ranges leave a gap
    }
    return 0;
}
