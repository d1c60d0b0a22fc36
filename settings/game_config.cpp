// karnis.cfg's place and reading; see game_config.h.
#include "settings/game_config.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/user_data.h"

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
