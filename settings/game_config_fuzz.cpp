// Fuzz target: karnis.cfg content. Whatever the bytes, Apply keeps every line
// the launcher does not own, byte for byte and in order, ahead of the
// managed block; reading what Apply wrote gives back the settings it wrote;
// and a second Apply changes nothing.
#include "settings/game_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The lines Apply must keep, found independently of the writer: each piece
// between line feeds, trailing CRs cut; kept unless it is only spaces and
// tabs or its first word (after spaces and tabs) names a managed key in any
// case.
std::string ForeignLines(std::string_view bytes) {
    std::string kept;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string piece(bytes.substr(start, end - start));
        start = end + 1;
        while (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        const size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        std::string key = piece.substr(first, piece.find_first_of(" \t", first) - first);
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (IsManagedKey(key)) continue;
        kept += piece + "\r\n";
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DisplayModeList modes = {{1024, 768}, {1920, 1080}};
    const GameSettings settings = GameSettingsFromConfig(ParseGameConfig(bytes), &modes);
    const std::string written = FormatGameConfig(bytes, settings, modes);

    const std::string foreign = ForeignLines(bytes);
    if (written.compare(0, foreign.size(), foreign) != 0) abort();
    // After them, only the managed block: one line per managed key, in order.
    size_t at = foreign.size();
    for (const char* key : kManagedKeys) {
        const std::string_view k(key);
        if (k == "SIZE_CHOSEN" && settings.resolutionIndex == 0) continue;
        if (written.compare(at, k.size(), k) != 0) abort();
        at = written.find("\r\n", at);
        if (at == std::string::npos) abort();
        at += 2;
    }
    if (at != written.size()) abort();

    DisplayModeList again = modes;
    if (!(GameSettingsFromConfig(ParseGameConfig(written), &again) == settings)) abort();
    if (again != modes) abort();
    if (FormatGameConfig(written, settings, modes) != written) abort();
    return 0;
}
