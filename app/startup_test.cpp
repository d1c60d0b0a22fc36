/*
 * Runs the launcher's start sequence against the fake platform: a test arranges the mutex,
 * windows, files or failures a start would meet, calls RunLauncher or one of its helpers, then
 * reads back the log, the fake's records and the launcher's globals. The fixture clears that
 * shared state before each test, because a run leaves its marks in it. Tests that loop over a
 * table call SetUp again for each case, so that one case's log and files don't reach the next.
 * Elapsed time is measured on the platform's tick count.
 */
#include "app/startup.h"

#include "build_config.h"

#include "app/main_window.h"
#include "core/launcher_state.h"
#include "core/test_support.h"
#include "core/text.h"
#include "launch/game_protocol.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/frame.h"
#include "update/download_controls.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

namespace {

// Ends with a backslash, like the result of GameFolderFromModulePath: the code under test appends
// file names directly to it.
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The resets come before the environment and the files, which are put into the emptied
        // fake.
        fake::Reset();
        recording::Reset();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local");
        fake::PutFile(kGame + L"ArvenhalLauncher.exe", "MZ");
        g_launcher = LauncherState{};
        // RunLauncher sets this to true once its message loop ends, so an earlier test would leave
        // it set.
        g_shutdownRequested = false;
        g_workerRunning = false;
    }
    void TearDown() override { SetDownloadSpeedLimit(0); } // the engine's, shared by every test
};

} // namespace

TEST_F(StartupTest, SecondStartBringsTheOpenWindowForwardAndExits) {
    // The mutex could be had at once here, yet this start must still give way: TakeSingleInstance
    // looks for a visible window before it waits.
    fake::SetMutexHeldElsewhere(kSingleInstanceMutex, plat::WaitResult::Acquired, 0);
    fake::AddForeignWindow(kMainWindowClass);
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_EQ(fake::BroughtForwardCount(), 1);
    EXPECT_FALSE(fake::MainWindow());
    // The exact list also shows where the start stopped: the signing key's line, written right
    // after the lock is taken, is missing.
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{"démarrage", "lanceur déjà ouvert : mis au premier plan"}));
}

// A launcher whose window is hidden is closing (stopping the games it
// started): a second start waits for it instead of showing it again.
TEST_F(StartupTest, SecondStartWaitsForALauncherThatIsClosing) {
    // The lock comes free after 3 s, well inside the 15 s that kRestartWaitMs allows.
    fake::SetMutexHeldElsewhere(kSingleInstanceMutex, plat::WaitResult::Acquired, 3000);
    fake::AddForeignWindow(kMainWindowClass, false);
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_EQ(fake::BroughtForwardCount(), 0);
    EXPECT_TRUE(fake::OwnsMutex(kSingleInstanceMutex));
    ASSERT_TRUE(fake::MainWindow()) << "it went on once the other had gone";
    const std::vector<std::string> log = LogMessages();
    ASSERT_GE(log.size(), 2u);
    // Entry 0 is the start line. The wait is logged inside TakeSingleInstance, so it comes before
    // the signing key's line.
    EXPECT_EQ(log[1], "lanceur précédent en train de se fermer : attente");
}

// The old window is visible here, as in the first test. What differs is the command line: with
// restart true, TakeSingleInstance skips the window search and goes straight to the wait.
TEST_F(StartupTest, RestartWaitsForTheMutexAndNeverBringsTheOldWindowForward) {
    fake::SetCommandLine(L"\"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe\" --restarted");
    fake::SetMutexHeldElsewhere(kSingleInstanceMutex, plat::WaitResult::Acquired, 4000);
    fake::AddForeignWindow(kMainWindowClass);
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_EQ(fake::BroughtForwardCount(), 0);
    EXPECT_TRUE(fake::OwnsMutex(kSingleInstanceMutex));
    ASSERT_TRUE(fake::MainWindow());
    const std::vector<std::string> log = LogMessages();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "démarrage (après mise à jour du lanceur)");
    // Then the key it trusts, named as arvenhal-publish names it.
    EXPECT_EQ(log[1], "clé de signature : " + Utf8FromWide(kSigningKeyFingerprint));
    // Sizes are in UTF-8 bytes. The accented prefix counts the same on both sides, which leaves 16
    // for the fingerprint itself.
    EXPECT_EQ(log[1].size(), std::string("clé de signature : ").size() + 16);
}

// No other window exists in these cases, so a plain start (restart false) also reaches the wait.
// An abandoned mutex still passes to the waiter and counts as taken. The 15001 ms case is one
// millisecond past kRestartWaitMs: the lock would come, but too late.
TEST_F(StartupTest, MutexWaitOutcomes) {
    struct Case {
        plat::WaitResult result;
        uint32_t waitMs;
        bool continues;
    } cases[] = {
        {plat::WaitResult::Acquired, 100, true},
        {plat::WaitResult::Abandoned, 100, true}, // the old launcher died holding it
        {plat::WaitResult::Acquired, 15001, false},
        {plat::WaitResult::TimedOut, 0, false},
        {plat::WaitResult::Failed, 0, false},
    };
    for (const Case& c : cases) {
        // Empties the log between cases; otherwise the fourth case would also find the line logged
        // by the third.
        SetUp();
        fake::SetMutexHeldElsewhere(kSingleInstanceMutex, c.result, c.waitMs);
        uint32_t before = plat::TickCount();
        EXPECT_EQ(TakeSingleInstance(false), c.continues);
        EXPECT_LE(plat::TickCount() - before, kRestartWaitMs);
        std::vector<std::string> log = LogMessages();
        if (c.continues) {
            EXPECT_TRUE(log.empty());
        } else {
            // Timed out and failed waits end in the same single line.
            EXPECT_EQ(log,
                      std::vector<std::string>{"un autre lanceur tient le verrou depuis 15 s : abandon"});
        }
    }
}

TEST_F(StartupTest, StartSequenceSetsUpTheLauncher) {
    fake::PutFile(kGame + L"ArvenhalLauncher.exe.old", "old");
    // The address has no final slash and the line ends in CR LF; the base URL expected below has
    // the slash added and the line end gone.
    fake::PutFile(kGame + L"launcher.cfg", "update_url=http://127.0.0.1:8080/u\r\n");
    fake::PutFile(L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\lang.cfg", "de\r\n");
    // At scale 1.5 the 960 x 560 window with corners of 14 becomes 1440 x 840 with corners of 21,
    // centred at x 560 and y 280.
    fake::SetScreen({0, 0, 2560, 1400}, 1.5f);
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_FALSE(fake::Exists(kGame + L"ArvenhalLauncher.exe.old"));
    EXPECT_EQ(g_launcher.gameFolder, kGame);
    EXPECT_EQ(g_launcher.updateBaseUrl, L"http://127.0.0.1:8080/u/");
    EXPECT_EQ(g_launcher.language, 2);
    EXPECT_EQ(g_launcher.launchWindowCount, 1);
    const std::optional<fake::WindowRecord> w = fake::MainWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->className, L"ArvenhalLauncher");
    EXPECT_EQ(w->title, L"Arvenhal");
    EXPECT_EQ(w->width, 1440);
    EXPECT_EQ(w->height, 840);
    EXPECT_EQ(w->cornerSize, 21);
    EXPECT_EQ(w->x, (2560 - 1440) / 2);
    EXPECT_EQ(w->y, (1400 - 840) / 2);
    // The window shows at once in its plain colour, before fonts and
    // pictures are loaded, then its first frame is drawn straight away.
    EXPECT_EQ(recording::PlainFills(), 1);
    EXPECT_EQ(recording::LastPlainColor(), kPlainFrameColor);
    EXPECT_EQ(w->framesNow, 1);
    EXPECT_FALSE(g_windowWaitsForResources);
    EXPECT_TRUE(g_shutdownRequested);
}

// A window refused now and then (a desktop still forming) is asked for again.
TEST_F(StartupTest, AWindowRefusedAtFirstIsAskedForAgain) {
    fake::PutFile(kGame + L"launcher.cfg", "update_url=http://127.0.0.1:8080/u\r\n");
    // Only the first creation fails. The second attempt follows the 250 ms pause and succeeds.
    fake::FailNth(fake::FakeOp::WindowCreate, 1, 1400);
    const uint32_t start = plat::TickCount();
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_TRUE(fake::MainWindow());
    // Index 1 is the first real pause, since the first attempt is made with no delay.
    EXPECT_GE(plat::TickCount() - start, kWindowAttemptDelaysMs[1]);
    // A refused attempt is only traced. The log line belongs to the case where every attempt has
    // failed.
    for (const std::string& line : LogMessages())
        EXPECT_EQ(line.find("fen\xC3\xAAtre impossible"), std::string::npos) << line;
}

// With no window nobody could ever close the launcher, and it would keep the
// single-instance lock: every later start would only wait 15 s and give up.
TEST_F(StartupTest, WindowThatCannotBeCreatedEndsTheProcess) {
    fake::PutFile(kGame + L"launcher.cfg", "update_url=http://127.0.0.1:8080/u\r\n");
    fake::FailEvery(fake::FakeOp::WindowCreate, 1400);
    const uint32_t start = plat::TickCount();
    EXPECT_EQ(RunLauncher(), 1);
    // The five pauses, 0 included, add up to 3750 ms.
    EXPECT_GE(plat::TickCount() - start, 250u + 500 + 1000 + 2000) << "every attempt made";
    // Any thread started by mistake is finished first, so that the checks below can't pass merely
    // because it had not run yet.
    fake::JoinThreads();
    EXPECT_FALSE(fake::MainWindow());
    EXPECT_FALSE(g_workerRunning);
    EXPECT_TRUE(fake::RequestLog().empty()); // no update run, nothing fetched
    EXPECT_EQ(LogMessages().back(), "fenêtre impossible à créer (erreur 1400) : nouveau processus");
    // One fresh copy of the launcher, which waits for this one's lock.
    ASSERT_EQ(fake::StartedProcesses().size(), 1u);
    EXPECT_EQ(fake::StartedProcesses()[0].commandLine,
              L"\"" + kGame + L"ArvenhalLauncher.exe\" --fresh-window");
    // Ties the argument to the lock: the copy counts as restarted, so it waits for this process to
    // end instead of looking for its window.
    EXPECT_TRUE(IsRestartCommandLine(fake::StartedProcesses()[0].commandLine));
}

// The fresh copy that cannot create its window either gives up.
TEST_F(StartupTest, AFreshCopyWithoutAWindowGivesUp) {
    fake::PutFile(kGame + L"launcher.cfg", "update_url=http://127.0.0.1:8080/u\r\n");
    // With this argument RunLauncher starts no further process, which limits the chain to one
    // extra copy.
    fake::SetCommandLine(L"\"" + kGame + L"ArvenhalLauncher.exe\" --fresh-window");
    fake::FailEvery(fake::FakeOp::WindowCreate, 1400);
    EXPECT_EQ(RunLauncher(), 1);
    EXPECT_TRUE(fake::StartedProcesses().empty());
    EXPECT_EQ(LogMessages().front(), "démarrage (nouveau processus pour la fenêtre)");
    EXPECT_EQ(LogMessages().back(), "fenêtre impossible à créer (erreur 1400) : abandon");
}

// Sizes are the base 960 x 560 and corner 14 times the scale, with fractions dropped: 14 x 1.25 =
// 17.5 gives 17. The position centres the window in a 1920 x 1040 work area. At scale 2 the window
// is taller than the area, so y is (1040 - 1120) / 2 = -40.
TEST_F(StartupTest, WindowGeometryAtEachScale) {
    struct Case {
        float scale;
        int width, height, corner, x, y;
    } cases[] = {
        {1.0f, 960, 560, 14, 480, 240},
        {1.25f, 1200, 700, 17, 360, 170},
        {1.5f, 1440, 840, 21, 240, 100},
        {2.0f, 1920, 1120, 28, 0, -40},
    };
    for (const Case& c : cases) {
        plat::MainWindowSpec spec = MainWindowSpecFor({0, 0, 1920, 1040}, c.scale);
        EXPECT_EQ(spec.width, c.width);
        EXPECT_EQ(spec.height, c.height);
        EXPECT_EQ(spec.cornerSize, c.corner);
        EXPECT_EQ(spec.x, c.x);
        EXPECT_EQ(spec.y, c.y);
    }
    // An odd work area offset: integer division truncates toward zero.
    plat::MainWindowSpec spec = MainWindowSpecFor({-1920, 0, -1, 1040}, 1.0f);
    // The area is 1919 wide and 959 / 2 gives 479, so x is -1441.
    EXPECT_EQ(spec.x, -1920 + (1919 - 960) / 2);
}

TEST_F(StartupTest, HiddenCopiesOfThisGameOlderThan20sAreClosed) {
    const uint64_t now = plat::SystemTimeNow();
    // In the 100 ns units of the system time, as kHiddenCopyMinAge is: 20 of these make its
    // 200,000,000.
    const uint64_t second = 10'000'000;
    fake::AddProcess({101, kGame + L"Arvenhal.exe", now - 25 * second});               // closed
    fake::AddProcess({102, kGame + L"Arvenhal.exe", now - 10 * second});               // too young
    fake::AddProcess({103, kGame + L"Arvenhal.exe", now - 25 * second, true});         // visible
    fake::AddProcess({104, L"D:\\Other\\Arvenhal.exe", now - 25 * second});            // other folder
    fake::AddProcess({105, L"C:\\GAMES\\ARVENHAL\\arvenhal.EXE", now - 21 * second});  // case differs: closed
    fake::AddProcess({106, kGame + L"Arvenhal.exe", now - 60 * second, false, false}); // cannot open
    fake::AddProcess({107, kGame + L"Notepad.exe", now - 60 * second});
    // The age must exceed the minimum, so a copy of exactly 20 s is kept.
    fake::AddProcess({108, kGame + L"Arvenhal.exe", now - 20 * second}); // exactly 20 s
    // Behind the anti-cheat a copy cannot be terminated: asked through its
    // mapping; one without a mapping cannot be asked and is left alone.
    const fake::FakeProgram guarded{.protectedProcess = true};
    fake::AddProcess({.pid = 109,
                      .imagePath = kGame + L"Arvenhal.exe",
                      .creationTime = now - 30 * second,
                      .program = guarded});
    fake::WriteLaunchMapping(109, kLaunchMagic, 0.5f, 1);
    fake::AddProcess({.pid = 110,
                      .imagePath = kGame + L"Arvenhal.exe",
                      .creationTime = now - 30 * second,
                      .program = guarded});
    const uint32_t before = plat::TickCount();
    CloseHiddenGameCopies(kGame);
    EXPECT_LE(plat::TickCount() - before, kCopyEndWaitMs) << "all of them waited for together";
    for (uint32_t pid : {101u, 105u})
        EXPECT_TRUE(fake::FindProcess(pid)->terminated) << pid;
    for (uint32_t pid : {102u, 103u, 104u, 106u, 107u, 108u, 109u, 110u})
        EXPECT_FALSE(fake::FindProcess(pid)->terminated) << pid;
    EXPECT_EQ(fake::FindProcess(101)->exitCode, 0u);
    EXPECT_FALSE(fake::FindProcess(109)->running) << "it obeyed the close request";
    EXPECT_TRUE(fake::FindProcess(110)->running);
    // Requests to close are sent while the processes are listed, and the ends are logged in the
    // later waiting loop. That is why the line about 109's request comes before those for 101 and
    // 105.
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"jeu préparé prévenu : fermeture",
                                                       "copie cachée du jeu fermée (pid 101)",
                                                       "copie cachée du jeu fermée (pid 105)",
                                                       "copie cachée du jeu fermée (pid 109)"}));
}

// The player's download limit is in force before the first run starts: the
// run reads it as it downloads. A file without a limit in it lifts one left
// from before.
TEST_F(StartupTest, StartUpPutsTheDownloadLimitOfDownloadsCfgInForce) {
    const std::wstring file = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\downloads.cfg";
    // The file holds megabytes per second and the engine takes bytes: 5 becomes 5,000,000. A 7 is
    // expected to count as no limit, like a missing file.
    struct Case {
        const char* content; // null: no file
        uint64_t limit;
        bool logged;
    } cases[] = {
        {"5\r\n", 5'000'000, true},
        {"50\r\n", 50'000'000, true},
        {"7", 0, false},
        {nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        fake::PutFile(kGame + L"launcher.cfg", "update_url=http://127.0.0.1:8080/u\r\n");
        if (c.content) fake::PutFile(file, c.content);
        // A leftover value, so that an expected 0 proves the start lifted the limit and did not
        // just leave it unset.
        SetDownloadSpeedLimit(123);
        EXPECT_EQ(RunLauncher(), 0);
        EXPECT_EQ(DownloadSpeedLimit(), c.limit) << (c.content ? c.content : "no file");
        bool logged = false;
        // The literal is split before "chargements" because a hex escape takes in every hex digit
        // that follows, and c is one.
        for (const std::string& line : LogMessages())
            logged |= line == "limite des t\xC3\xA9l\xC3\xA9"
                              "chargements : " +
                                  std::to_string(c.limit / 1'000'000) + " Mo/s";
        EXPECT_EQ(logged, c.logged);
    }
}

// The search is for a plain substring: the argument needs no spaces around it, but its case must
// match. The folder keeps its final backslash, and a path without any folder gives an empty
// string.
TEST_F(StartupTest, RestartCommandLineTest) {
    EXPECT_TRUE(IsRestartCommandLine(L"\"C:\\x.exe\" --restarted"));
    EXPECT_TRUE(IsRestartCommandLine(L"a--restartedb"));
    EXPECT_FALSE(IsRestartCommandLine(L"\"C:\\x.exe\" --Restarted"));
    EXPECT_EQ(GameFolderFromModulePath(L"C:\\Games\\A\\L.exe"), L"C:\\Games\\A\\");
    EXPECT_EQ(GameFolderFromModulePath(L"L.exe"), L"");
}

TEST_F(StartupTest, DpiChangeResizesAndReshapesAtTheSuggestedPosition) {
    EXPECT_EQ(RunLauncher(), 0);
    // 144 dpi over the standard 96 is the scale 1.5. The position is taken as given, while the
    // size is worked out again from the scale.
    OnWindowDpiChanged(144, 100, 50);
    const std::optional<fake::WindowRecord> w = fake::MainWindow();
    EXPECT_EQ(g_launcher.uiScale, 1.5f);
    EXPECT_EQ(w->x, 100);
    EXPECT_EQ(w->y, 50);
    EXPECT_EQ(w->width, 1440);
    EXPECT_EQ(w->height, 840);
    EXPECT_EQ(w->cornerSize, 21);
}
