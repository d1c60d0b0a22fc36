// The install state file; see install_state.h.
#include "update/install_state.h"

#include "platform/platform.h"

namespace {

constexpr uint32_t kReadBlock = 65536;

// Splits at LF; the text after the last LF, if any, is a line too. A CR is
// kept: it becomes part of the path, which then never matches a listed file.
template <class Fn> void ForEachLine(std::string_view bytes, Fn fn) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (end > start) fn(bytes.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

InstallState ParseInstallState(std::string_view bytes) {
    InstallState state;
    ForEachLine(bytes, [&](std::string_view line) {
        size_t first = line.find(' ');
        if (first == std::string_view::npos) return;
        size_t second = line.find(' ', first + 1);
        if (second == std::string_view::npos) return;
        size_t third = line.find(' ', second + 1);
        if (third == std::string_view::npos) return;
        InstallRecord record;
        record.size = ParseUnsignedDecimal(line.substr(0, first));
        record.lastWriteTime = ParseUnsignedDecimal(line.substr(first + 1, second - first - 1));
        record.sha256 = std::string(line.substr(second + 1, third - second - 1));
        state[WideFromUtf8(line.substr(third + 1))] = record;
    });
    return state;
}

std::string FormatInstallState(const InstallState& state) {
    std::string text;
    for (const auto& [path, record] : state) {
        text += DecimalFromUnsigned(record.size);
        text += ' ';
        text += DecimalFromUnsigned(record.lastWriteTime);
        text += ' ';
        text += record.sha256;
        text += ' ';
        text += Utf8FromWide(path);
        text += '\n';
    }
    return text;
}

InstallState LoadInstallState(const std::wstring& gameFolder) {
    plat::FileHandle file =
        plat::OpenFile(gameFolder + L"launcher.state", plat::FileOpen::ReadExisting, plat::kShareRead);
    if (!file) return {};
    std::string bytes;
    std::string block(kReadBlock, '\0');
    uint32_t got = 0;
    while (plat::ReadFile(file, block.data(), kReadBlock, &got) && got > 0)
        bytes.append(block.data(), got);
    plat::CloseFile(file);
    return ParseInstallState(bytes);
}

void SaveInstallState(const InstallState& state, const std::wstring& gameFolder) {
    const std::wstring tmpPath = gameFolder + L"launcher.state.tmp";
    std::string text = FormatInstallState(state);
    plat::FileHandle file = plat::OpenFile(tmpPath, plat::FileOpen::CreateAlways, plat::kShareNone);
    if (!file) return;
    uint32_t written = 0;
    // Only a complete file that has reached the disk may replace the old
    // state: after a power loss the rename could otherwise land before the
    // data and leave an empty or cut state file behind.
    bool complete = plat::WriteFile(file, text.data(), static_cast<uint32_t>(text.size()), &written) &&
                    written == text.size() && plat::FlushFile(file);
    plat::CloseFile(file);
    if (!complete) {
        plat::DeleteFileAt(tmpPath);
        return;
    }
    plat::MoveFileTo(tmpPath, gameFolder + L"launcher.state",
                     plat::kMoveReplaceExisting | plat::kMoveWriteThrough);
}
