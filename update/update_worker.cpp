// The update worker; see update_worker.h.
#include "update/update_worker.h"

#include "app/launcher_state.h"
#include "app/localization.h"
#include "app/log.h"
#include "platform/platform.h"
#include "update/file_check.h"
#include "update/install_state.h"
#include "update/manifest_check.h"
#include "update/self_replace.h"
#include "launch/launch_state.h"
#include "update/update_status.h"

namespace {

void EndWithFailure(UpdatePhase phase, const std::wstring& error) {
    PublishStatus([&](UpdateStatus& s) {
        s.phase = phase;
        s.error = error;
    });
}

// Everything but the flag handling, so every return ends the run the same way.
void RunSteps() {
    const bool fullCheck = g_fullCheckRequested.exchange(false);
    PublishStatus([](UpdateStatus& s) {
        s.phase = CheckingForUpdates;
        s.item.clear();
        s.error.clear();
        s.done = s.total = s.speed = 0;
    });

    std::wstring error;
    FetchedFileList fetched;
    if (!FetchFileList(g_launcher.updateBaseUrl, &fetched, &error)) {
        WriteLog(L"liste des fichiers injoignable : " + error);
        EndWithFailure(Unreachable, error);
        return;
    }
    Manifest manifest;
    if (!VerifyFileListSignature(fetched.list, fetched.signature) ||
        !ParseManifest(fetched.list, &manifest)) {
        WriteLog(L"liste des fichiers non sign\u00E9e : refus\u00E9e");
        EndWithFailure(Failed, MainString(33));
        return;
    }
    const std::wstring& gameFolder = g_launcher.gameFolder;
    if (!CheckAndRecordSerial(manifest, gameFolder)) {
        WriteLog(L"liste plus ancienne que la version install\u00E9e : refus\u00E9e");
        EndWithFailure(Failed, MainString(34));
        return;
    }
    PublishStatus([&](UpdateStatus& s) { s.version = manifest.version; });

    if (ReplaceLauncherIfNeeded(manifest, &error)) return;

    InstallState state = LoadInstallState(gameFolder);
    DownloadList downloads;
    std::wstring unreadable;
    switch (CheckFiles(manifest, fullCheck, &state, &downloads, &unreadable)) {
    case CheckOutcome::Complete:
        break;
    case CheckOutcome::Stopped:
        return; // the window is closing; nothing more to show
    case CheckOutcome::Unreadable:
        // Held open by another program (often the game itself): say so and
        // offer Retry instead of leaving the check standing on that file.
        WriteLog(L"fichier illisible : " + unreadable);
        EndWithFailure(Failed, MainString(32));
        return;
    }
    SaveInstallState(state, gameFolder);

    if (!DownloadAll(downloads, manifest, &state, &error)) {
        SaveInstallState(state, gameFolder); // keep what this run already proved
        EndWithFailure(Failed, error);
        return;
    }
    ApplyRemovals(manifest.removals, &state);
    SaveInstallState(state, gameFolder);
    PublishStatus([](UpdateStatus& s) {
        s.phase = UpToDate;
        s.item.clear();
    });
    if (g_launcher.mainWindow) plat::PostToWindow(g_launcher.mainWindow, plat::kMsgReloadNotes);
}

} // namespace

void RunUpdate() {
    g_workerRunning = true;
    RunSteps();
    g_workerRunning = false;
}

void StartUpdateRun() {
    // Test and set in one step: two quick clicks must not start two runs.
    bool expected = false;
    if (!g_workerRunning.compare_exchange_strong(expected, true)) return;
    DiscardPreparedInstances();  // the run may replace the files they were started from
    if (!plat::StartDetachedThread(RunUpdate)) g_workerRunning = false; // no thread, no run
}
