/*
 * Runs single-window launches against simulated processes, files and a simulated clock, from
 * PlaySingle through the ticks until the launcher closes or gives up. A test describes how a
 * program will behave, presses PLAY and then moves the clock. Because supervision happens on 16 ms
 * ticks, a limit takes effect on a multiple of 16 and not on the exact millisecond. Results are
 * read from the shared g_launch and g_slots state, the started processes, the warnings and the
 * log. Tests that need several fresh launches call SetUp again between them.
 */
#include "launch/single_launch.h"

#include "app/main_window.h"
#include "launch/anti_cheat.h"
#include "launch/game_protocol.h"
#include "launch/launch_test_support.h"
#include "platform/system.h"
#include "render/status_card.h"

namespace {

// Tests compare the whole log, in order, so an extra, missing or reworded line fails them.
// Accented letters are written as their UTF-8 bytes.
const char* const kThroughAntiCheat = "JOUER : lancement par Easy Anti-Cheat";
const char* const kGameFound = "jeu lanc\xC3\xA9 par Easy Anti-Cheat trouv\xC3\xA9";

// EXPECT_EQ records a failure but lets the test go on, so an empty list yields a default process
// here instead of an out-of-range read.
fake::FakeProcess OnlyStarted() {
    std::vector<fake::FakeProcess> started = fake::StartedProcesses();
    EXPECT_EQ(started.size(), 1u);
    return started.empty() ? fake::FakeProcess{} : started[0];
}

// A game of the game folder that runs hidden, prepared ahead of PLAY, as
// slot 0 holds it.
uint32_t PrepareSlotZero(const fake::FakeProgram& program) {
    // The behaviour has to be set before the start: a process keeps the one it was started with,
    // and a later SetProgram changes only later starts.
    fake::SetProgram(L"Arvenhal.exe", program);
    plat::StartedProcess started;
    EXPECT_TRUE(plat::StartProcess(kGameExe, GameCommandLine(kGameExe, "en", 0, 5120), kGame,
                                   plat::Priority::BelowNormal, &started));
    // From here the slot holds the process handle. PlaySingle moves the game from the slot to
    // g_launch when it shows it.
    g_slots[0].gameProcess = started.process;
    g_slots[0].gameProcessId = started.pid;
    // The event name is built from the process id, so the event cannot be named before the game
    // has started.
    g_slots[0].showEvent = plat::CreateNamedEvent(ShowEventName(started.pid));
    // Index 0 goes with the "en" on the command line above. A slot that has been emptied holds -1
    // instead.
    g_slots[0].language = 0;
    return started.pid;
}

} // namespace

TEST_F(LaunchTest, PlayActsOnlyWhenUpToDateOrUnreachable) {
    for (int phase = 0; phase <= 6; ++phase) {
        // Each phase needs a fresh state: the launch started in phase 3 would still be in progress
        // in phase 4, and PLAY does nothing during a launch.
        SetUp();
        g_status.phase = static_cast<UpdatePhase>(phase);
        PlaySingle();
        // 3 and 4 are the values of UpToDate and Unreachable. In the other phases PLAY has to do
        // nothing at all, without even a warning.
        const bool starts = phase == 3 || phase == 4;
        EXPECT_EQ(fake::StartedProcesses().size(), starts ? 1u : 0u) << phase;
        EXPECT_EQ(g_launch.singleLaunchInProgress, starts) << phase;
        EXPECT_TRUE(fake::WarningsShown().empty()) << phase;
    }
}

TEST_F(LaunchTest, DirectStartClosesTheLauncherWhenTheGameWindowShows) {
    g_launcher.language = 11; // French
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 12000});
    PlaySingle();
    const fake::FakeProcess game = OnlyStarted();
    EXPECT_EQ(game.imagePath, kGameExe);
    EXPECT_EQ(game.commandLine, L"\"C:\\Games\\Arvenhal\\Arvenhal.exe\" --lang=fr");
    EXPECT_EQ(game.workingFolder, kGame);
    EXPECT_EQ(game.priority, plat::Priority::Normal);
    EXPECT_TRUE(g_launch.singleLaunchInProgress);
    EXPECT_EQ(g_launch.gameProcessId, game.pid);
    PlaySingle(); // a second PLAY during the launch
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
    // PLAY also stores the language code for the game, with a Windows line end: language 11 gives
    // "fr" both here and on the command line.
    std::string lang;
    fake::GetFile(L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\lang.cfg", &lang);
    EXPECT_EQ(lang, "fr\r\n");

    // The window is due at 12,000 ms, so about 100 ms remain after this. The limit of 200 ms below
    // leaves room for the window to be noticed a few ticks late.
    Ticks(11900);
    EXPECT_FALSE(ClosePosted());
    EXPECT_TRUE(LaunchBusy(g_launch)) << "the launcher stays above while the game starts";
    const uint32_t waited = TicksUntil([&] { return ClosePosted(); }, 1000);
    EXPECT_LE(waited, 200u);
    EXPECT_FALSE(g_launch.singleLaunchInProgress);
    EXPECT_TRUE(g_launch.closingAfterLaunch);
    EXPECT_TRUE(Log().empty()) << "no log line for a direct start";

    // StopLaunchesOnClose normally stops the game being started. With closingAfterLaunch set it
    // must leave the game alone, and the launcher's own process handle must have been released by
    // then.
    StopLaunchesOnClose(); // the posted WM_CLOSE
    EXPECT_TRUE(fake::FindProcess(game.pid)->running) << "the game keeps running";
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(fake::OpenProcessHandles(), 0);
}

TEST_F(LaunchTest, GameThatEndsWithoutAWindowEndsTheLaunchQuietly) {
    fake::SetProgram(L"Arvenhal.exe", {.exitAfterMs = 5000, .exitCode = 1});
    PlaySingle();
    // TicksUntil also returns when its time runs out, so the condition is checked again on the
    // next line.
    TicksUntil([] { return !g_launch.singleLaunchInProgress; }, 10000);
    EXPECT_FALSE(g_launch.singleLaunchInProgress);
    // The clock starts at 1,000 in SetUp, so a game that ends after 5,000 ms cannot end the launch
    // before tick 6,000.
    EXPECT_GE(plat::TickCount(), 6000u);
    EXPECT_FALSE(ClosePosted());
    EXPECT_TRUE(Log().empty());
    Ticks(32);
    EXPECT_FALSE(LaunchBusy(g_launch));
    PlaySingle(); // PLAY works again
    EXPECT_EQ(fake::StartedProcesses().size(), 2u);
}

// A game that runs on without ever showing a window has not started for the
// player: it is stopped, the start-failure box says so, and the launcher
// stays, so a second PLAY does not start a second game beside it.
TEST_F(LaunchTest, GameThatNeverShowsIsStoppedAndReportedAfter90001Ms) {
    fake::SetProgram(L"Arvenhal.exe", {});
    // The counter passes zero 30,001 ms into the launch. Unsigned subtraction still gives the
    // elapsed time, whereas comparing tick values directly would go wrong from there on.
    fake::SetTick(0xFFFFFFFFu - 30000); // the tick counter wraps during the launch
    PlaySingle();
    const uint32_t start = plat::TickCount();
    // 90,000 is 5,625 ticks of 16 ms, so this stops exactly 1 ms short of the limit and the launch
    // must still be alive. The next tick, at 90,016 ms, ends it.
    TicksUntil([&] { return plat::TickCount() - start >= 90000; }, 100000);
    EXPECT_TRUE(g_launch.singleLaunchInProgress);
    EXPECT_EQ(g_launch.progress, 0.0f) << "an older client without a launch mapping shows no progress";
    TicksUntil([&] { return !g_launch.singleLaunchInProgress; }, 100);
    EXPECT_EQ(plat::TickCount() - start, 90001u + 15u) << "the first tick at or after 90,001 ms";
    EXPECT_FALSE(ClosePosted());
    EXPECT_TRUE(fake::FindProcess(OnlyStarted().pid)->terminated);
    ASSERT_EQ(fake::WarningsShown().size(), 1u);
    EXPECT_EQ(fake::WarningsShown()[0].text,
              L"Unable to start the game. Use \u201CCheck and repair files\u201D.");
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"jeu toujours sans fen\xC3\xAAtre apr\xC3\xA8s 90 s : lancement "
                                        "abandonn\xC3\xA9"}));
    EXPECT_FALSE(LaunchBusy(g_launch));
}

TEST_F(LaunchTest, MissingGameShowsTheWarningAndLogsNothing) {
    // The first process start fails with error 2, the Windows code for a file that was not found.
    fake::FailNth(fake::FakeOp::ProcessStart, 1, 2);
    PlaySingle();
    ASSERT_EQ(fake::WarningsShown().size(), 1u);
    EXPECT_EQ(fake::WarningsShown()[0].text,
              L"Unable to start the game. Use \u201CCheck and repair files\u201D.");
    EXPECT_EQ(fake::WarningsShown()[0].caption, L"Arvenhal");
    EXPECT_FALSE(g_launch.singleLaunchInProgress);
    EXPECT_TRUE(Log().empty());
}

TEST_F(LaunchTest, ProgressIsSmoothedAndTheStageClampedForTheStatusCard) {
    // Each step gives the time in ms, the progress and the stage. The values 3.0 and 7 are out of
    // range on purpose, to reach both clamps.
    fake::SetProgram(L"Arvenhal.exe", {.createsLaunchMapping = true,
                                       .progress = {{0, 0.5f, 1}, {1000, 0.5f, 7}, {2000, 3.0f, 2}}});
    PlaySingle();
    Ticks(16);
    EXPECT_FLOAT_EQ(g_launch.progress, 0.06f); // 0 + (0.5 - 0) x 0.12
    EXPECT_EQ(g_launch.stage, 1);
    Ticks(16);
    // Each tick covers 12 % of the remaining distance: 0.06 + 0.44 x 0.12 = 0.1128. A jump in the
    // mapping therefore reaches the status card gradually.
    EXPECT_FLOAT_EQ(g_launch.progress, 0.06f + (0.5f - 0.06f) * 0.12f);
    Ticks(1000);
    // The mapping now holds stage 7, which is limited to 3, the highest stage accepted.
    EXPECT_EQ(g_launch.stage, 3);
    Ticks(3000);
    // Smoothing approaches 1 from below, hence the tolerance, and the card is still expected to
    // read 99 % and not 100 %.
    EXPECT_NEAR(g_launch.progress, 1.0f, 1e-3) << "3.0 counts as 1";
    const StatusCardModel card = BuildStatusCardModel(g_status, g_launch, false, 0);
    EXPECT_EQ(card.title, L"Starting the game");
    EXPECT_EQ(card.detail, L"Loading game data\u2026");
    EXPECT_EQ(card.percentText, L"99 %");
}

TEST_F(LaunchTest, ThroughTheBootstrapperTheServiceIsSetUpOnceAndTheGameFound) {
    // The service is not registered yet, so PLAY has to run the elevated setup first and defer
    // itself through playWaiting.
    InstallAntiCheat(false);
    fake::SetProgram(L"EasyAntiCheat_EOS_Setup.exe",
                     {.exitAfterMs = 1500, .registersService = L"EasyAntiCheat_EOS"});
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 4000, .startsGameAfterMs = 2500});
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 3000, .createsLaunchMapping = true});
    PlaySingle();
    ASSERT_EQ(fake::ElevatedRuns().size(), 1u);
    EXPECT_EQ(fake::ElevatedRuns()[0].parameters, L"install abc123");
    EXPECT_EQ(fake::StartedProcesses().size(), 1u) << "the setup runs; PLAY waits for it on the ticks";
    EXPECT_TRUE(g_launch.playWaiting);
    TicksUntil([] { return g_launch.singleLaunchInProgress; }, 3000);
    // The setup ends 1,500 ms after the clock's starting value of 1,000. The first tick at or
    // after that is number 94, and 94 x 16 = 1,504.
    EXPECT_EQ(plat::TickCount(), 1000u + 1504u)
        << "the bootstrapper starts on the first tick after the setup";
    std::vector<fake::FakeProcess> started = fake::StartedProcesses();
    ASSERT_EQ(started.size(), 2u); // the setup, then the bootstrapper
    EXPECT_EQ(started[1].commandLine, L"\"" + kBootstrapper + L"\" --lang=en");
    EXPECT_EQ(started[1].workingFolder, kGame);
    // The bootstrapper is not the game: gameProcessId stays 0 until the supervision finds the game
    // that the bootstrapper started, here about 2,500 ms later.
    EXPECT_EQ(g_launch.gameProcessId, 0u);
    EXPECT_EQ(BuildStatusCardModel(g_status, g_launch, true, 0).detail,
              L"Starting Easy Anti-Cheat protection\u2026");

    TicksUntil([] { return g_launch.gameProcessId != 0; }, 5000);
    started = fake::StartedProcesses();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(g_launch.gameProcessId, started[2].pid);
    EXPECT_EQ(started[2].commandLine, L"\"" + kGameExe + L"\" --lang=en")
        << "the bootstrapper passes them on";
    TicksUntil([&] { return ClosePosted(); }, 5000);
    EXPECT_TRUE(ClosePosted());
    // The literals are split after \xA9 because a hex escape takes in every hex digit that follows
    // it, and the next letter, e, is one.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Easy Anti-Cheat : installation du service lanc\xC3\xA9"
                                               "e",
                                               "Easy Anti-Cheat : service install\xC3\xA9", kThroughAntiCheat,
                                               kGameFound}));

    // SetUp clears the simulated system as well, so the installed service has to be declared
    // again. No tick runs after PLAY here, which is why the log has no line about a found game.
    SetUp();
    InstallAntiCheat(true); // installed by the first launch
    fake::SetProgram(L"start_protected_game.exe", {.startsGameAfterMs = 100});
    PlaySingle();
    EXPECT_TRUE(fake::ElevatedRuns().empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{kThroughAntiCheat}));
}

TEST_F(LaunchTest, BootstrapperThatFailsEndsTheLaunchAfter3001Ms) {
    InstallAntiCheat(true);
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 2000, .exitCode = 1});
    PlaySingle();
    const uint32_t start = plat::TickCount();
    // The bootstrapper ended with code 1 at 2,000 ms, yet the launch is still alive at 2,960 ms:
    // the 3,001 ms count from the start of the launch and not from the bootstrapper's end.
    Ticks(2960);
    EXPECT_TRUE(g_launch.singleLaunchInProgress) << "nothing before 3,001 ms";
    TicksUntil([] { return !g_launch.singleLaunchInProgress; }, 1000);
    EXPECT_EQ(plat::TickCount() - start, 3008u); // the first tick at or after 3,001 ms
    EXPECT_EQ(Log(), (std::vector<std::string>{kThroughAntiCheat,
                                               "lanceur Easy Anti-Cheat arr\xC3\xAAt\xC3\xA9 sans jeu"}));
    EXPECT_EQ(fake::WarningsShown().size(), 1u);
    EXPECT_FALSE(ClosePosted());
    EXPECT_FALSE(g_launch.bootstrapperProcess);
}

TEST_F(LaunchTest, BootstrapperThatEndsWellWithoutAGameIsWaitedFor90Seconds) {
    InstallAntiCheat(true);
    // Exit code 0 does not prove a failure, since a bootstrapper may end normally after starting
    // the game. Only the 90,001 ms limit ends this launch, on the tick at 90,016 ms.
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 1000, .exitCode = 0});
    PlaySingle();
    const uint32_t start = plat::TickCount();
    TicksUntil([] { return !g_launch.singleLaunchInProgress; }, 100000);
    EXPECT_EQ(plat::TickCount() - start, 90016u);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{
                  kThroughAntiCheat, "aucun jeu trouv\xC3\xA9 derri\xC3\xA8re Easy Anti-Cheat apr\xC3\xA8s "
                                     "90 s : lancement abandonn\xC3\xA9"}));
    EXPECT_EQ(fake::WarningsShown().size(), 1u) << "the player learns that nothing started";
    EXPECT_FALSE(ClosePosted());
}

TEST_F(LaunchTest, PlayWaitsForABootstrapperOfAnEarlierLaunch) {
    InstallAntiCheat(true);
    // This process is added directly and not started by the launcher, so StartedProcesses stays
    // empty until PLAY really starts something.
    fake::AddProcess({.pid = 900, .imagePath = kBootstrapper, .creationTime = 0});
    fake::SetProgram(L"start_protected_game.exe", {});
    PlaySingle();
    EXPECT_TRUE(g_launch.playWaiting);
    EXPECT_TRUE(fake::StartedProcesses().empty());
    // 5,000 ms is well inside the 15,000 ms wait, so the start below is caused by the process
    // ending and not by the limit.
    Ticks(5000);
    EXPECT_TRUE(fake::StartedProcesses().empty());
    fake::EndProcess(900, 0);
    Ticks(16);
    EXPECT_EQ(fake::StartedProcesses().size(), 1u) << "started on the tick after it went";
    EXPECT_FALSE(g_launch.playWaiting);
    EXPECT_EQ(Log(), (std::vector<std::string>{"JOUER : attente de la fin du lanceur Easy Anti-Cheat",
                                               kThroughAntiCheat}));

    SetUp();
    InstallAntiCheat(true);
    fake::AddProcess({.pid = 900, .imagePath = kBootstrapper, .creationTime = 0});
    PlaySingle();
    const uint32_t start = plat::TickCount();
    TicksUntil([] { return !fake::StartedProcesses().empty(); }, 20000);
    // 15,000 is not a multiple of 16; tick 938 is the first one past it, at 15,008 ms. The new
    // bootstrapper then starts although the old one is still running.
    EXPECT_EQ(plat::TickCount() - start, 15008u) << "the first tick 15 s after the wait began";
    EXPECT_EQ(
        Log(),
        (std::vector<std::string>{
            "JOUER : attente de la fin du lanceur Easy Anti-Cheat",
            "lanceur Easy Anti-Cheat toujours l\xC3\xA0 apr\xC3\xA8s 15 s : lancement quand m\xC3\xAAme",
            kThroughAntiCheat}));
}

TEST_F(LaunchTest, DeclinedElevationStartsNothing) {
    InstallAntiCheat(false);
    // 1223 is the Windows error for an operation the user cancelled, as when the elevation prompt
    // is declined. It leaves a log line but no warning box.
    fake::FailNth(fake::FakeOp::Elevation, 1, 1223);
    PlaySingle();
    EXPECT_TRUE(fake::StartedProcesses().empty());
    EXPECT_FALSE(g_launch.singleLaunchInProgress);
    EXPECT_TRUE(fake::WarningsShown().empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"Easy Anti-Cheat : installation du service refus\xC3\xA9"
                                               "e ou impossible"}));
}

// A prepared game that never shows its window and whose progress stays at
// one value from 3 s on, positive or negative (a negative value once meant
// "nothing recorded yet" and kept the rule from firing until 90 s).
TEST_F(LaunchTest, PreparedGameIsShownAndAStallFallsBackToANormalStart) {
    for (const float stuck : {0.4f, -1.0f}) {
        SCOPED_TRACE(stuck);
        SetUp();
        // The window waits for the show event but has no time set at which it appears, so showing
        // the game leads to no window and only the stall rule can move the launch on.
        const uint32_t pid = PrepareSlotZero({.windowWaitsForShowEvent = true,
                                              .createsLaunchMapping = true,
                                              .progress = {{0, 0.1f, 1}, {3000, stuck, 2}}});
        PlaySingle();
        const fake::FakeProcess game = *fake::FindProcess(pid);
        // The game was prepared below normal priority. Showing it raises that to normal and gives
        // it the right to come to the foreground.
        EXPECT_EQ(game.priority, plat::Priority::Normal);
        EXPECT_TRUE(game.allowedForeground);
        EXPECT_TRUE(fake::EventSignalled(ShowEventName(pid)));
        EXPECT_TRUE(g_launch.fromPreparedInstance);
        // The game must leave its slot when it is shown. Closing the launcher discards the
        // prepared instances, which would otherwise include the game being played.
        EXPECT_TRUE(SlotEmpty(g_slots[0]));
        EXPECT_EQ(g_slots[0].language, -1);
        EXPECT_EQ(g_launch.gameProcessId, pid);
        EXPECT_EQ(Log(), (std::vector<std::string>{"JOUER : jeu pr\xC3\xA9par\xC3\xA9 montr\xC3\xA9"}));

        // 20 s after the last change (recorded on the tick at 3,008 ms) the
        // stall rule stops it and starts the game the normal way, in the
        // same tick.
        fake::SetProgram(L"Arvenhal.exe", {});
        const uint32_t start = plat::TickCount();
        // The prepared start counts as the first process, so a count of 2 means that the
        // replacement has started.
        TicksUntil([] { return fake::StartedProcesses().size() == 2; }, 30000);
        // At 23,008 ms the progress has been still for exactly 20,000 ms, which is not enough yet;
        // the rule fires on the next tick, at 23,024 ms.
        EXPECT_EQ(plat::TickCount() - start, 23024u);
        EXPECT_TRUE(fake::FindProcess(pid)->terminated);
        EXPECT_EQ(g_failedPreparations, 2);
        EXPECT_TRUE(g_launch.singleLaunchInProgress);
        EXPECT_FALSE(g_launch.fromPreparedInstance);
        EXPECT_EQ(g_launch.gameProcessId, fake::StartedProcesses()[1].pid);
        EXPECT_FALSE(fake::StartedProcesses()[1].commandLine.ends_with(L"5120")) << "not a prepared start";
        EXPECT_EQ(Log().back(),
                  "jeu pr\xC3\xA9par\xC3\xA9 bloqu\xC3\xA9 (progression immobile 20 s) : lancement normal");
    }
}

TEST_F(LaunchTest, PreparedGameThatShowsClosesTheLauncher) {
    const uint32_t pid = PrepareSlotZero({.windowAfterMs = 700, .windowWaitsForShowEvent = true});
    // These 5,000 ms are far more than the 700 ms the window needs, which shows that the event,
    // and not time alone, brings it up.
    Ticks(5000); // hidden while PLAY is not pressed
    EXPECT_FALSE(fake::FindProcess(pid)->visibleWindow);
    PlaySingle();
    TicksUntil([&] { return ClosePosted(); }, 2000);
    EXPECT_TRUE(ClosePosted());
    EXPECT_TRUE(fake::EventSignalled(ShowEventName(pid))) << "the event was created at PLAY and signalled";
    EXPECT_FALSE(g_launch.shownGameEvent) << "released once the window showed";
    EXPECT_TRUE(fake::FindProcess(pid)->running);
}

TEST_F(LaunchTest, PreparedGameThatKeepsLoadingWithoutAWindowIsReplacedAfter90Seconds) {
    // Progress moves every second, so only the 90 s limit of the stall rule
    // can fire; it does so before the launcher would close at 90,001 ms. The
    // game runs behind the anti-cheat: it is asked to close instead.
    std::vector<fake::LaunchStep> steps;
    // Progress rises by 0.005 each second and the steps run to 199 s, so the 20 s stall count
    // starts again each second throughout the 90 s.
    for (uint32_t s = 0; s < 200; ++s)
        steps.push_back({s * 1000, static_cast<float>(s) / 200, 1});
    const uint32_t pid = PrepareSlotZero({.windowWaitsForShowEvent = true,
                                          .createsLaunchMapping = true,
                                          .progress = steps,
                                          .protectedProcess = true});
    PlaySingle();
    // This affects only the replacement; the prepared game already running keeps its steps and its
    // protection.
    fake::SetProgram(L"Arvenhal.exe", {});
    const uint32_t start = plat::TickCount();
    TicksUntil([] { return fake::StartedProcesses().size() == 2; }, 100000);
    // The tick at 90,000 ms is not past the stall limit, and the next one, at 90,016 ms, is past
    // both that and the 90,001 ms launch limit. The stall rule has to win on that tick, or the
    // launch would be given up instead of replaced.
    EXPECT_EQ(plat::TickCount() - start, 90016u);
    EXPECT_FALSE(ClosePosted());
    const fake::FakeProcess old = *fake::FindProcess(pid);
    EXPECT_FALSE(old.running);
    EXPECT_FALSE(old.terminated) << "it obeyed the close request";
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    // Both limits of the stall rule write this line, so the text does not tell which of them
    // fired.
    EXPECT_EQ(log[1],
              "jeu pr\xC3\xA9par\xC3\xA9 bloqu\xC3\xA9 (progression immobile 20 s) : lancement normal");
    EXPECT_EQ(log[2], "jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture");
}

TEST_F(LaunchTest, PlayWaitsForTheGameOfAPreparedBootstrapper) {
    InstallAntiCheat(true);
    // This bootstrapper neither ends nor starts a game, which keeps slot 0 in its waiting state
    // for the whole test.
    fake::SetProgram(L"start_protected_game.exe", {});
    plat::StartedProcess boot;
    ASSERT_TRUE(plat::StartProcess(kBootstrapper, L"\"" + kBootstrapper + L"\" --lang=en --prelaunch=5120",
                                   kGame, plat::Priority::Normal, &boot));
    // Only the bootstrapper's fields are filled in. With no game process in the slot, PLAY has
    // nothing to show yet and must wait rather than start a second bootstrapper.
    g_slots[0].bootstrapperProcess = boot.process;
    g_slots[0].bootstrapperPid = boot.pid;
    g_slots[0].startTick = plat::TickCount();
    g_slots[0].language = 0;
    PlaySingle();
    EXPECT_TRUE(g_launch.playWaiting);
    EXPECT_FALSE(g_launch.singleLaunchInProgress);
    EXPECT_EQ(Log(), (std::vector<std::string>{"JOUER : attente du jeu pr\xC3\xA9par\xC3\xA9"}));
    // SuperviseLaunches skips the deferred PLAY as long as slot 0 is behind its bootstrapper, so
    // neither a new process nor a second log line appears. The one process counted is the
    // bootstrapper started above.
    Ticks(1000); // the tick does not retry while that bootstrapper runs
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
    EXPECT_EQ(Log().size(), 1u);
}
