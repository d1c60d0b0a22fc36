// The anti-cheat orchestration; see anti_cheat.h.
#include "launch/anti_cheat.h"

#include "core/file_util.h"
#include "core/localization.h"
#include "core/log.h"
#include "core/text.h"
#include "launch/launch_state.h"
#include "platform/files.h"
#include "platform/system.h"
#include "update/file_check.h"
#include "update/list_fetch.h"
#include "update/manifest.h"
#include "update/manifest_check.h"

#include <algorithm>

namespace {

// The settings file is a few hundred bytes; a larger one is not read.
constexpr size_t kSettingsLimit = 1048576;
// A longer id is refused, never cut.
constexpr size_t kProductIdLimit = 64;

// None of these characters is a space or a quote, so the id stays a single argument when it is put
// after "install " on the setup's command line.
bool SafeIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

// The folder must end with its separator, since file names are joined to it directly. One file
// without the other counts as absent.
bool AntiCheatPresent(const std::wstring& gameFolder) {
    plat::FileInfo info;
    return plat::GetFileInfo(gameFolder + kBootstrapperName, &info) &&
           plat::GetFileInfo(gameFolder + kAntiCheatSettings, &info);
}

// Any state but Missing counts, so a service that is not running still exists.
bool AntiCheatServiceExists() {
    return plat::QueryService(kAntiCheatService) != plat::ServiceState::Missing;
}

// A plain text search, not a JSON parser: the key must match in lower case, and the value is the
// next quoted text after the next colon. In `"productid": "ab-1"` the key is at 0, the colon at 11
// and the quotes at 13 and 18, so the four characters from 14 are taken. Escapes are not decoded;
// a backslash makes the id refused.
std::optional<std::string> ProductIdFromSettings(std::string_view content) {
    // The quoted key alone takes 11 characters.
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

namespace {

// Returns its result so that callers can log, warn and leave in one statement.
ServiceSetup Failed(const std::wstring& line, plat::WindowHandle owner) {
    WriteLog(line);
    plat::ShowWarning(owner, MainString(MainText::GameStartFailed), L"Arvenhal");
    return ServiceSetup::Failed;
}

// Why the setup program is not the studio's; empty when it is. `file` is
// open for reading with writing and deleting denied.
std::wstring SetupRefusal(const std::wstring& gameFolder, plat::FileHandle file) {
    FetchedFileList kept;
    Manifest list;
    KeyTrust trust;
    // The order matters: the trust is derived from the kept list, the signature is checked with
    // it, and only then is the list parsed.
    if (!LoadKeptFileList(gameFolder, &kept) || !TrustForList(kept.list, gameFolder, &trust) ||
        !VerifyFileListSignature(kept.list, kept.signature, trust) || !ParseManifest(kept.list, &list))
        return L"aucune liste des fichiers accept\u00E9e";
    std::string hash;
    if (!HashOpenFile(file, &hash)) return L"illisible";
    bool listed = false;
    for (const ManifestEntry& entry : list.files) {
        // An entry with another hash does not end the search, so one matching entry among
        // duplicates is enough.
        if (!EqualsIgnoreCaseAscii(entry.path, kServiceSetup)) continue;
        listed = true;
        if (entry.hash == hash) {
            const plat::FileSignature signature = plat::CheckFileSignature(file, gameFolder + kServiceSetup);
            // Only a broken signature refuses; a file with no signature passes on its hash.
            return signature == plat::FileSignature::Broken ? L"signature Authenticode invalide" : L"";
        }
    }
    return listed ? L"diff\u00E9rent de la liste des fichiers" : L"absent de la liste des fichiers";
}

// The setup program that runs: how it ended.
ServiceSetup WatchSetup(plat::WindowHandle owner) {
    // A reference, so clearing it below clears the shared state and the next
    // EnsureAntiCheatService no longer comes here.
    plat::ProcessHandle& setup = g_launch.serviceSetup;
    uint32_t exitCode = 1;
    // A wait of zero only polls, so the caller is not held up while the setup runs.
    if (!plat::WaitForProcess(setup, 0)) {
        if (plat::TickCount() - g_launch.serviceSetupStartTick < kServiceSetupWaitMs)
            return ServiceSetup::Running;
        plat::CloseProcess(setup); // left running
        setup = {};
        return Failed(L"Easy Anti-Cheat : installation du service sans fin apr\u00E8s 2 min : abandon",
                      owner);
    }
    if (!plat::ProcessExitCode(setup, &exitCode)) exitCode = 1;
    plat::CloseProcess(setup);
    setup = {};
    WriteLog(exitCode == 0 ? L"Easy Anti-Cheat : service install\u00E9"
                           : L"Easy Anti-Cheat : \u00E9chec de l'installation du service");
    // The service itself decides, not the exit code: a setup that reports failure but leaves the
    // service present still gives Ready.
    if (plat::QueryService(kAntiCheatService) != plat::ServiceState::Missing) return ServiceSetup::Ready;
    return Failed(L"Easy Anti-Cheat : service toujours absent apr\u00E8s l'installation", owner);
}

} // namespace

// Meant to be called again while it returns Running: the first call starts the setup, later ones
// find its handle in g_launch and watch it.
ServiceSetup EnsureAntiCheatService(const std::wstring& gameFolder, plat::WindowHandle owner) {
    if (g_launch.serviceSetup) return WatchSetup(owner);
    if (plat::QueryService(kAntiCheatService) != plat::ServiceState::Missing) return ServiceSetup::Ready;
    std::string settings;
    ReadWholeFile(gameFolder + kAntiCheatSettings, kSettingsLimit, &settings); // missing: empty
    const std::optional<std::string> productId = ProductIdFromSettings(settings);
    if (!productId) {
        WriteLog(L"Easy Anti-Cheat : productid introuvable");
        // Without an id there is nothing to install, so the launch is not held back.
        return ServiceSetup::Ready;
    }
    // Held from the check until the elevated process runs, so that the file
    // checked is the file started.
    const std::wstring path = gameFolder + kServiceSetup;
    plat::FileHandle held = plat::OpenFile(path, plat::FileOpen::ReadExisting, plat::kShareRead);
    const std::wstring refusal = held ? SetupRefusal(gameFolder, held) : L"illisible";
    if (!refusal.empty()) {
        if (held) plat::CloseFile(held);
        return Failed(L"Easy Anti-Cheat : programme d'installation refus\u00E9 : " + refusal, owner);
    }
    const bool started = plat::RunElevated(path, L"install " + WideFromUtf8(*productId), gameFolder, owner,
                                           &g_launch.serviceSetup);
    plat::CloseFile(held);
    if (!started) {
        // A handle left here would send the next call to WatchSetup.
        g_launch.serviceSetup = {};
        WriteLog(L"Easy Anti-Cheat : installation du service refus\u00E9e ou impossible");
        // Unlike Failed, this shows no warning.
        return ServiceSetup::Declined;
    }
    g_launch.serviceSetupStartTick = plat::TickCount();
    WriteLog(L"Easy Anti-Cheat : installation du service lanc\u00E9e");
    return ServiceSetup::Running;
}

bool BootstrapperRunning() {
    for (const plat::ProcessEntry& entry : plat::ListProcesses())
        if (EqualsIgnoreCaseAscii(entry.exeName, kBootstrapperName)) return true;
    return false;
}

// Cheap tests on the process list come first; only the remaining candidates are opened for their
// path and age. The caller must close the returned handle.
std::optional<FoundGame> FindGameStartedByBootstrapper(const std::wstring& gameFolder, uint32_t startTick,
                                                       const HeldProcesses& held,
                                                       uint32_t ownBootstrapperPid) {
    const std::wstring gameExe = gameFolder + L"Arvenhal.exe";
    const auto isIn = [](const std::vector<uint32_t>& ids, uint32_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    for (const plat::ProcessEntry& entry : plat::ListProcesses()) {
        if (!EqualsIgnoreCaseAscii(entry.exeName, L"Arvenhal.exe")) continue;
        if (isIn(held.games, entry.pid)) continue;
        // Our own bootstrapper's child is kept even if that bootstrapper is among the held ones.
        if (entry.parentPid != 0 && entry.parentPid != ownBootstrapperPid &&
            isIn(held.bootstrappers, entry.parentPid))
            continue; // another bootstrapper's game
        plat::ProcessHandle process = plat::OpenProcessForWatch(entry.pid);
        if (!process) continue;
        std::wstring image;
        uint64_t created = 0;
        // The full path rules out a game of the same name run from another folder.
        bool qualifies = plat::ProcessImagePath(process, &image) && EqualsIgnoreCaseAscii(image, gameExe) &&
                         plat::ProcessCreationTime(process, &created);
        if (qualifies) {
            const uint64_t now = plat::SystemTimeNow();
            // System times count 100 ns units, so 50,000,000 units are 5,000 ms. A creation time
            // ahead of the clock gives age 0 instead of wrapping.
            const uint64_t ageMs = now > created ? (now - created) / 10'000 : 0;
            // Unsigned subtraction survives the tick counter's wrap: from 4294967000 to 704 is
            // 1000 ms. A process older than that plus the slack was there before the start.
            const uint32_t boundMs = plat::TickCount() - startTick + kFoundGameAgeSlackMs;
            qualifies = ageMs <= boundMs;
        }
        if (qualifies) return FoundGame{process, entry.pid};
        plat::CloseProcess(process);
    }
    return std::nullopt;
}
