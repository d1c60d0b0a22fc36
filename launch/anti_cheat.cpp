// The anti-cheat orchestration; see anti_cheat.h.
#include "launch/anti_cheat.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/system.h"

#include <algorithm>

namespace {

// The settings file is a few hundred bytes; a larger one is not read.
constexpr size_t kSettingsLimit = 1048576;
constexpr size_t kProductIdLimit = 64;

bool SafeIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

bool AntiCheatPresent(const std::wstring& gameFolder) {
    plat::FileInfo info;
    return plat::GetFileInfo(gameFolder + kBootstrapperName, &info) &&
           plat::GetFileInfo(gameFolder + kAntiCheatSettings, &info);
}

bool AntiCheatServiceExists() {
    return plat::QueryService(kAntiCheatService) != plat::ServiceState::Missing;
}

std::optional<std::string> ProductIdFromSettings(std::string_view content) {
    if (content.size() <= 10) return std::nullopt;
    const size_t key = content.find("\"productid\"");
    if (key == std::string_view::npos) return std::nullopt;
    const size_t colon = content.find(':', key + 11);
    if (colon == std::string_view::npos) return std::nullopt;
    const size_t open = content.find('"', colon + 1);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = content.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = content.substr(open + 1, close - open - 1);
    if (value.empty() || value.size() > kProductIdLimit ||
        !std::all_of(value.begin(), value.end(), SafeIdCharacter))
        return std::nullopt;
    return std::string(value);
}

bool EnsureAntiCheatService(const std::wstring& gameFolder, plat::WindowHandle owner) {
    if (plat::QueryService(kAntiCheatService) != plat::ServiceState::Missing) return true;
    std::string settings;
    ReadWholeFile(gameFolder + kAntiCheatSettings, kSettingsLimit, &settings); // missing: empty
    const std::optional<std::string> productId = ProductIdFromSettings(settings);
    if (!productId) {
        WriteLog(L"Easy Anti-Cheat : productid introuvable");
        return true;
    }
    plat::ProcessHandle setup;
    if (!plat::RunElevated(gameFolder + kServiceSetup, L"install " + WideFromUtf8(*productId), gameFolder,
                           owner, &setup)) {
        WriteLog(L"Easy Anti-Cheat : installation du service refus\u00E9e ou impossible");
        return false;
    }
    plat::WaitForProcess(setup, kServiceSetupWaitMs);
    uint32_t exitCode = 1;
    if (!plat::ProcessExitCode(setup, &exitCode)) exitCode = 1; // still running, or unreadable
    plat::CloseProcess(setup);
    WriteLog(exitCode == 0 ? L"Easy Anti-Cheat : service install\u00E9"
                           : L"Easy Anti-Cheat : \u00E9chec de l'installation du service");
    return true;
}

bool BootstrapperRunning() {
    for (const plat::ProcessEntry& entry : plat::ListProcesses())
        if (EqualsIgnoreCaseAscii(entry.exeName, kBootstrapperName)) return true;
    return false;
}

std::optional<FoundGame> FindGameStartedByBootstrapper(const std::wstring& gameFolder, uint32_t startTick,
                                                       const std::vector<uint32_t>& skip) {
    const std::wstring gameExe = gameFolder + L"Arvenhal.exe";
    for (const plat::ProcessEntry& entry : plat::ListProcesses()) {
        if (!EqualsIgnoreCaseAscii(entry.exeName, L"Arvenhal.exe")) continue;
        if (std::find(skip.begin(), skip.end(), entry.pid) != skip.end()) continue;
        plat::ProcessHandle process = plat::OpenProcessForWatch(entry.pid);
        if (!process) continue;
        std::wstring image;
        uint64_t created = 0;
        bool qualifies = plat::ProcessImagePath(process, &image) && EqualsIgnoreCaseAscii(image, gameExe) &&
                         plat::ProcessCreationTime(process, &created);
        if (qualifies) {
            const uint64_t now = plat::SystemTimeNow();
            const uint64_t ageMs = now > created ? (now - created) / 10'000 : 0;
            const uint32_t boundMs = plat::TickCount() - startTick + 2000;
            qualifies = ageMs <= boundMs;
        }
        if (qualifies) return FoundGame{process, entry.pid};
        plat::CloseProcess(process);
    }
    return std::nullopt;
}
