// Start sequence and shutdown; see startup.h.
#include "app/startup.h"

#include "build_config.h"

#include "app/commands.h"
#include "app/main_window.h"
#include "core/launcher_config.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/user_data.h"
#include "launch/game_protocol.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/patch_notes.h"
#include "settings/download_limit.h"
#include "update/download_controls.h"
#include "update/self_replace.h"
#include "update/server_probe.h"
#include "update/update_status.h"

bool IsRestartCommandLine(const std::wstring& commandLine) {
    return commandLine.find(L"--restarted") != std::wstring::npos ||
           commandLine.find(kFreshWindowArgument) != std::wstring::npos;
}

bool TakeSingleInstance(bool restart) {
    bool existed = false;
    // The handle is not closed on any path here, because closing it would end this process's claim
    // to the lock while the launcher still runs.
    plat::MutexHandle mutex = plat::CreateNamedMutex(kSingleInstanceMutex, &existed);
    if (!existed) return true; // ours, held until the process ends
    // A restart skips the window search: the launcher being replaced may still show its window,
    // and bringing that forward would leave nobody running once it ends.
    if (!restart) {
        plat::WindowHandle other = plat::FindTopWindowByClass(kMainWindowClass);
        // A hidden one is closing (it stops the games it started first): this
        // start waits for it instead of showing it again.
        if (other && plat::WindowVisible(other)) {
            WriteLog(L"lanceur déjà ouvert : mis au premier plan");
            plat::RestoreAndBringForward(other);
            return false;
        }
        if (other) WriteLog(L"lanceur précédent en train de se fermer : attente");
    }
    // A null handle cannot be waited on, so it counts as a failed wait and this start gives up.
    plat::WaitResult result = mutex ? plat::WaitForMutex(mutex, kRestartWaitMs) : plat::WaitResult::Failed;
    // Abandoned means the previous owner ended without releasing the mutex. The wait still hands
    // over ownership, so it counts as taken.
    if (result == plat::WaitResult::Acquired || result == plat::WaitResult::Abandoned) return true;
    WriteLog(L"un autre lanceur tient le verrou depuis 15 s : abandon");
    return false;
}

// Works in two passes: the first stops or asks all matching copies, the second waits for them, so
// their endings overlap instead of adding up. A handle opened in the first pass is either kept in
// the list and closed after the wait, or closed at once.
void CloseHiddenGameCopies(const std::wstring& gameFolder) {
    const std::wstring gameExe = gameFolder + L"Arvenhal.exe";
    struct Closing {
        plat::ProcessHandle process;
        uint32_t pid = 0;
    };
    std::vector<Closing> closing;
    for (const plat::ProcessEntry& entry : plat::ListProcesses()) {
        if (!EqualsIgnoreCaseAscii(entry.exeName, L"Arvenhal.exe")) continue;
        // A visible window means the copy is in use, whatever its age.
        if (plat::FindVisibleWindowOfProcess(entry.pid)) continue;
        // A copy behind the anti-cheat cannot be terminated: it is asked to
        // close through its launch mapping instead.
        bool mayTerminate = true;
        // The second, weaker open is still enough to read the path and creation time and to wait
        // for the end. With mayTerminate false the condition below goes straight to the close
        // request.
        plat::ProcessHandle process = plat::OpenProcessForClose(entry.pid);
        if (!process) {
            process = plat::OpenProcessForWatch(entry.pid);
            mayTerminate = false;
        }
        if (!process) continue;
        std::wstring image;
        uint64_t created = 0;
        // The list gives bare file names, so the full path is compared here to spare a copy
        // installed elsewhere. The age test is strict: 25 s is 250,000,000 units and qualifies,
        // exactly 20 s does not.
        const bool qualifies = plat::ProcessImagePath(process, &image) &&
                               EqualsIgnoreCaseAscii(image, gameExe) &&
                               plat::ProcessCreationTime(process, &created) &&
                               plat::SystemTimeNow() - created > kHiddenCopyMinAge;
        // A termination that fails also falls through to the close request. When both fail, the
        // copy keeps running and is not waited for.
        if (qualifies &&
            ((mayTerminate && plat::TerminateProcessWith(process, 0)) || SendCloseRequest(entry.pid))) {
            closing.push_back({process, entry.pid});
        } else {
            plat::CloseProcess(process);
        }
    }
    // All of them together get 3 s to end.
    const uint32_t start = plat::TickCount();
    for (const Closing& copy : closing) {
        const uint32_t spent = plat::TickCount() - start;
        // The copies share one budget: if the first took 2000 ms, the second gets 1000 ms. Once it
        // is spent the wait is 0, which still notices and logs a copy that has already ended.
        if (plat::WaitForProcess(copy.process, spent < kCopyEndWaitMs ? kCopyEndWaitMs - spent : 0))
            WriteLog(FormatShort(64, L"copie cachée du jeu fermée (pid %lu)",
                                 static_cast<unsigned long>(copy.pid)));
        plat::CloseProcess(copy.process);
    }
}

int RunLauncher() {
    g_launcher.startTick = plat::TickCount();
    StartTrace();
    const std::wstring commandLine = plat::CommandLine();
    const bool freshWindow = commandLine.find(kFreshWindowArgument) != std::wstring::npos;
    g_launcher.restarted = IsRestartCommandLine(commandLine);
    Trace(freshWindow ? L"start (fresh process for the window)"
                      : (g_launcher.restarted ? L"start (restarted)" : L"start"));
    WriteLog(freshWindow
                 ? L"démarrage (nouveau processus pour la fenêtre)"
                 : (g_launcher.restarted ? L"démarrage (après mise à jour du lanceur)" : L"démarrage"));
    if (!TakeSingleInstance(g_launcher.restarted)) {
        Trace(L"gave way to another launcher");
        return 0;
    }
    Trace(L"single-instance lock taken");
    // Which key this launcher trusts, as arvenhal-publish names it: the first
    // thing to compare when a launcher refuses the lists of a release.
    WriteLog(std::wstring(L"cl\u00E9 de signature : ") + kSigningKeyFingerprint);

    std::wstring modulePath = plat::ModulePath();
    g_launcher.gameFolder = GameFolderFromModulePath(modulePath);
    RemoveSelfReplacementLeftovers();
    CloseHiddenGameCopies(g_launcher.gameFolder);
    Trace(L"hidden game copies closed");
    g_launcher.updateBaseUrl = ReadUpdateBaseUrl(g_launcher.gameFolder, &g_launcher.updateBaseUrlSource);
    g_launcher.launchWindowCount = 1;
    const std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    g_launcher.language = ChooseLanguageAtStart(userData, plat::UserDefaultUiLanguage());
    // The player's download limit, in force before the first run downloads.
    const int32_t limit = ReadDownloadSpeedLimit(userData);
    SetDownloadSpeedLimit(BytesPerSecondFromLimit(limit));
    if (limit > 0) WriteLog(L"limite des téléchargements : " + std::to_wstring(limit) + L" Mo/s");
    Trace(L"configuration, language and download limit read");

    // The window first, in its plain colour, then what its frames need: a
    // player sees the launcher start as soon as any program's window would.
    g_windowWaitsForResources = true;
    uint32_t error = 0;
    for (uint32_t delay : kWindowAttemptDelaysMs) {
        if (delay) plat::SleepMs(delay);
        CreateLauncherWindow();
        if (g_launcher.mainWindow) break;
        error = plat::LastError();
        Trace(L"window not created: error " + std::to_wstring(error));
    }
    if (!g_launcher.mainWindow) {
        // Without a window there is no way to close the launcher, and it
        // would hold the single-instance lock until the session ends. A
        // fresh process gets one more chance (kFreshWindowArgument).
        const bool another =
            !freshWindow && plat::StartProcess(modulePath, L"\"" + modulePath + L"\" " + kFreshWindowArgument,
                                               g_launcher.gameFolder);
        WriteLog(L"fen\u00EAtre impossible \u00E0 cr\u00E9er (erreur " + std::to_wstring(error) + L") : " +
                 (another ? L"nouveau processus" : L"abandon"));
        g_windowWaitsForResources = false;
        return 1;
    }
    Trace(L"window shown");
    LoadRenderResources();
    LoadPatchNotes(CurrentLanguageCode());
    g_windowWaitsForResources = false;
    Trace(L"fonts, pictures and notes loaded");
    // The first frame, at once: the window showed the plain one, so this one
    // presents everything.
    plat::PaintWindowNow(g_launcher.mainWindow);
    Trace(L"window shown and drawn");
    StartServerProbe({g_launcher.gameFolder, g_launcher.mainWindow});
    StartUpdateRun();
    Trace(L"server probe and update run started");

    plat::RunMessageLoop();
    Trace(L"message loop ended");

    g_shutdownRequested = true;
    for (int i = 0; i < 50 && g_workerRunning; ++i)
        plat::SleepMs(20);
    ReleaseRenderResources();
    Trace(L"exit");
    return 0;
}
