#include "launch/anti_cheat.h"

#include "launch/launch_test_support.h"
#include "platform/system.h"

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
            ASSERT_TRUE(id) << c.content;
            EXPECT_EQ(*id, c.id);
        } else {
            EXPECT_FALSE(id) << c.content;
        }
    }
    EXPECT_FALSE(ProductIdFromSettings(R"({"productid":")" + std::string(65, 'a') + "\"}"));
    EXPECT_TRUE(ProductIdFromSettings(R"({"productid":")" + std::string(64, 'a') + "\"}"));
}

TEST_F(LaunchTest, PresenceNeedsTheBootstrapperAndTheSettings) {
    EXPECT_FALSE(AntiCheatPresent(kGame));
    fake::PutFile(kBootstrapper, "MZ");
    EXPECT_FALSE(AntiCheatPresent(kGame));
    fake::PutFile(kGame + L"EasyAntiCheat\\settings.JSON", "{}");
    EXPECT_TRUE(AntiCheatPresent(kGame));
}

TEST_F(LaunchTest, EnsureServiceInstallsItOnceElevated) {
    InstallAntiCheat(false);
    fake::SetProgram(L"EasyAntiCheat_EOS_Setup.exe",
                     {.exitAfterMs = 4000, .registersService = L"EasyAntiCheat_EOS"});
    const uint32_t before = plat::TickCount();
    EXPECT_TRUE(EnsureAntiCheatService(kGame, g_launcher.mainWindow));
    ASSERT_EQ(fake::ElevatedRuns().size(), 1u);
    const fake::ElevatedRun run = fake::ElevatedRuns()[0];
    EXPECT_EQ(run.file, kGame + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe");
    EXPECT_EQ(run.parameters, L"install abc123");
    EXPECT_EQ(run.workingFolder, kGame);
    EXPECT_EQ(plat::TickCount() - before, 4000u) << "waited for the setup to end";
    EXPECT_EQ(Log(), (std::vector<std::string>{"Easy Anti-Cheat : service install\xC3\xA9"}));
    EXPECT_TRUE(AntiCheatServiceExists());
    EXPECT_TRUE(EnsureAntiCheatService(kGame, g_launcher.mainWindow));
    EXPECT_EQ(fake::ElevatedRuns().size(), 1u) << "the service exists now";
    EXPECT_EQ(fake::OpenProcessHandles(), 0);
}

TEST_F(LaunchTest, EnsureServiceOutcomes) {
    struct Case {
        const char* name;
        void (*arrange)();
        const char* settings;
        bool result;
        size_t runs;
        const char* logLine; // null: none
        uint32_t waitedMs;
    } cases[] = {
        {"manager unavailable", [] { fake::SetServiceManagerAvailable(false); }, R"({"productid":"x1"})",
         true, 0, nullptr, 0},
        {"service present", [] { fake::AddService(L"EasyAntiCheat_EOS"); }, R"({"productid":"x1"})", true, 0,
         nullptr, 0},
        {"no product id", [] {}, R"({"product": "x1"})", true, 0, "Easy Anti-Cheat : productid introuvable",
         0},
        {"setup fails",
         [] { fake::SetProgram(L"EasyAntiCheat_EOS_Setup.exe", {.exitAfterMs = 500, .exitCode = 3}); },
         R"({"productid":"x1"})", true, 1,
         "Easy Anti-Cheat : \xC3\xA9"
         "chec de l'installation du service",
         500},
        {"setup never ends", [] {}, R"({"productid":"x1"})", true, 1,
         "Easy Anti-Cheat : \xC3\xA9"
         "chec de l'installation du service",
         120000},
        {"elevation declined", [] { fake::FailNth(fake::FakeOp::Elevation, 1, 1223); },
         R"({"productid":"x1"})", false, 0,
         "Easy Anti-Cheat : installation du service refus\xC3\xA9"
         "e ou impossible",
         0},
    };
    for (const Case& c : cases) {
        SetUp();
        InstallAntiCheat(false, c.settings);
        c.arrange();
        const uint32_t before = plat::TickCount();
        EXPECT_EQ(EnsureAntiCheatService(kGame, g_launcher.mainWindow), c.result) << c.name;
        EXPECT_EQ(fake::ElevatedRuns().size(), c.runs) << c.name;
        EXPECT_EQ(Log(), c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(plat::TickCount() - before, c.waitedMs) << c.name;
    }
}

TEST_F(LaunchTest, BootstrapperRunningByNameInAnyCase) {
    EXPECT_FALSE(BootstrapperRunning());
    fake::AddProcess({300, L"D:\\Elsewhere\\START_Protected_Game.EXE", 0});
    EXPECT_TRUE(BootstrapperRunning());
    fake::EndProcess(300, 0);
    EXPECT_FALSE(BootstrapperRunning());
}

TEST_F(LaunchTest, GameBehindTheBootstrapperIsRecognised) {
    const uint64_t now = plat::SystemTimeNow();
    const uint64_t second = 10'000'000;
    const uint32_t start = plat::TickCount();                                    // the launch began now
    fake::AddProcess({401, L"D:\\Other\\Arvenhal.exe", now});                    // another game folder
    fake::AddProcess({402, kGameExe, now - 3 * second});                         // 3 s before the launch
    fake::AddProcess({403, kGameExe, now, false, false});                        // cannot be opened
    fake::AddProcess({404, kGameExe, now});                                      // claimed already
    fake::AddProcess({405, L"C:\\GAMES\\arvenhal\\ARVENHAL.exe", now - second}); // 1 s before: this one
    fake::AddProcess({406, kGameExe, now});
    std::optional<FoundGame> game = FindGameStartedByBootstrapper(kGame, start, {404});
    ASSERT_TRUE(game);
    EXPECT_EQ(game->pid, 405u);
    EXPECT_FALSE(plat::TerminateProcessWith(game->process, 0)) << "wait and query rights only";
    plat::CloseProcess(game->process);
    EXPECT_EQ(fake::OpenProcessHandles(), 0) << "the handles of the others are closed";

    // 2 s before the launch is the oldest that counts, also 5 s into it.
    fake::AdvanceTime(5000);
    game = FindGameStartedByBootstrapper(kGame, start, {404, 405, 406});
    EXPECT_FALSE(game);
    fake::AddProcess({407, kGameExe, now - 2 * second});
    game = FindGameStartedByBootstrapper(kGame, start, {404, 405, 406});
    ASSERT_TRUE(game);
    EXPECT_EQ(game->pid, 407u);
    plat::CloseProcess(game->process);
}
