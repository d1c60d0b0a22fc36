// The stand-ins' options, the test game's loading timeline and the
// bootstrapper's argument tail. See standin_logic.h.
#include "tests/standins/standin_logic.h"

#include <algorithm>

namespace {

// Turns option text into a bounded key-to-value map, the map into a test game's timings, and those
// timings plus an elapsed time into a loading state. A bad entry or number is dropped without an
// error and the default stands. Nothing is kept between calls; the map belongs to the caller.
// Cutting a command line after its program path is a separate job.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsKey(std::string_view key) {
    if (key.empty() || key.size() > kOptionKeyMax) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

void AddEntry(std::string_view entry, StandinOptions* options) {
    entry = Trim(entry);
    if (entry.empty() || entry.front() == '#') return;
    // The first '=' splits the entry, so "list=a=b" gives the key "list" and the value "a=b".
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return;
    std::string_view key = Trim(entry.substr(0, equals));
    std::string_view value = Trim(entry.substr(equals + 1));
    if (!IsKey(key) || value.size() > kOptionValueMax) return;
    // A full map refuses new keys but still lets a known key take a new value.
    if (options->size() >= kOptionsMaxEntries && !options->count(std::string(key))) return;
    (*options)[std::string(key)] = std::string(value);
}

} // namespace

void ParseStandinOptions(std::string_view text, StandinOptions* options) {
    text = text.substr(0, std::min(text.size(), kOptionsMaxBytes));
    while (!text.empty()) {
        // "\r\n" counts as two separators; the empty entry between them is dropped by AddEntry. A
        // '#' entry also ends at ';'.
        size_t end = text.find_first_of("\r\n;");
        if (end == std::string_view::npos) end = text.size();
        AddEntry(text.substr(0, end), options);
        // The last entry has no separator behind it, so end + 1 would pass the end of the text
        // without the min.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

int64_t OptionInt(const StandinOptions& options, const char* key, int64_t fallback, int64_t min,
                  int64_t max) {
    auto found = options.find(key);
    if (found == options.end()) return fallback;
    std::string_view s = found->second;
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.size() > 18) return fallback; // 18 digits cannot overflow int64_t
    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    // An out-of-range number is not clamped: 1001 with a maximum of 1000 gives the fallback.
    return value < min || value > max ? fallback : value;
}

GameOptions GameOptionsFrom(const StandinOptions& options) {
    constexpr int64_t kDay = 86400000;
    GameOptions game;
    game.loadMs = static_cast<uint32_t>(OptionInt(options, "load_ms", game.loadMs, 0, kDay));
    // Needs loadMs read first, since that is its fallback: load_ms=1000 alone puts the window at
    // 1000 too.
    game.windowAtMs = static_cast<uint32_t>(OptionInt(options, "window_at_ms", game.loadMs, 0, kDay));
    game.stallAfterMs = OptionInt(options, "stall_after_ms", -1, -1, kDay);
    game.exitAfterMs = OptionInt(options, "exit_after_ms", -1, -1, kDay);
    game.noWindow = OptionInt(options, "no_window", 0, 0, 1) == 1;
    game.exitCode = static_cast<uint32_t>(OptionInt(options, "exit_code", 0, 0, 0xFFFFFFFF));
    game.lifetimeMs = static_cast<uint32_t>(OptionInt(options, "lifetime_ms", game.lifetimeMs, 1, kDay));
    return game;
}

GameFrame GameFrameAt(const GameOptions& options, uint32_t loadingMs) {
    // A stalled game lives at the moment of its stall from then on.
    uint64_t t = loadingMs;
    if (options.stallAfterMs >= 0) t = std::min<uint64_t>(t, static_cast<uint64_t>(options.stallAfterMs));
    GameFrame frame;
    // The test for 0 comes first and keeps the division below from dividing by zero.
    frame.progress = options.loadMs == 0 || t >= options.loadMs
                         ? 1.0f
                         : static_cast<float>(static_cast<double>(t) / options.loadMs);
    // Full progress gives 1.0 * 4 = 4, which the min brings back to stage 3.
    frame.stage = std::min<int32_t>(3, static_cast<int32_t>(frame.progress * 4.0f));
    // Uses the stalled time: a stall at 400 hides a window due at 1000 for good.
    frame.window = !options.noWindow && t >= options.windowAtMs;
    return frame;
}

std::wstring_view ArgumentTail(std::wstring_view commandLine) {
    bool quoted = false;
    size_t i = 0;
    for (; i < commandLine.size(); i++) {
        wchar_t c = commandLine[i];
        if (c == L'"') {
            quoted = !quoted;
        } else if (!quoted && (c == L' ' || c == L'\t')) {
            break;
        }
    }
    // Without a blank outside quotes, i equals the size and the tail is empty.
    return commandLine.substr(i);
}
