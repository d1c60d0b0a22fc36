// Fuzz target: karnis.cfg content. Whatever the bytes, Apply either refuses
// the file (exactly when it holds a zero byte) or keeps every line the
// launcher does not own, byte for byte and in order, ahead of the managed
// block, and the byte-order mark when there was one; reading what Apply
// wrote gives back the settings it wrote; and a second Apply changes
// nothing.
#include "settings/game_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The lines Apply must keep, found the way a text editor shows them and
// written independently of the launcher: after a UTF-8 byte-order mark, a
// line ends at LF (a CR just before it belongs to the ending), or, in a file
// with no LF at all, at CR; trailing CRs are not part of a line. Kept unless
// only spaces, tabs and byte-order marks or its first word (after those)
// names a managed key in any case.
std::string ForeignLines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const char end = bytes.find('\n') == std::string_view::npos ? '\r' : '\n';
    std::string kept, line;
    auto finish = [&] {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = 0;
        while (first < line.size() &&
               (line[first] == ' ' || line[first] == '\t' || line.compare(first, 3, "\xEF\xBB\xBF") == 0))
            first += line[first] == '\xEF' ? 3 : 1;
        if (first < line.size()) {
            std::string key = line.substr(first, line.find_first_of(" \t", first) - first);
            for (char& c : key)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!IsManagedKey(key)) kept += line + "\r\n";
        }
        line.clear();
    };
    for (char c : bytes) {
        if (c == end) {
            finish();
        } else {
            line += c;
        }
    }
    finish();
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const GameConfigText file = GameConfigTextFrom(std::string(bytes));
    if ((file.problem == ConfigProblem::NotText) != (bytes.find('\0') != std::string_view::npos)) abort();
    if (file.problem != ConfigProblem::None) return 0; // Apply writes nothing

    DisplayModeList modes = {{1024, 768}, {1920, 1080}};
    const GameSettings settings = GameSettingsFromConfig(ParseGameConfig(file.text), &modes);
    const std::string written = GameConfigBytes(file, settings, modes);

    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    const std::string foreign = (bom ? "\xEF\xBB\xBF" : "") + ForeignLines(bytes);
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

    const GameConfigText again = GameConfigTextFrom(written);
    DisplayModeList modesAgain = modes;
    // A file's mark is kept. Without one, a foreign line that began with a
    // mark inside the file may now come first and read back as the file's
    // mark; the bytes and the settings stay the same either way (below).
    if (bom && !again.bom) abort();
    if (again.bom != (written.compare(0, 3, "\xEF\xBB\xBF") == 0)) abort();
    if (!(GameSettingsFromConfig(ParseGameConfig(again.text), &modesAgain) == settings)) abort();
    if (modesAgain != modes) abort();
    if (GameConfigBytes(again, settings, modes) != written) abort();
    return 0;
}
