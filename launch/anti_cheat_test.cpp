/*
 * Tests the anti-cheat side of a launch on the fake platform, from the text search for the product
 * id to the recognition of the game a bootstrapper started. The launch fixture provides the game
 * folder, the log and the file list; processes, services and elevation are simulated, and time
 * moves when a test advances it. The service tests call EnsureAntiCheatService repeatedly, as
 * ticks would, because its progress is kept in the launch state between calls. Several tests also
 * count open process handles, so a leaked handle fails them.
 */
#include "launch/anti_cheat.h"

#include "launch/launch_test_support.h"
#include "platform/system.h"

// Each refused row breaks one step of the search or one rule for the value. The accepted rows show
// that spaces around the colon do not matter, that the first key wins, and that "productid"
// appearing later as a value changes nothing.
TEST(AntiCheat, ProductIdIsFoundByPlainTextSearch) {
    struct Case {
        const char* content;
        const char* id; // null: none
    } cases[] = {
        {R"({"productid": "abc123"})", "abc123"},
        {R"({"title":"x","productid" :  "f00d-BEEF_1.2","other":"productid"})", "f00d-BEEF_1.2"},
        {R"({"sandboxid":"s","productid":"first"}{"productid":"second"})", "first"},
        {R"({productid: "abc123"})", nullptr},  // the key without its quotes
        {R"({"productid": "abc123)", nullptr},  // no closing quote
        {R"({"productid" "abc123"})", nullptr}, // no colon
        {R"("productid":1)", nullptr},          // no quote after the colon
        {R"({"productid":""})", nullptr},       // empty
        {R"("productid")", nullptr},            // 11 bytes, nothing after
        {"short", nullptr},
        {R"({"productid": "abc\" /quiet uninstall"})", nullptr}, // would add arguments
        {R"({"productid": "abc 123"})", nullptr},
        {R"({"productid": "%TEMP%"})", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> id = ProductIdFromSettings(c.content);
        if (c.id) {
            // Stops the test when nothing was found, since the next line reads the value.
            ASSERT_TRUE(id) << c.content;
            EXPECT_EQ(*id, c.id);
        } else {
            EXPECT_FALSE(id) << c.content;
        }
    }
    // Both sides of the length limit: 65 characters are refused, 64 accepted.
    EXPECT_FALSE(ProductIdFromSettings(R"({"productid":")" + std::string(65, 'a') + "\"}"));
    EXPECT_TRUE(ProductIdFromSettings(R"({"productid":")" + std::string(64, 'a') + "\"}"));
}

TEST_F(LaunchTest, PresenceNeedsTheBootstrapperAndTheSettings) {
    EXPECT_FALSE(AntiCheatPresent(kGame));
    // The bootstrapper alone is not enough; the settings file has to be there too.
    fake::PutFile(kBootstrapper, "MZ");
    EXPECT_FALSE(AntiCheatPresent(kGame));
    // Written with other letter case than the constant, as Windows file names match in any case.
    fake::PutFile(kGame + L"EasyAntiCheat\\settings.JSON", "{}");
    EXPECT_TRUE(AntiCheatPresent(kGame));
}

// EnsureAntiCheatService asked again every 16 ms while the setup runs, as
// the tick's PLAY does; the last answer.
ServiceSetup EnsureUntilSettled(uint32_t limitMs = 130000) {
    // The first call is made before time moves, so an outcome that needs no setup run settles
    // after 0 ms.
    ServiceSetup setup = EnsureAntiCheatService(kGame, g_launcher.mainWindow);
    // The default limit lies above the 120 s after which the setup is given up, so that case ends
    // by itself. The limit only keeps the loop finite if the answer stays Running.
    for (uint32_t spent = 0; setup == ServiceSetup::Running && spent < limitMs; spent += 16) {
        fake::AdvanceTime(16);
        setup = EnsureAntiCheatService(kGame, g_launcher.mainWindow);
    }
    return setup;
}

TEST_F(LaunchTest, EnsureServiceInstallsItOnceElevatedWithoutWaitingOnTheWindowsThread) {
    // Leaves the service missing, so the first call has to start the setup.
    InstallAntiCheat(false);
    fake::SetProgram(L"EasyAntiCheat_EOS_Setup.exe",
                     {.exitAfterMs = 4000, .registersService = L"EasyAntiCheat_EOS"});
    // The fake clock would show a wait inside the call: an unchanged tick count means that it
    // returned at once.
    const uint32_t before = plat::TickCount();
    EXPECT_EQ(EnsureAntiCheatService(kGame, g_launcher.mainWindow), ServiceSetup::Running);
    EXPECT_EQ(plat::TickCount(), before) << "never waited for here";
    ASSERT_EQ(fake::ElevatedRuns().size(), 1u);
    const fake::ElevatedRun run = fake::ElevatedRuns()[0];
    EXPECT_EQ(run.file, kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe");
    EXPECT_EQ(run.parameters, L"install abc123");
    EXPECT_EQ(run.workingFolder, kGame);
    // Covers the order in EnsureAntiCheatService: closing the checked file before the elevated
    // start would make this true.
    EXPECT_FALSE(run.fileCouldBeReplaced) << "held open from the check until it started";
    // Opening for writing fails while another handle denies it, so success shows that the launcher
    // let go of the file.
    plat::FileHandle writer = plat::OpenFile(run.file, plat::FileOpen::UpdateExisting, plat::kShareRead);
    EXPECT_TRUE(writer) << "and released then";
    plat::CloseFile(writer);

    EXPECT_EQ(EnsureUntilSettled(), ServiceSetup::Ready);
    // 4000 ms is exactly 250 steps of 16 ms, so the end is noticed without rounding up.
    EXPECT_EQ(plat::TickCount() - before, 4000u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Easy Anti-Cheat : installation du service lanc\xC3\xA9"
                                               "e",
                                               "Easy Anti-Cheat : service install\xC3\xA9"}));
    // A further call finds the service and starts nothing, which the unchanged count of elevated
    // runs confirms.
    EXPECT_EQ(EnsureAntiCheatService(kGame, g_launcher.mainWindow), ServiceSetup::Ready);
    EXPECT_EQ(fake::ElevatedRuns().size(), 1u) << "the service exists now";
    EXPECT_EQ(fake::OpenProcessHandles(), 0);
}

// Only the studio's setup program runs elevated: the one the last accepted
// list names, byte for byte. Any doubt shows the start-failure box and runs
// nothing; a declined elevation shows nothing (the player chose).
TEST_F(LaunchTest, EnsureServiceOutcomes) {
    // Handed to the arrangements as well, so that a row can keep a list describing exactly the
    // bytes that are installed.
    const std::string kSetup = "MZ studio setup";
    // Each row starts from an installation that would be accepted, and arrange changes what the
    // row is about. settledMs is the fake time until the final answer. It is a multiple of 16
    // because the setup is asked about once per step, and 0 where the first call already decides.
    struct Case {
        const char* name;
        void (*arrange)(const std::string& setup);
        const char* settings;
        ServiceSetup result;
        size_t runs;
        std::vector<std::string> log;
        uint32_t settledMs;
    } cases[] = {
        {"manager unavailable",
         [](const std::string&) { fake::SetServiceManagerAvailable(false); },
         R"({"productid":"x1"})",
         ServiceSetup::Ready,
         0,
         {},
         0},
        {"service present",
         [](const std::string&) { fake::AddService(L"EasyAntiCheat_EOS"); },
         R"({"productid":"x1"})",
         ServiceSetup::Ready,
         0,
         {},
         0},
        {"no product id",
         [](const std::string&) {},
         R"({"product": "x1"})",
         ServiceSetup::Ready,
         0,
         {"Easy Anti-Cheat : productid introuvable"},
         0},
        {"setup fails",
         [](const std::string&) {
             // The setup ends after 500 ms without registering the service. The first step at or
             // after that is the 32nd, at 512 ms. Both the failed exit and the missing service are
             // logged, and the second one decides.
             fake::SetProgram(L"EasyAntiCheat_EOS_Setup.exe", {.exitAfterMs = 500, .exitCode = 3});
         },
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         1,
         {"Easy Anti-Cheat : installation du service lanc\xC3\xA9"
          "e",
          "Easy Anti-Cheat : \xC3\xA9"
          "chec de l'installation du service",
          "Easy Anti-Cheat : service toujours absent apr\xC3\xA8s l'installation"},
         512},
        {"setup never ends",
         [](const std::string&) {},
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         1,
         {"Easy Anti-Cheat : installation du service lanc\xC3\xA9"
          "e",
          "Easy Anti-Cheat : installation du service sans fin apr\xC3\xA8s 2 min : abandon"},
         120000},
        {"elevation declined",
         [](const std::string&) { fake::FailNth(fake::FakeOp::Elevation, 1, 1223); },
         R"({"productid":"x1"})",
         ServiceSetup::Declined,
         0,
         {"Easy Anti-Cheat : installation du service refus\xC3\xA9"
          "e ou impossible"},
         0},
        {"no list accepted yet",
         [](const std::string&) { plat::DeleteFileAt(kGame + L"launcher.list"); },
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         0,
         {"Easy Anti-Cheat : programme d'installation refus\xC3\xA9 : aucune liste des fichiers "
          "accept\xC3\xA9"
          "e"},
         0},
        {"kept list no longer signed",
         [](const std::string& setup) {
             // The list names the right file with the right bytes and fails on its signature
             // alone. The log line is the same as with no list, since both are refused at the same
             // step.
             KeepListNaming(setup, "EasyAntiCheat/EasyAntiCheat_EOS_Setup.exe", true);
         },
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         0,
         {"Easy Anti-Cheat : programme d'installation refus\xC3\xA9 : aucune liste des fichiers "
          "accept\xC3\xA9"
          "e"},
         0},
        {"planted in the folder",
         [](const std::string&) {
             // Other bytes under the listed path: the entry is found but its hash differs, which
             // gives another message than a file the list does not name.
             fake::PutFile(kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe", "MZ evil");
         },
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         0,
         {"Easy Anti-Cheat : programme d'installation refus\xC3\xA9 : diff\xC3\xA9rent de la liste des "
          "fichiers"},
         0},
        {"not in the list",
         [](const std::string& setup) { KeepListNaming(setup, "EasyAntiCheat/Other.exe"); },
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         0,
         {"Easy Anti-Cheat : programme d'installation refus\xC3\xA9 : absent de la liste des fichiers"},
         0},
        {"signature broken",
         [](const std::string&) {
             // The bytes still match the list, so the broken signature is the sole reason for the
             // refusal.
             fake::SetFileSignature(kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe",
                                    plat::FileSignature::Broken);
         },
         R"({"productid":"x1"})",
         ServiceSetup::Failed,
         0,
         {"Easy Anti-Cheat : programme d'installation refus\xC3\xA9 : signature Authenticode invalide"},
         0},
        {"signed but not trusted here: the list decides",
         [](const std::string&) {
             // Differs from the row above in the signature's state: untrusted is not broken, so
             // the matching hash is enough and the setup runs.
             fake::SetFileSignature(kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe",
                                    plat::FileSignature::Untrusted);
             // Ending after 100 ms is noticed at the seventh step, 112 ms.
             fake::SetProgram(L"EasyAntiCheat_EOS_Setup.exe",
                              {.exitAfterMs = 100, .registersService = L"EasyAntiCheat_EOS"});
         },
         R"({"productid":"x1"})",
         ServiceSetup::Ready,
         1,
         {"Easy Anti-Cheat : installation du service lanc\xC3\xA9"
          "e",
          "Easy Anti-Cheat : service install\xC3\xA9"},
         112},
    };
    for (const Case& c : cases) {
        // Run again for each row, so that log, services, elevated runs and warnings of the row
        // before do not count in this one.
        SetUp();
        InstallAntiCheat(false, c.settings, kSetup);
        // Comes after InstallAntiCheat, because several rows alter or delete what it put in place.
        c.arrange(kSetup);
        const uint32_t before = plat::TickCount();
        EXPECT_EQ(EnsureUntilSettled(), c.result) << c.name;
        EXPECT_EQ(fake::ElevatedRuns().size(), c.runs) << c.name;
        EXPECT_EQ(Log(), c.log) << c.name;
        EXPECT_EQ(plat::TickCount() - before, c.settledMs) << c.name;
        // Ties the message box to the result: exactly one for Failed, and none for Ready or
        // Declined.
        EXPECT_EQ(fake::WarningsShown().size(), c.result == ServiceSetup::Failed ? 1u : 0u) << c.name;
    }
}

TEST_F(LaunchTest, BootstrapperRunningByNameInAnyCase) {
    EXPECT_FALSE(BootstrapperRunning());
    // Another folder and mixed letter case: neither keeps the bootstrapper from being found.
    fake::AddProcess({300, L"D:\\Elsewhere\\START_Protected_Game.EXE", 0});
    EXPECT_TRUE(BootstrapperRunning());
    fake::EndProcess(300, 0);
    EXPECT_FALSE(BootstrapperRunning());
}

// Decoys stand in the process list before the right game, each failing a different test, so
// removing one of those tests would return the wrong process id.
TEST_F(LaunchTest, GameBehindTheBootstrapperIsRecognised) {
    const uint64_t now = plat::SystemTimeNow();
    // Creation times count in units of 100 nanoseconds, ten million to the second.
    const uint64_t second = 10'000'000;
    const uint32_t start = plat::TickCount();                                    // the launch began now
    fake::AddProcess({401, L"D:\\Other\\Arvenhal.exe", now});                    // another game folder
    // At the start the bound is just the 2000 ms slack, so an age of 3000 ms is too old.
    fake::AddProcess({402, kGameExe, now - 3 * second});                         // 3 s before the launch
    fake::AddProcess({403, kGameExe, now, false, false});                        // cannot be opened
    fake::AddProcess({404, kGameExe, now});                                      // claimed already
    // Both the folder and the file name differ in letter case from the expected path, which must
    // not matter. An age of 1000 ms is within the slack.
    fake::AddProcess({405, L"C:\\GAMES\\arvenhal\\ARVENHAL.exe", now - second}); // 1 s before: this one
    fake::AddProcess({406, kGameExe, now});
    // 404 is passed as held already. Both 405 and 406 qualify, and the first in the list is
    // returned.
    std::optional<FoundGame> game = FindGameStartedByBootstrapper(kGame, start, {{404}, {}}, 0);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->pid, 405u);
    // The caller watches the game through this handle, and the attempt to end the process with it
    // has to fail.
    EXPECT_FALSE(plat::TerminateProcessWith(game->process, 0)) << "wait and query rights only";
    plat::CloseProcess(game->process);
    // Candidates that were opened and then rejected, such as 401 and 402, must have been closed by
    // the search itself.
    EXPECT_EQ(fake::OpenProcessHandles(), 0) << "the handles of the others are closed";

    // 2 s before the launch is the oldest that counts, also 5 s into it.
    fake::AdvanceTime(5000);
    // With 404 to 406 held, 402 is the one left to judge by age: it is now 8000 ms old, against a
    // bound of 5000 + 2000 = 7000 ms.
    game = FindGameStartedByBootstrapper(kGame, start, {{404, 405, 406}, {}}, 0);
    EXPECT_FALSE(game);
    // Its age is exactly 7000 ms, equal to the bound, and equal still counts.
    fake::AddProcess({407, kGameExe, now - 2 * second});
    game = FindGameStartedByBootstrapper(kGame, start, {{404, 405, 406}, {}}, 0);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->pid, 407u);
    plat::CloseProcess(game->process);

    // Where the list names its parent, another held bootstrapper's game is
    // never taken; its own bootstrapper's is.
    fake::EndProcess(407, 0);
    fake::AddProcess({.pid = 409, .imagePath = kGameExe, .creationTime = now, .parentPid = 900});
    const HeldProcesses held{{404, 405, 406}, {900, 901}};
    // 409 names 900 as its parent, which is held and is not the bootstrapper asked about, so it is
    // passed over.
    EXPECT_FALSE(FindGameStartedByBootstrapper(kGame, start, held, 901));
    // The same game and the same held list, now asked for 900: being the own bootstrapper
    // outweighs being in the held list.
    game = FindGameStartedByBootstrapper(kGame, start, held, 900);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->pid, 409u);
    plat::CloseProcess(game->process);
    fake::AddProcess({.pid = 410, .imagePath = kGameExe, .creationTime = now, .parentPid = 555});
    // 409 is now held itself, so the search goes on to 410. Its parent 555 is neither the own
    // bootstrapper nor a held one, and that does not exclude it.
    game = FindGameStartedByBootstrapper(kGame, start, {{404, 405, 406, 409}, {900}}, 901);
    ASSERT_TRUE(game) << "a parent the launcher does not hold says nothing";
    EXPECT_EQ(game->pid, 410u);
    plat::CloseProcess(game->process);
}
