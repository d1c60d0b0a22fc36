// Launcher self-replacement; see self_replace.h.
#include "update/self_replace.h"

#include "core/log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/system.h"
#include "update/downloads.h"
#include "update/update_status.h"

namespace {

void LogRenameFailure(uint32_t code) {
    WriteLog(L"remplacement du lanceur impossible (erreur " + std::to_wstring(code) +
             L") : on continue avec celui-ci");
}

} // namespace

bool ReplaceLauncherIfNeeded(const UpdateRun& run, const Manifest& manifest, UpdateError* error) {
    // A list without a launcher line says nothing about the launcher: keep
    // the running one rather than ask for a blob without a name.
    if (manifest.launcherHash.empty()) return false;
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
    const std::wstring newPath = path + L".new";
    const std::wstring oldPath = path + L".old";
    DownloadProgress progress(run.window, static_cast<double>(manifest.launcherSize));
    if (!DownloadBlob(run, WideFromUtf8(manifest.launcherHash), newPath, manifest.launcherHash,
                      manifest.launcherSize, &progress, error, 0)) {
        WriteLog(L"t\u00E9l\u00E9chargement du lanceur en \u00E9chec : " + LogReason(*error));
        return false;
    }

    plat::DeleteFileAt(oldPath); // left by an earlier swap; may still be locked
    if (!plat::MoveFileTo(path, oldPath, plat::kMoveWriteThrough)) {
        LogRenameFailure(plat::LastError());
        return false;
    }
    if (!plat::MoveFileTo(newPath, path, plat::kMoveWriteThrough)) {
        uint32_t code = plat::LastError();
        // Put the running launcher back under its own name, or the next
        // start from the usual shortcut would find no executable at all.
        if (!plat::MoveFileTo(oldPath, path, plat::kMoveWriteThrough))
            WriteLog(L"remise en place du lanceur impossible (erreur " + std::to_wstring(plat::LastError()) +
                     L")");
        LogRenameFailure(code);
        return false;
    }
    WriteLog(L"lanceur remplac\u00E9 : red\u00E9marrage");
    PublishStatus(run.window, [](UpdateStatus& s) { s.phase = UpdatePhase::LauncherReplaced; });
    return true;
}
