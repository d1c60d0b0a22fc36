// karnis.cfg's place, reading, parsing and writing; see game_config.h.
#include "settings/game_config.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/text.h"
#include "core/user_data.h"
#include "platform/files.h"
#include "platform/system.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::wstring GameConfigPath() {
    const std::wstring folder = ResolveUserDataFolder(g_launcher.gameFolder);
    return folder.empty() ? ShippedGameConfigPath() : folder + L"\\karnis.cfg";
}

std::wstring ShippedGameConfigPath() {
    return g_launcher.gameFolder + L"karnis.cfg";
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A file that is not there, or empty, gives an empty text without a problem.
GameConfigText ReadConfigFile(const std::wstring& path) {
    plat::FileInfo info;
    if (!plat::GetFileInfo(path, &info))
        return plat::NotThere(plat::LastError()) ? GameConfigText{}
                                                 : GameConfigText{.problem = ConfigProblem::Unreadable};
    if (info.size > kSettingsFileLimit) return {.problem = ConfigProblem::TooLarge};
    std::string bytes;
    if (!ReadWholeFile(path, kSettingsFileLimit, &bytes)) return {.problem = ConfigProblem::Unreadable};
    return GameConfigTextFrom(std::move(bytes));
}

} // namespace

GameConfigText GameConfigTextFrom(std::string bytes) {
    GameConfigText file;
    if (bytes.find('\0') != std::string::npos) {
        file.problem = ConfigProblem::NotText;
        return file;
    }
    if (bytes.starts_with(kUtf8Bom)) {
        file.bom = true;
        bytes.erase(0, kUtf8Bom.size());
    }
    // Old Mac line ends: every CR ends a line.
    if (bytes.find('\n') == std::string::npos) std::replace(bytes.begin(), bytes.end(), '\r', '\n');
    file.text = std::move(bytes);
    return file;
}

GameConfigText ReadGameConfigText() {
    GameConfigText player = ReadConfigFile(GameConfigPath());
    if (player.problem != ConfigProblem::None || !player.text.empty() || player.bom) return player;
    return ReadConfigFile(ShippedGameConfigPath());
}

std::string ReadGameConfig() {
    return ReadGameConfigText().text;
}

// ============================================================== [Keys]

const char* const kManagedKeys[kManagedKeyCount] = {
    "WIDTH",        "HEIGHT",     "SIZE_CHOSEN",  "WINDOWED",     "BORDERLESS",   "VSYNC",
    "VSYNC_CHOSEN", "FPS_LIMIT",  "FPS_CHOSEN",   "FOV",          "SHADOW_LEVEL", "MSAA",
    "MSAA_CHOSEN",  "VISIBILITY", "FOG",          "POSTFX",       "WATER_ANIM",   "TREE_WIND",
    "PORTAL",       "OUTLINE",    "MUSIC_VOLUME", "VOICE_VOLUME", "ADV_FX",       "COLOR_GRADE",
};

bool IsManagedKey(std::string_view upperCaseKey) {
    return std::any_of(std::begin(kManagedKeys), std::end(kManagedKeys),
                       [&](const char* key) { return upperCaseKey == key; });
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Where a line's key starts: after spaces and tabs (and CRs, when asked),
// and after any byte-order mark among them. A mark that a pasted file
// brought into the middle of another is invisible in an editor, so a line
// that shows "WINDOWED 1" is that key; left in front of the key, it could
// also become the first bytes of the file Apply writes, and read back as the
// file's own mark.
size_t KeyStart(std::string_view line, bool skipCr) {
    size_t start = 0;
    for (;;) {
        if (start < line.size() && (IsBlank(line[start]) || (skipCr && line[start] == '\r')))
            ++start;
        else if (line.substr(start, 3) == "\xEF\xBB\xBF")
            start += 3;
        else
            return start;
    }
}

// ASCII letters only: the file is single-byte text in no known code page.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper;
}

} // namespace

// ============================================================= [Reading]

GameConfigValues ParseGameConfig(std::string_view bytes) {
    GameConfigValues values;
    for (std::string_view line : SplitLines(bytes)) {
        const size_t start = KeyStart(line, true);
        size_t keyEnd = start;
        while (keyEnd < line.size() && !IsBlank(line[keyEnd]))
            ++keyEnd;
        size_t valueStart = keyEnd;
        while (valueStart < line.size() && IsBlank(line[valueStart]))
            ++valueStart;
        // No key, no blank after it, or nothing after the blanks: no value.
        if (keyEnd == start || valueStart == line.size()) continue;
        size_t valueEnd = line.size();
        while (valueEnd > valueStart && (IsBlank(line[valueEnd - 1]) || line[valueEnd - 1] == '\r'))
            --valueEnd;
        values[UpperAscii(line.substr(start, keyEnd - start))] =
            std::string(line.substr(valueStart, valueEnd - valueStart));
    }
    return values;
}

GameSettings GameSettingsFromConfig(const GameConfigValues& values, DisplayModeList* modes) {
    auto number = [&](const char* key, int32_t absent) {
        const auto it = values.find(key);
        return it == values.end() ? absent : IntFromDecimal(it->second);
    };
    GameSettings s;
    for (const SettingDescriptor& setting : kSettings) {
        if (setting.field == nullptr) continue;
        int32_t& v = s.*setting.field;
        const int32_t absent = v; // the model's default
        switch (setting.codec) {
        case ConfigCodec::None:
            break;
        case ConfigCodec::Flag:
            v = number(setting.key, absent) != 0;
            break;
        case ConfigCodec::Number:
            v = number(setting.key, absent);
            if (setting.clampOnRead) v = std::clamp(v, setting.min, setting.max);
            break;
        case ConfigCodec::Tenths:
            // A fraction (0.5 is 5 tenths) rounded half up: 0.25 gives 3, 0.24
            // gives 2. Anything not a number at or above 0 (NaN too) gives 0.
            if (const auto it = values.find(setting.key); it != values.end()) {
                const double tenths = std::trunc(DoubleFromDecimal(it->second) * 10 + 0.5);
                v = tenths >= 10 ? 10 : (tenths >= 0 ? static_cast<int32_t>(tenths) : 0);
            }
            break;
        case ConfigCodec::WindowMode:
            v = number("WINDOWED", 0) != 1 ? 2 : (number("BORDERLESS", 0) != 0 ? 1 : 0);
            break;
        case ConfigCodec::Resolution: {
            const int32_t width = number("WIDTH", 0), height = number("HEIGHT", 0);
            v = height > 0 && width > 0 && number("SIZE_CHOSEN", 0) != 0
                    ? FindOrInsertDisplayMode(modes, width, height)
                    : 0;
            break;
        }
        case ConfigCodec::Vsync:
            v = number("VSYNC_CHOSEN", 0) != 0 ? number("VSYNC", 0) != 0 : 1;
            break;
        case ConfigCodec::FpsLimit:
            v = number("FPS_CHOSEN", 0) != 0 && number("FPS_LIMIT", 120) < 120 ? 60 : 120;
            break;
        case ConfigCodec::AntiAliasing:
            v = number("MSAA_CHOSEN", 0) != 0 ? std::min(number("MSAA", 1), 4) : 1;
            break;
        }
    }
    return s;
}

// ============================================================= [Writing]

namespace {

// "%-24s%d\r\n": the key padded with spaces to 24 characters.
std::string ManagedLine(const char* key, int32_t value) {
    std::string line = key;
    line.resize(std::max<size_t>(line.size(), 24), ' ');
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof(digits), value);
    line.append(digits, r.ptr);
    return line + "\r\n";
}

// "%-24s%.3f\r\n" of tenths / 10, in digits rather than through the C
// library, whose decimal separator follows the process locale: 5 gives
// "0.500", 10 "1.000".
std::string TenthsLine(const char* key, int32_t tenths) {
    const int64_t t = tenths;
    const int64_t magnitude = t < 0 ? -t : t;
    std::string value = t < 0 ? "-" : "";
    value += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + "00";
    std::string line = key;
    line.resize(std::max<size_t>(line.size(), 24), ' ');
    return line + value + "\r\n";
}

} // namespace

std::string FormatGameConfig(std::string_view previous, const GameSettings& s, const DisplayModeList& modes) {
    std::string out;
    for (std::string_view piece : SplitLines(previous)) {
        while (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        const size_t start = KeyStart(piece, false);
        if (start == piece.size()) continue; // empty or only blanks
        size_t keyEnd = start;
        while (keyEnd < piece.size() && !IsBlank(piece[keyEnd]))
            ++keyEnd;
        if (IsManagedKey(UpperAscii(piece.substr(start, keyEnd - start)))) continue;
        out.append(piece);
        out += "\r\n";
    }

    // Each setting's lines, then all of them in the order of kManagedKeys.
    std::map<std::string_view, std::string> lines;
    auto put = [&](const char* key, int32_t value) { lines[key] = ManagedLine(key, value); };
    for (const SettingDescriptor& setting : kSettings) {
        if (setting.field == nullptr) continue;
        const int32_t v = s.*setting.field;
        switch (setting.codec) {
        case ConfigCodec::None:
            break;
        case ConfigCodec::Flag:
        case ConfigCodec::Number:
            put(setting.key, v);
            break;
        case ConfigCodec::Tenths:
            lines[setting.key] = TenthsLine(setting.key, v);
            break;
        case ConfigCodec::WindowMode:
            put("WINDOWED", v != 2);
            put("BORDERLESS", v == 1);
            break;
        case ConfigCodec::Resolution: {
            const bool sized = v >= 1 && static_cast<size_t>(v) <= modes.size();
            const DisplayMode size = sized ? modes[v - 1] : DisplayMode{};
            put("WIDTH", size.width);
            put("HEIGHT", size.height);
            if (sized) put("SIZE_CHOSEN", 1);
            break;
        }
        case ConfigCodec::Vsync:
            put("VSYNC", v);
            put("VSYNC_CHOSEN", 1);
            break;
        case ConfigCodec::FpsLimit:
            put("FPS_LIMIT", v);
            put("FPS_CHOSEN", 1);
            break;
        case ConfigCodec::AntiAliasing:
            put("MSAA", v);
            put("MSAA_CHOSEN", 1);
            break;
        }
    }
    for (const char* key : kManagedKeys)
        if (const auto line = lines.find(key); line != lines.end()) out += line->second;
    return out;
}

std::string GameConfigBytes(const GameConfigText& previous, const GameSettings& settings,
                            const DisplayModeList& modes) {
    return (previous.bom ? std::string(kUtf8Bom) : std::string()) +
           FormatGameConfig(previous.text, settings, modes);
}
