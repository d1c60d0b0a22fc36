// The update worker; see update_worker.h.
#include "update/update_worker.h"

#include "core/log.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "update/downloads.h"
#include "update/file_check.h"
#include "update/folder_links.h"
#include "update/http_client.h"
#include "update/install_state.h"
#include "update/list_fetch.h"
#include "update/manifest_check.h"
#include "update/mirrors.h"
#include "update/removals.h"
#include "update/retry_schedule.h"
#include "update/self_replace.h"
#include "update/update_status.h"

namespace {

void EndWithFailure(const UpdateRun& run, UpdatePhase phase, const UpdateError& error) {
    PublishStatus(run.window, [&](UpdateStatus& s) {
        s.phase = phase;
        s.error = error;
    });
}

// The bare file name of the launcher, which lives in the game folder.
std::wstring LauncherFileName() {
    const std::wstring path = LauncherPath();
    return path.substr(path.find_last_of(L'\\') + 1);
}

enum class ListVerdict {
    Accepted,
    Unreachable,
    Unsigned,
    NamesLauncherFile,
    Expired,
    Older,
    OtherSameSerial,
    SerialUnreadable,
    KeysUnreadable
};

// Fetches the list and its signature (conditionally against `kept` when
// given) and decides whether the run may follow it; only an accepted
// list's serial is recorded, and `manifest` is what it lists.
// The list and its signature, asked for again after a failure that passes
// (a lost connection, a busy server), kListRetries times with short growing
// waits: a server that fails now and then costs the player a second, not a
// Retry. A server that stays unreachable is given up within seconds, so an
// offline player soon has PLAY.
constexpr int kListRetries = 2;

bool FetchFileListRetrying(const std::wstring& baseUrl, FetchedFileList* fetched, UpdateError* error,
                           const FetchedFileList* kept, bool bypassCaches = false) {
    for (int retry = 1;; ++retry) {
        if (FetchFileList(baseUrl, fetched, error, kept, bypassCaches)) return true;
        if (retry > kListRetries || CourseOf(*error) != FailureCourse::Retry || g_shutdownRequested)
            return false;
        const uint32_t wait = RetryWaitMs(retry, plat::TickCount() * 2654435761u, *error);
        WriteLog(L"liste des fichiers : nouvelle tentative " + std::to_wstring(retry) + L" dans " +
                 std::to_wstring((wait + 500) / 1000) + L" s : " + LogReason(*error));
        plat::SleepMs(wait);
    }
}

ListVerdict FetchAndJudgeList(const UpdateRun& run, const FetchedFileList* kept, FetchedFileList* fetched,
                              Manifest* manifest, uint64_t* installedSerial, UpdateError* error) {
    if (!FetchFileListRetrying(run.baseUrl, fetched, error, kept)) return ListVerdict::Unreachable;
    KeyTrust trust;
    if (!TrustForList(fetched->list, run.gameFolder, &trust)) return ListVerdict::KeysUnreadable;
    bool signedList = VerifyFileListSignature(fetched->list, fetched->signature, trust);
    // A list with key statements has its signature under its own name,
    // which no cache pairs with another list: there is nothing to ask again.
    if (!signedList && !fetched->keyed) {
        // A cache on the way can hold the list of one release and the
        // signature of the next for a short while. The site also keeps each
        // signature under the name of its list, which no cache can pair
        // with another; a site published before those names gets both
        // asked for once more from the origin.
        WriteLog(L"liste et signature discordantes : nouvelle demande au serveur");
        std::string named;
        UpdateError namedError;
        if (FetchNamedSignature(run.baseUrl, ListDigest(fetched->list), &named, &namedError) &&
            VerifyFileListSignature(fetched->list, named, trust)) {
            fetched->signature = named;
            fetched->signatureTag.clear(); // manifest.sig's tag is another signature's
            fetched->unchanged = false;
            signedList = true;
        } else {
            if (!FetchFileListRetrying(run.baseUrl, fetched, error, nullptr, true))
                return ListVerdict::Unreachable;
            if (!TrustForList(fetched->list, run.gameFolder, &trust)) return ListVerdict::KeysUnreadable;
            signedList = VerifyFileListSignature(fetched->list, fetched->signature, trust);
        }
    }
    if (!signedList || !ParseManifest(fetched->list, manifest)) return ListVerdict::Unsigned;
    if (!KeepsLauncherFilesApart(manifest, LauncherFileName())) return ListVerdict::NamesLauncherFile;
    if (ListExpired(manifest->expires, UnixTimeNow())) return ListVerdict::Expired;
    switch (CheckAndRecordSerial(*manifest, run.gameFolder, ListDigest(fetched->list), installedSerial)) {
    case SerialCheck::Accepted:
        RememberKeyStatements(trust, run.gameFolder);
        return ListVerdict::Accepted;
    case SerialCheck::Older:
        return ListVerdict::Older;
    case SerialCheck::OtherSameSerial:
        return ListVerdict::OtherSameSerial;
    case SerialCheck::Unreadable:
        break;
    }
    return ListVerdict::SerialUnreadable;
}

// False, with the first such path in `linked`, when a file to download or
// remove is, or lies under, a link inside the game folder.
bool TargetsStayInside(const UpdateRun& run, const DownloadList& downloads,
                       const std::vector<std::wstring>& removals, std::wstring* linked) {
    LinkGuard links(run.gameFolder);
    for (const ManifestEntry* entry : downloads.entries) {
        if (links.StaysInside(entry->path)) continue;
        *linked = entry->path;
        return false;
    }
    for (const std::wstring& path : removals) {
        if (links.StaysInside(path)) continue;
        *linked = path;
        return false;
    }
    return true;
}

// Everything but the flag handling, so every return ends the run the same way.
void RunSteps(const UpdateRun& run) {
    const bool fullCheck = g_fullCheckRequested.exchange(false);
    PublishStatus(run.window, [](UpdateStatus& s) {
        s.phase = UpdatePhase::CheckingForUpdates;
        s.item.clear();
        s.itemIsLauncher = false;
        s.error = {};
        s.done = s.total = s.speed = 0;
    });

    // A launcher restarted after replacing itself puts itself at the
    // launcher's name first, whatever the server says today.
    if (RunningAsNewLauncher()) TakeLauncherPlace();
    WriteLog(L"mise \u00E0 jour depuis " + run.baseUrl +
             (run.baseUrlSource.empty() ? std::wstring() : L" (" + run.baseUrlSource + L")"));
    UpdateError error;
    FetchedFileList kept, fetched;
    Manifest manifest;
    uint64_t installedSerial = 0;
    const bool haveKept = LoadKeptFileList(run.gameFolder, &kept);
    ListVerdict verdict =
        FetchAndJudgeList(run, haveKept ? &kept : nullptr, &fetched, &manifest, &installedSerial, &error);
    // The update server unreachable: the mirrors of the list kept from the
    // last run and of launcher.cfg may serve the list; what they send goes
    // through the same checks as the server's, and the run then fetches
    // from the one that answered first, the update server after it.
    UpdateRun from = run;
    if (verdict == ListVerdict::Unreachable) {
        Manifest keptManifest;
        std::vector<std::wstring> mirrors;
        if (haveKept && ParseManifest(kept.list, &keptManifest)) mirrors = keptManifest.mirrors;
        mirrors.insert(mirrors.end(), run.mirrorUrls.begin(), run.mirrorUrls.end());
        for (const Mirror& mirror : MirrorSetFor(run.baseUrl, mirrors, {}).mirrors) {
            if (mirror.baseUrl == run.baseUrl) continue;
            WriteLog(L"liste des fichiers injoignable : " + LogReason(error) +
                     L" ; demand\u00E9e au miroir " + mirror.baseUrl);
            from.baseUrl = mirror.baseUrl;
            UpdateError mirrorError;
            verdict = FetchAndJudgeList(from, nullptr, &fetched, &manifest, &installedSerial, &mirrorError);
            if (verdict != ListVerdict::Unreachable) {
                from.mirrorUrls.insert(from.mirrorUrls.begin(), run.baseUrl);
                break;
            }
        }
        if (verdict == ListVerdict::Unreachable) from = run;
    }
    if (verdict != ListVerdict::Accepted && verdict != ListVerdict::Unreachable) {
        // A refused list is never asked about again by its entity tags: the
        // kept copy may be the stale or planted part, so it goes, and when
        // it stood in for what the server sent, both files come again whole.
        plat::DeleteFileAt(run.gameFolder + L"launcher.list");
        if (fetched.fromKept) {
            WriteLog(
                L"copie gard\u00E9e de la liste refus\u00E9e : liste demand\u00E9e \u00E0 nouveau en entier");
            verdict = FetchAndJudgeList(from, nullptr, &fetched, &manifest, &installedSerial, &error);
        }
    }
    switch (verdict) {
    case ListVerdict::Accepted:
        break;
    case ListVerdict::Unreachable:
        WriteLog(L"liste des fichiers injoignable : " + LogReason(error));
        EndWithFailure(run, UpdatePhase::Unreachable, error);
        return;
    case ListVerdict::Unsigned:
        WriteLog(L"liste des fichiers non sign\u00E9e : refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::UnsignedList});
        return;
    case ListVerdict::NamesLauncherFile:
        WriteLog(L"liste des fichiers refus\u00E9e : elle remplace un fichier du lanceur");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::UnsignedList});
        return;
    case ListVerdict::Expired:
        // A frozen mirror or cache can serve an old signed list for ever:
        // the game already installed stays playable, but nothing is updated.
        WriteLog(L"liste des fichiers expir\u00E9e depuis le " + UtcDateText(manifest.expires) +
                 L" : refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::ExpiredList});
        return;
    case ListVerdict::Older:
        WriteLog(L"liste plus ancienne que la version install\u00E9e : refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::OlderList});
        return;
    case ListVerdict::OtherSameSerial:
        WriteLog(
            L"liste diff\u00E9rente de celle install\u00E9e sous le m\u00EAme num\u00E9ro : refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::OlderList});
        return;
    case ListVerdict::SerialUnreadable:
        WriteLog(L"launcher.serial illisible : liste refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::FileInUse});
        return;
    case ListVerdict::KeysUnreadable:
        WriteLog(L"keys.cfg illisible : liste refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::FileInUse});
        return;
    }
    if (!fetched.unchanged && !KeepFileList(run.gameFolder, fetched))
        WriteLog(L"liste des fichiers non gard\u00E9e dans launcher.list");
    PublishStatus(run.window, [&](UpdateStatus& s) { s.version = manifest.version; });

    if (ReplaceLauncherIfNeeded(from, manifest, &error)) return;

    InstallState state = LoadInstallState(run.gameFolder);
    DownloadList downloads;
    std::wstring unreadable;
    switch (CheckFiles(run, manifest, fullCheck, &state, &downloads, &unreadable)) {
    case CheckOutcome::Complete:
        break;
    case CheckOutcome::Stopped:
        return; // the window is closing; nothing more to show
    case CheckOutcome::Unreadable:
        // Held open by another program (often the game itself): say so and
        // offer Retry instead of leaving the check standing on that file.
        WriteLog(L"fichier illisible : " + unreadable);
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::FileInUse});
        return;
    }
    SaveInstallState(state, run.gameFolder);

    PlanDownloads(from, manifest, &downloads);
    if (g_shutdownRequested) return;
    if (std::wstring linked; !TargetsStayInside(run, downloads, manifest.removals, &linked)) {
        // A folder of the game that is a link (or a junction) would take a
        // download or a removal outside the game folder: nothing is written.
        WriteLog(L"lien dans le dossier du jeu : " + linked + L" : mise \u00E0 jour refus\u00E9e");
        EndWithFailure(run, UpdatePhase::Failed, {UpdateErrorKind::LinkInGameFolder});
        return;
    }
    if (!EnoughSpaceFor(run, downloads, &error)) {
        // Nothing is written: a disk that fills up midway helps nobody.
        WriteLog(L"t\u00E9l\u00E9chargements non commenc\u00E9s : " + LogReason(error));
        EndWithFailure(run, UpdatePhase::Failed, error);
        return;
    }
    if (!DownloadAll(from, downloads, manifest, &state, &error)) {
        SaveInstallState(state, run.gameFolder); // keep what this run already proved
        EndWithFailure(run, UpdatePhase::Failed, error);
        return;
    }
    ApplyRemovals(run, manifest.removals, &state);
    SaveInstallState(state, run.gameFolder);
    WriteLog(L"\u00E0 jour : s\u00E9rie " + std::to_wstring(installedSerial) + L" \u2192 " +
             std::to_wstring(manifest.serial) + L", " + std::to_wstring(downloads.entries.size()) +
             L" fichier(s), " +
             std::to_wstring(downloads.entries.empty() ? 0 : static_cast<uint64_t>(CopyUpdateStatus().done)) +
             L" octets t\u00E9l\u00E9charg\u00E9s");
    PublishStatus(run.window, [](UpdateStatus& s) {
        s.phase = UpdatePhase::UpToDate;
        s.item.clear();
    });
    if (run.window) plat::PostToWindow(run.window, plat::kMsgReloadNotes);
}

void RunAndEnd(const UpdateRun& run) {
    RunSteps(run);
    CloseFetchSession();
    g_workerRunning = false;
}

} // namespace

void RunUpdate(const UpdateRun& run) {
    g_workerRunning = true;
    RunAndEnd(run);
}

bool StartUpdateWorker(const UpdateRun& run) {
    // Test and set in one step: two quick clicks must not start two runs.
    bool expected = false;
    if (!g_workerRunning.compare_exchange_strong(expected, true)) return false;
    if (plat::StartDetachedThread([run] { RunAndEnd(run); })) return true;
    g_workerRunning = false; // no thread, no run
    return false;
}
