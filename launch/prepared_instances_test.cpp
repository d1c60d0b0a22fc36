/*
 * Drives the preparation state machine against fake processes, files and a fake clock, moving time
 * in 16 ms ticks and then reading the slots, the log and the list of started processes. The usual
 * path is to set up programs and configuration, tick until slot 0 fills, change one thing such as
 * the language, the window count or PLAY, then tick again. Slots, launch state and failure count
 * are globals shared with the launcher code, so tests that loop over cases call SetUp again for
 * each one. Exact times follow from the tick length and the strict comparisons in the code.
 */
#include "launch/prepared_instances.h"

#include "app/main_window.h"
#include "launch/game_protocol.h"
#include "launch/launch_test_support.h"
#include "launch/single_launch.h"
#include "platform/files.h"
#include "platform/system.h"
#include "settings/settings_panel.h"

namespace {

const std::wstring kUserConfig = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\karnis.cfg";
const char* const kPrepared = "jeu pr\xC3\xA9par\xC3\xA9 en arri\xC3\xA8re-plan";

// Starts from the state in which preparation is allowed: windowed, settings closed, no update run.
// Tests then take away or change what they are about.
class PreparedTest : public LaunchTest {
  protected:
    void SetUp() override {
        LaunchTest::SetUp();
        // The interval is measured from this value, so the first attempt falls on the first tick
        // later than 4,999 ms, not on the first tick of the test.
        g_lastPreparationAttempt = 0;
        g_settingsPanelOpen = false;
        g_workerRunning = false;
        fake::PutFile(kUserConfig, "FOV 1\r\nWINDOWED 1\r\n");
        // The game stays without a window until its show event is signalled, which lets a test
        // tell a prepared game from a shown one.
        fake::SetProgram(
            L"Arvenhal.exe",
            {.windowAfterMs = 500, .windowWaitsForShowEvent = true, .createsLaunchMapping = true});
    }
    std::vector<fake::FakeProcess> Running() {
        std::vector<fake::FakeProcess> running;
        for (const fake::FakeProcess& p : fake::StartedProcesses())
            if (p.running) running.push_back(p);
        return running;
    }
    // Ticks until slot 0 holds a game; the game.
    fake::FakeProcess PreparedGame() {
        // The 10 s limit leaves room for one full preparation interval, needed when an earlier
        // attempt has just been made.
        TicksUntil([] { return g_slots[0].gameProcess; }, 10000);
        EXPECT_TRUE(g_slots[0].gameProcess);
        // Returned by value, so it is a snapshot: later changes such as terminated or
        // visibleWindow must be read through FindProcess with its pid.
        return *fake::FindProcess(g_slots[0].gameProcessId);
    }
};

} // namespace

// The parser looks at one character after the blanks. "WINDOWED 12" therefore counts as 1, while
// "WINDOWED_MODE 1" fails because the character at index 8 is an underscore. "NOT_WINDOWED 1" is
// found at index 4, but index 3 is not a newline, so the search moves on and finds nothing.
TEST(WindowedTest, OnlyAWindowedLineOfItsOwnCounts) {
    struct Case {
        const char* config;
        bool windowed;
    } cases[] = {
        {"WINDOWED\t1", true},
        {"FOV 1\r\nWINDOWED   1\r\n", true},
        {"WINDOWED 0", false},
        {"WINDOWED", false}, // the last bytes of the file
        {"WINDOWED ", false},
        {"NOT_WINDOWED 1", false},          // elsewhere on a line: skipped
        {"X WINDOWED 1\nWINDOWED 1", true}, // ...and the search goes on
        {"WINDOWED 0\nWINDOWED 1", false},  // the first one that starts a line
        {"windowed 1", false},              // case-sensitive
        {"WINDOWED_MODE 1", false},
        {"WINDOWED 12", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowedFromGameConfig(c.config), c.windowed) << c.config;
}

// Follows one game from hidden start to PLAY. The same pid must survive the whole way, since
// ShowPreparedInstance moves the slot's handles into the launch state instead of starting
// anything.
TEST_F(PreparedTest, WindowedGameIsPreparedHiddenAtBelowNormalPriority) {
    Ticks(3000);
    EXPECT_TRUE(fake::StartedProcesses().empty()) << "at most every 5 s, counted from tick 0";
    const fake::FakeProcess game = PreparedGame();
    EXPECT_GE(plat::TickCount(), 5000u);
    EXPECT_EQ(game.commandLine, L"\"" + kGameExe + L"\" --lang=en --prelaunch=5120");
    EXPECT_EQ(game.workingFolder, kGame);
    EXPECT_EQ(game.priority, plat::Priority::BelowNormal);
    // The event's name contains the pid, so StartInstance can create it only once the process has
    // started.
    EXPECT_TRUE(fake::EventExists(ShowEventName(game.pid))) << "created at once";
    EXPECT_EQ(g_slots[0].language, 0);
    Ticks(6000); // longer than the 5 s between two preparations
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
    EXPECT_FALSE(fake::FindProcess(game.pid)->visibleWindow);
    EXPECT_EQ(Log(), (std::vector<std::string>{kPrepared}));
    std::string lang;
    fake::GetFile(L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\lang.cfg", &lang);
    // PrepareSlotZero saves the language before it starts the process, so the file is there even
    // though PLAY has not been pressed.
    EXPECT_EQ(lang, "en\r\n");

    // PLAY shows that same process: no second start, and the launcher closes;
    // nothing new is prepared on the way out.
    PlaySingle();
    TicksUntil([&] { return ClosePosted(); }, 2000);
    EXPECT_TRUE(ClosePosted());
    // Slot 0 is empty again and the interval has long passed, so closingAfterLaunch is what holds
    // back another start on this tick.
    Ticks(16);
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
    EXPECT_EQ(Log().back(), "JOUER : jeu pr\xC3\xA9par\xC3\xA9 montr\xC3\xA9");
    EXPECT_TRUE(fake::FindProcess(game.pid)->visibleWindow);
}

// Each row spoils one condition of PrepareSlotZero and leaves the others as SetUp made them, so a
// start points to the check named by the row.
TEST_F(PreparedTest, NothingIsPreparedUnlessEverythingAllowsIt) {
    struct Case {
        const char* name;
        void (*arrange)();
    } cases[] = {
        {"fullscreen", [] { fake::PutFile(kUserConfig, "WINDOWED 0\r\n"); }},
        {"no karnis.cfg", [] { plat::DeleteFileAt(kUserConfig); }},
        {"unreachable", [] { g_status.phase = UpdatePhase::Unreachable; }},
        {"checking", [] { g_status.phase = UpdatePhase::CheckingFiles; }},
        {"settings open", [] { g_settingsPanelOpen = true; }},
        {"update running", [] { g_workerRunning = true; }},
        {"two failures", [] { g_failedPreparations = 2; }},
        {"PLAY waiting", [] { g_launch.playWaiting = true; }},
    };
    for (const Case& c : cases) {
        // Undoes the previous row's change; without it the conditions would pile up and later rows
        // would prove nothing.
        SetUp();
        c.arrange();
        // 750 ticks of 16 ms make 12,000 ms, more than two intervals, so the time limit cannot be
        // the reason nothing starts. Maintain is called directly to keep the rest of the tick out
        // of it.
        for (int i = 0; i < 750; ++i) { // 12 s of ticks
            fake::AdvanceTime(16);
            MaintainPreparedInstances();
        }
        EXPECT_TRUE(fake::StartedProcesses().empty()) << c.name;
        g_workerRunning = false;
        g_launch.playWaiting = false;
    }
}

TEST_F(PreparedTest, TheGameFolderCopyCountsWhenThePlayerHasNone) {
    // SetUp wrote a player's copy, which has to go before the one in the game folder can decide.
    plat::DeleteFileAt(kUserConfig);
    fake::PutFile(kGame + L"karnis.cfg", "WINDOWED 1\n");
    PreparedGame();
    EXPECT_EQ(fake::StartedProcesses().size(), 1u);
}

// The attempt time is stored before the process is started, so a failed start waits the full
// interval like a successful one. It does not raise the failure count either.
TEST_F(PreparedTest, FailedStartsAreRetriedEvery5SecondsAndNotLogged) {
    fake::FailNth(fake::FakeOp::ProcessStart, 1, 2);
    TicksUntil([] { return fake::CallCount(fake::FakeOp::ProcessStart) == 1; }, 10000);
    const uint32_t first = plat::TickCount();
    TicksUntil([] { return fake::CallCount(fake::FakeOp::ProcessStart) == 2; }, 10000);
    // 312 ticks are 4,992 ms, not yet more than 4,999; the 313th gives 5,008.
    EXPECT_EQ(plat::TickCount() - first, 5008u) << "the first tick more than 4,999 ms later";
    EXPECT_TRUE(g_slots[0].gameProcess);
    EXPECT_EQ(Log(), (std::vector<std::string>{kPrepared}));
}

TEST_F(PreparedTest, TwoInstancesThatDieOnTheirOwnStopPreparation) {
    fake::SetProgram(L"Arvenhal.exe", {.exitAfterMs = 2000, .exitCode = 3});
    // The two starts and deaths take about 12 s; the rest of the minute would allow several more
    // starts if the failure count did not stop them at 2.
    Ticks(60000);
    EXPECT_EQ(fake::StartedProcesses().size(), 2u);
    EXPECT_EQ(g_failedPreparations, 2);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         kPrepared, "jeu pr\xC3\xA9par\xC3\xA9 arr\xC3\xAAt\xC3\xA9 de lui-m\xC3\xAAme",
                         kPrepared, "jeu pr\xC3\xA9par\xC3\xA9 arr\xC3\xAAt\xC3\xA9 de lui-m\xC3\xAAme"}));
}

TEST_F(PreparedTest, ALanguageChangeStartsItAgainInTheNewLanguage) {
    const fake::FakeProcess english = PreparedGame();
    g_launcher.language = 2; // the player picked Deutsch
    // One tick only discards: WatchPreparedGame ends Maintain there, so the slot can be seen empty
    // before the new game starts.
    Ticks(16);
    EXPECT_TRUE(fake::FindProcess(english.pid)->terminated);
    EXPECT_TRUE(SlotEmpty(g_slots[0]));
    // The literal is split because a hex escape takes in all hex digits that follow it, and the
    // "e" of the word would be one.
    EXPECT_EQ(Log().back(), "langue chang\xC3\xA9"
                            "e : jeu pr\xC3\xA9par\xC3\xA9 relanc\xC3\xA9");
    const fake::FakeProcess german = PreparedGame();
    // Discarding leaves the time of the last attempt alone, so changing languages quickly cannot
    // start games faster than the interval.
    EXPECT_GE(german.startTick - english.startTick, 5000u) << "after the 5 s since the previous attempt";
    EXPECT_EQ(german.commandLine, L"\"" + kGameExe + L"\" --lang=de --prelaunch=5120");
    EXPECT_EQ(Log().back(), kPrepared);
}

TEST_F(PreparedTest, ExtraWindowsArePreparedOneATickAndDiscardedWhenNotNeeded) {
    g_launcher.launchWindowCount = 4;
    PreparedGame();
    Ticks(16);
    EXPECT_EQ(fake::StartedProcesses().size(), 2u) << "one new process per tick";
    // Two more ticks fill slots 2 and 3. Slots fill in rising order, so started[k] below is the
    // game of slot k.
    Ticks(32);
    const std::vector<fake::FakeProcess> started = fake::StartedProcesses();
    ASSERT_EQ(started.size(), 4u);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(started[k].commandLine,
                  L"\"" + kGameExe + L"\" --lang=en --cascade=" + std::to_wstring(k) + L" --prelaunch=5120");
        EXPECT_EQ(started[k].priority, plat::Priority::BelowNormal);
        EXPECT_EQ(g_slots[k].gameProcessId, started[k].pid);
    }
    Ticks(1000);
    EXPECT_EQ(fake::StartedProcesses().size(), 4u);

    // Slot k is kept while the count is at least k + 1: with 2 windows slot 1 stays, slots 2 and 3
    // go. Discarding does not end the loop, so both go in the same tick.
    g_launcher.launchWindowCount = 2;
    Ticks(16);
    EXPECT_TRUE(SlotEmpty(g_slots[2]));
    EXPECT_TRUE(SlotEmpty(g_slots[3]));
    EXPECT_FALSE(SlotEmpty(g_slots[1]));
    EXPECT_TRUE(fake::FindProcess(started[3].pid)->terminated);
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "fen\xC3\xAAtre pr\xC3\xA9par\xC3\xA9"
                         "e en trop : arr\xC3\xAAt\xC3\xA9"
                         "e"),
              2);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "fen\xC3\xAAtre suivante pr\xC3\xA9par\xC3\xA9"
                         "e"),
              3);
}

// The bootstrapper may stay a while after starting its game, or end at
// once (then nothing but the search can tell that the game is there): the
// waiting PLAY shows that game either way, and never starts a second one
// beside it.
TEST_F(PreparedTest, BehindTheBootstrapperPlayWaitsForThePreparedGame) {
    // The bootstrapper ends 1 s after starting its game, or at the same moment. The second case
    // relies on TakeGameOfBootstrapper searching for the game even when the bootstrapper has
    // ended.
    for (const uint32_t stayMs : {1000u, 0u}) {
        SCOPED_TRACE(stayMs);
        SetUp();
        InstallAntiCheat(true);
        fake::SetProgram(L"start_protected_game.exe",
                         {.exitAfterMs = 2000 + stayMs, .startsGameAfterMs = 2000});
        fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 300,
                                           .windowWaitsForShowEvent = true,
                                           .createsLaunchMapping = true,
                                           .protectedProcess = true});
        TicksUntil([] { return g_slots[0].bootstrapperProcess; }, 10000);
        const fake::FakeProcess boot = fake::StartedProcesses().at(0);
        EXPECT_EQ(boot.commandLine, L"\"" + kBootstrapper + L"\" --lang=en --prelaunch=5120");
        EXPECT_EQ(boot.priority, plat::Priority::Normal);
        PlaySingle(); // its game is not there yet
        EXPECT_TRUE(g_launch.playWaiting);
        // Maintain finds the game, clears playWaiting and calls PlaySingle itself. A game found
        // this way has no show event yet; ShowPreparedInstance creates it before signalling.
        TicksUntil([&] { return ClosePosted(); }, 5000);
        EXPECT_TRUE(ClosePosted()) << "found, shown at once by the waiting PLAY, and its window appeared";
        EXPECT_EQ(fake::StartedProcesses().size(), 2u);
        EXPECT_EQ(Log(), (std::vector<std::string>{
                             "jeu pr\xC3\xA9par\xC3\xA9 en arri\xC3\xA8re-plan par Easy Anti-Cheat",
                             "JOUER : attente du jeu pr\xC3\xA9par\xC3\xA9",
                             "jeu pr\xC3\xA9par\xC3\xA9 par Easy Anti-Cheat trouv\xC3\xA9",
                             "JOUER : jeu pr\xC3\xA9par\xC3\xA9 montr\xC3\xA9"}));
    }
}

// The player picks another language while the prepared game is still behind
// its bootstrapper, then presses PLAY: the game in the old language is never
// shown nor taken for the new launch's game; it is asked to close once it
// appears, and the game that starts speaks the new language.
TEST_F(PreparedTest, ALanguageChangeBehindTheBootstrapperStartsTheGameInTheNewLanguage) {
    InstallAntiCheat(true);
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 2000, .startsGameAfterMs = 2000});
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 300,
                                       .windowWaitsForShowEvent = true,
                                       .createsLaunchMapping = true,
                                       .protectedProcess = true});
    TicksUntil([] { return g_slots[0].bootstrapperProcess; }, 10000);
    g_launcher.language = 2; // German
    // The language differs, so PLAY neither shows nor waits for slot 0: it discards the slot, then
    // waits while the old bootstrapper still runs before starting its own.
    PlaySingle();
    TicksUntil([&] { return g_launch.gameProcessId != 0; }, 20000);
    // Bootstrappers are in the list of started processes too, so the games are picked out by image
    // path.
    std::vector<fake::FakeProcess> games;
    for (const fake::FakeProcess& p : fake::StartedProcesses())
        if (p.imagePath == kGameExe) games.push_back(p);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].commandLine, L"\"" + kGameExe + L"\" --lang=en --prelaunch=5120");
    EXPECT_FALSE(fake::FindProcess(games[0].pid)->running) << "asked to close once it appeared";
    EXPECT_FALSE(fake::FindProcess(games[0].pid)->visibleWindow);
    // A normal start passes no slot and no launcher process id, hence no --prelaunch.
    EXPECT_EQ(games[1].commandLine, L"\"" + kGameExe + L"\" --lang=de");
    EXPECT_EQ(g_launch.gameProcessId, games[1].pid);
    fake::ChangeProgram(games[1].pid, {.windowAfterMs = 300}); // not prepared: it shows by itself
    TicksUntil([&] { return ClosePosted(); }, 5000);
    EXPECT_TRUE(ClosePosted());
}

// Both ways of giving up, an ended bootstrapper and one past its time limit, go through the same
// branch and add one to the failure count.
TEST_F(PreparedTest, ABootstrapperThatGivesUpOrLingersIsCounted) {
    InstallAntiCheat(true);
    fake::SetProgram(L"start_protected_game.exe", {.exitAfterMs = 1000}); // ends without a game
    TicksUntil([] { return g_slots[0].bootstrapperProcess; }, 10000);
    TicksUntil([] { return !g_slots[0].bootstrapperProcess; }, 5000);
    EXPECT_EQ(g_failedPreparations, 1);
    EXPECT_EQ(Log().back(),
              "lanceur Easy Anti-Cheat du jeu pr\xC3\xA9par\xC3\xA9 arr\xC3\xAAt\xC3\xA9 sans jeu");

    fake::SetProgram(L"start_protected_game.exe", {}); // runs on, never starting the game
    TicksUntil([] { return g_slots[0].bootstrapperProcess; }, 10000);
    const uint32_t start = g_slots[0].startTick;
    TicksUntil([] { return !g_slots[0].bootstrapperProcess; }, 70000);
    // The limit must be exceeded: 3,750 ticks are exactly 60,000 ms, so it is the next one, at
    // 60,016, that gives up.
    EXPECT_EQ(plat::TickCount() - start, 60016u) << "given up after 60 s";
    EXPECT_EQ(g_failedPreparations, 2);
    Ticks(20000);
    EXPECT_EQ(fake::StartedProcesses().size(), 2u);
}

TEST_F(PreparedTest, WithTheAntiCheatOnlyOneBootstrapperAtATimeAndOnlyWithItsService) {
    InstallAntiCheat(false);
    Ticks(12000);
    EXPECT_TRUE(fake::StartedProcesses().empty()) << "no service: nothing prepared";
    fake::AddService(L"EasyAntiCheat_EOS");
    // With the service now present, the running bootstrapper is the remaining obstacle, although
    // no slot started it.
    fake::AddProcess({.pid = 900, .imagePath = kBootstrapper, .creationTime = 0});
    Ticks(12000);
    EXPECT_TRUE(fake::StartedProcesses().empty()) << "a bootstrapper runs already";
}

TEST_F(PreparedTest, DiscardingStopsEveryInstanceAndClosingTheWindowStopsSlotZero) {
    g_launcher.launchWindowCount = 2;
    const fake::FakeProcess first = PreparedGame();
    Ticks(16);
    const fake::FakeProcess second = fake::StartedProcesses().at(1);
    DiscardAllPreparedInstances();
    EXPECT_TRUE(fake::FindProcess(first.pid)->terminated);
    EXPECT_TRUE(fake::FindProcess(second.pid)->terminated);
    EXPECT_TRUE(SlotEmpty(g_slots[0]) && SlotEmpty(g_slots[1]));
    // Each slot's process handle must be closed or handed on when it is released; a leftover
    // handle would show up here.
    EXPECT_EQ(fake::OpenProcessHandles(), 0);

    // A prepared game that cannot be terminated is asked to close.
    fake::SetProgram(L"Arvenhal.exe", {.createsLaunchMapping = true, .protectedProcess = true});
    const fake::FakeProcess guarded = PreparedGame();
    DiscardAllPreparedInstances();
    EXPECT_FALSE(fake::FindProcess(guarded.pid)->running);
    // Not running yet not terminated means the game left by itself after being asked, the fallback
    // for a process that cannot be terminated.
    EXPECT_FALSE(fake::FindProcess(guarded.pid)->terminated);

    fake::SetProgram(L"Arvenhal.exe", {});
    const fake::FakeProcess last = PreparedGame();
    OnWindowDestroy(); // a restart destroys the window directly
    EXPECT_TRUE(fake::FindProcess(last.pid)->terminated);
}
