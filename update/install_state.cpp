// The install state file; see install_state.h.
#include "update/install_state.h"

#include "core/file_util.h"
#include "platform/files.h"

namespace {
// Far above any real game (a line takes about a hundred bytes).
constexpr size_t kMaxStateBytes = 256 * 1048576;
} // namespace

InstallState ParseInstallState(std::string_view bytes) {
    InstallState state;
    // A CR is kept: it becomes part of the path, which then never matches a
    // listed file.
    for (std::string_view line : SplitLines(bytes)) {
        size_t first = line.find(' ');
        if (first == std::string_view::npos) continue;
        size_t second = line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        size_t third = line.find(' ', second + 1);
        if (third == std::string_view::npos) continue;
        InstallRecord record;
        record.size = ParseUnsignedDecimal(line.substr(0, first));
        record.lastWriteTime = ParseUnsignedDecimal(line.substr(first + 1, second - first - 1));
        record.sha256 = std::string(line.substr(second + 1, third - second - 1));
        state[WideFromUtf8(line.substr(third + 1))] = record;
    }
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
    std::string bytes;
    if (!ReadWholeFile(gameFolder + L"launcher.state", kMaxStateBytes, &bytes)) return {};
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
