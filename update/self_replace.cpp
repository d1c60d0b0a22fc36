// Launcher self-replacement; see self_replace.h.
#include "update/self_replace.h"

#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/system.h"
#include "update/downloads.h"
#include "update/update_status.h"

namespace {

constexpr std::wstring_view kNewSuffix = L".new";
// Far above any launcher: the copy is read whole before it is written.
constexpr size_t kLauncherMaxBytes = 256u << 20;
// The process that ended may still hold P for a moment after it let go of
// the single-instance lock.
constexpr int kPlaceAttempts = 10;
constexpr uint32_t kPlaceRetryMs = 200;

} // namespace

bool RunningAsNewLauncher() {
    const std::wstring running = plat::ModulePath();
    return running.size() > kNewSuffix.size() &&
           EqualsIgnoreCaseAscii(std::wstring_view(running).substr(running.size() - kNewSuffix.size()),
                                 kNewSuffix);
}

std::wstring LauncherPath() {
    std::wstring path = plat::ModulePath();
    if (RunningAsNewLauncher()) path.resize(path.size() - kNewSuffix.size());
    return path;
}

void RemoveSelfReplacementLeftovers() {
    const std::wstring path = LauncherPath();
    plat::DeleteFileAt(path + L".old");
    if (RunningAsNewLauncher()) return;
    plat::DeleteFileAt(path + L".new");
    plat::DeleteFileAt(path + L".tmp");
}

bool TakeLauncherPlace() {
    const std::wstring path = LauncherPath();
    std::string bytes;
    if (!ReadWholeFile(plat::ModulePath(), kLauncherMaxBytes, &bytes)) {
        WriteLog(L"nouveau lanceur illisible (erreur " + std::to_wstring(plat::LastError()) +
                 L") : l'ancien reste en place");
        return false;
    }
    std::string there;
    if (ReadWholeFile(path, kLauncherMaxBytes, &there) && there == bytes) return true; // done before
    uint32_t code = 0;
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        if (attempt) plat::SleepMs(kPlaceRetryMs);
        if (ReplaceFileSafely(path, bytes)) {
            WriteLog(L"nouveau lanceur mis en place");
            return true;
        }
        code = plat::LastError();
    }
    WriteLog(L"nouveau lanceur impossible \u00E0 mettre en place (erreur " + std::to_wstring(code) +
             L") : l'ancien reste en place");
    return false;
}

bool ReplaceLauncherIfNeeded(const UpdateRun& run, const Manifest& manifest, UpdateError* error) {
    // A list without a launcher line says nothing about the launcher: keep
    // the running one rather than ask for a blob without a name. And one
    // running as P + ".new" cannot download over itself: the next start,
    // from P, sees to a newer launcher.
    if (manifest.launcherHash.empty() || RunningAsNewLauncher()) return false;
    const std::wstring path = plat::ModulePath();
    if (path.empty()) return false;
    std::string digest;
    if (!HashFile(path, &digest) || digest == manifest.launcherHash) return false;

    PublishStatus(run.window, [&](UpdateStatus& s) {
        s.phase = UpdatePhase::Downloading;
        s.item.clear();
        s.itemIsLauncher = true;
        s.done = 0;
        s.total = static_cast<double>(manifest.launcherSize);
    });
    WriteLog(L"nouvelle version du lanceur : t\u00E9l\u00E9chargement");
    DownloadProgress progress(run.window, static_cast<double>(manifest.launcherSize));
    if (!DownloadBlob(run, WideFromUtf8(manifest.launcherHash), path + std::wstring(kNewSuffix),
                      manifest.launcherHash, manifest.launcherSize, &progress, error, 0)) {
        WriteLog(L"t\u00E9l\u00E9chargement du lanceur en \u00E9chec : " + LogReason(*error));
        return false;
    }
    WriteLog(L"lanceur remplac\u00E9 : red\u00E9marrage");
    PublishStatus(run.window, [](UpdateStatus& s) { s.phase = UpdatePhase::LauncherReplaced; });
    return true;
}
