// karnis.cfg's place, reading, parsing and writing; see game_config.h.
#include "settings/game_config.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/text.h"
#include "core/user_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// Far above any settings file; a larger one is not read.
constexpr size_t kGameConfigLimit = 16 * 1048576;
} // namespace

std::wstring GameConfigPath() {
    const std::wstring folder = ResolveUserDataFolder(g_launcher.gameFolder);
    return folder.empty() ? ShippedGameConfigPath() : folder + L"\\karnis.cfg";
}

std::wstring ShippedGameConfigPath() {
    return g_launcher.gameFolder + L"karnis.cfg";
}

std::string ReadGameConfig() {
    std::string bytes;
    if (ReadWholeFile(GameConfigPath(), kGameConfigLimit, &bytes) && !bytes.empty()) return bytes;
    ReadWholeFile(ShippedGameConfigPath(), kGameConfigLimit, &bytes);
    return bytes;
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
        size_t start = 0;
        while (start < line.size() && (IsBlank(line[start]) || line[start] == '\r'))
            ++start;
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
    s.windowMode = number("WINDOWED", 0) != 1 ? 2 : (number("BORDERLESS", 0) != 0 ? 1 : 0);

    const int32_t width = number("WIDTH", 0), height = number("HEIGHT", 0);
    s.resolutionIndex = height > 0 && width > 0 && number("SIZE_CHOSEN", 0) != 0
                            ? FindOrInsertDisplayMode(modes, width, height)
                            : 0;

    s.vsync = number("VSYNC_CHOSEN", 0) != 0 ? number("VSYNC", 0) != 0 : 1;
    s.fpsLimit = number("FPS_CHOSEN", 0) != 0 && number("FPS_LIMIT", 120) < 120 ? 60 : 120;
    s.fieldOfView = std::clamp(number("FOV", 0), 0, 2);
    s.shadowLevel = number("SHADOW_LEVEL", 5);
    s.antiAliasing = number("MSAA_CHOSEN", 0) != 0 ? std::min(number("MSAA", 1), 4) : 1;
    s.viewDistance = std::clamp(number("VISIBILITY", 3), 1, 3); // below 2 is near

    s.fog = number("FOG", 1) != 0;
    s.postProcessing = number("POSTFX", 1) != 0;
    s.animatedWater = number("WATER_ANIM", 1) != 0;
    s.treeWind = number("TREE_WIND", 1) != 0;
    s.modernPortals = number("PORTAL", 1) != 0;
    s.hoverOutline = number("OUTLINE", 1) != 0;
    s.advancedEffects = number("ADV_FX", 1) != 0;
    s.colorGrading = number("COLOR_GRADE", 1) != 0;

    // A fraction (0.5 is 5 tenths) rounded half up: 0.25 gives 3, 0.24 gives
    // 2. Anything not a number at or above 0 (NaN too) gives 0.
    if (const auto it = values.find("MUSIC_VOLUME"); it != values.end()) {
        const double tenths = std::trunc(DoubleFromDecimal(it->second) * 10 + 0.5);
        s.musicVolume = tenths >= 10 ? 10 : (tenths >= 0 ? static_cast<int32_t>(tenths) : 0);
    }
    s.effectsVolume = std::clamp(number("VOICE_VOLUME", 5), 0, 5);
    return s;
}

// ============================================================= [Writing]

namespace {

// "%-24s%d\r\n": the key padded with spaces to 24 characters.
void AppendManaged(std::string* out, const char* key, int32_t value) {
    std::string line = key;
    line.resize(std::max<size_t>(line.size(), 24), ' ');
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof(digits), value);
    line.append(digits, r.ptr);
    *out += line + "\r\n";
}

// "%-24s%.3f\r\n" of tenths / 10, in digits rather than through the C
// library, whose decimal separator follows the process locale: 5 gives
// "0.500", 10 "1.000".
void AppendTenths(std::string* out, const char* key, int32_t tenths) {
    const int64_t t = tenths;
    const int64_t magnitude = t < 0 ? -t : t;
    std::string value = t < 0 ? "-" : "";
    value += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + "00";
    std::string line = key;
    line.resize(std::max<size_t>(line.size(), 24), ' ');
    *out += line + value + "\r\n";
}

} // namespace

std::string FormatGameConfig(std::string_view previous, const GameSettings& s, const DisplayModeList& modes) {
    std::string out;
    for (std::string_view piece : SplitLines(previous)) {
        while (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        size_t start = 0;
        while (start < piece.size() && IsBlank(piece[start]))
            ++start;
        if (start == piece.size()) continue; // empty or only blanks
        size_t keyEnd = start;
        while (keyEnd < piece.size() && !IsBlank(piece[keyEnd]))
            ++keyEnd;
        if (IsManagedKey(UpperAscii(piece.substr(start, keyEnd - start)))) continue;
        out.append(piece);
        out += "\r\n";
    }

    const bool sized = s.resolutionIndex >= 1 && static_cast<size_t>(s.resolutionIndex) <= modes.size();
    const DisplayMode size = sized ? modes[s.resolutionIndex - 1] : DisplayMode{};
    AppendManaged(&out, "WIDTH", size.width);
    AppendManaged(&out, "HEIGHT", size.height);
    if (sized) AppendManaged(&out, "SIZE_CHOSEN", 1);
    AppendManaged(&out, "WINDOWED", s.windowMode != 2);
    AppendManaged(&out, "BORDERLESS", s.windowMode == 1);
    AppendManaged(&out, "VSYNC", s.vsync);
    AppendManaged(&out, "VSYNC_CHOSEN", 1);
    AppendManaged(&out, "FPS_LIMIT", s.fpsLimit);
    AppendManaged(&out, "FPS_CHOSEN", 1);
    AppendManaged(&out, "FOV", s.fieldOfView);
    AppendManaged(&out, "SHADOW_LEVEL", s.shadowLevel);
    AppendManaged(&out, "MSAA", s.antiAliasing);
    AppendManaged(&out, "MSAA_CHOSEN", 1);
    AppendManaged(&out, "VISIBILITY", s.viewDistance);
    AppendManaged(&out, "FOG", s.fog);
    AppendManaged(&out, "POSTFX", s.postProcessing);
    AppendManaged(&out, "WATER_ANIM", s.animatedWater);
    AppendManaged(&out, "TREE_WIND", s.treeWind);
    AppendManaged(&out, "PORTAL", s.modernPortals);
    AppendManaged(&out, "OUTLINE", s.hoverOutline);
    AppendTenths(&out, "MUSIC_VOLUME", s.musicVolume);
    AppendManaged(&out, "VOICE_VOLUME", s.effectsVolume);
    AppendManaged(&out, "ADV_FX", s.advancedEffects);
    AppendManaged(&out, "COLOR_GRADE", s.colorGrading);
    return out;
}
