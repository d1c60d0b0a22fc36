// discord.cfg and voice.cfg; see discord_voice.h.
#include "settings/discord_voice.h"

#include "core/file_util.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/system.h"

#include <algorithm>

namespace {

// Far above any of these files; a larger one is not read.
constexpr size_t kFileLimit = 16 * 1048576;

// voice.cfg's whole content as it is now: true with empty bytes when there
// is none; false when it is there but cannot be read whole as text.
bool ReadPreviousVoiceConfig(const std::wstring& path, std::string* bytes) {
    plat::FileInfo info;
    if (!plat::GetFileInfo(path, &info)) return plat::NotThere(plat::LastError());
    return ReadWholeFile(path, kFileLimit, bytes) && bytes->find('\0') == std::string::npos;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next word of at most 15 characters, as scanf's "%15s" takes it:
// white space skipped, then up to 15 characters that are not white space.
// A longer word leaves its rest for the next call.
std::string_view NextWord(std::string_view line, size_t* at) {
    size_t i = *at;
    while (i < line.size() && IsWhite(line[i]))
        ++i;
    size_t end = i;
    while (end < line.size() && end - i < 15 && !IsWhite(line[end]))
        ++end;
    *at = end;
    return line.substr(i, end - i);
}

} // namespace

int32_t DiscordActivityFromBytes(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i == bytes.size() || bytes[i] != '0') return 1;
    return i + 1 == bytes.size() || IsWhite(bytes[i + 1]) ? 0 : 1;
}

VoiceOptions VoiceOptionsFromBytes(std::string_view bytes) {
    VoiceOptions options;
    for (std::string_view line : SplitLines(bytes)) {
        // Each line is scanned as a C string: a zero byte ends it.
        line = line.substr(0, line.find('\0'));
        size_t at = 0;
        const std::string_view first = NextWord(line, &at);
        const std::string_view second = NextWord(line, &at);
        if (first.empty() || second.empty()) continue;
        if (first == "mode") options.mode = second == "open" ? 1 : 0;
        if (first == "volume")
            options.volume =
                static_cast<int32_t>(std::clamp<int64_t>((int64_t{IntFromDecimal(second)} + 5) / 10, 0, 10));
    }
    return options;
}

std::string FormatVoiceConfig(const VoiceOptions& options, std::string_view previous) {
    std::string out = std::string("mode ") + (options.mode != 0 ? "open" : "ptt") + "\nvolume " +
                      std::to_string(int64_t{options.volume} * 10) + "\n";
    for (std::string_view piece : SplitLines(previous)) {
        while (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        if (piece.starts_with("player ")) {
            out.append(piece);
            out += '\n';
        }
    }
    return out;
}

void LoadDiscordAndVoice(const std::wstring& userDataFolder, GameSettings* settings) {
    if (userDataFolder.empty()) {
        settings->discordActivity = 1;
        settings->voiceMode = 1;
        settings->voiceVolume = 5;
        return;
    }
    std::string bytes;
    ReadWholeFile(userDataFolder + L"\\discord.cfg", kFileLimit, &bytes);
    settings->discordActivity = DiscordActivityFromBytes(bytes);
    ReadWholeFile(userDataFolder + L"\\voice.cfg", kFileLimit, &bytes);
    const VoiceOptions voice = VoiceOptionsFromBytes(bytes);
    settings->voiceMode = voice.mode;
    settings->voiceVolume = voice.volume;
}

void SaveDiscordAndVoice(const std::wstring& userDataFolder, const GameSettings& settings) {
    if (userDataFolder.empty()) return;
    WriteSmallFile(userDataFolder + L"\\discord.cfg", settings.discordActivity != 0 ? "1" : "0");
    const std::wstring voicePath = userDataFolder + L"\\voice.cfg";
    std::string previous;
    // Its "player" lines are not the launcher's: never written over unread.
    if (!ReadPreviousVoiceConfig(voicePath, &previous)) return;
    ReplaceFileSafely(voicePath, FormatVoiceConfig({settings.voiceMode, settings.voiceVolume}, previous));
}
