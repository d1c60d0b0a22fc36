/*
 * Checks the launcher's side of the game protocol at two levels. The command lines, object names
 * and report clamping are pure functions and are tested on plain values. The close request and the
 * refusal of foreign objects run on the LaunchTest fixture, where fake processes, mappings and
 * events stand in for the system and the log is compared as UTF-8 text. The last test goes on
 * through PlaySingle, to show that a refused show event changes how PLAY starts the game.
 */
#include "launch/game_protocol.h"

#include "launch/launch_test_support.h"
#include "launch/single_launch.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The inverse of the copy in ReportFromFields, so a case can be written as a float and still
// arrive as the word the game would store.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

TEST(GameProtocol, CommandLinesAndNames) {
    const std::wstring app = L"C:\\Program Files\\Arvenhal\\Arvenhal.exe";
    EXPECT_EQ(GameCommandLine(app, "fr"), L"\"C:\\Program Files\\Arvenhal\\Arvenhal.exe\" --lang=fr");
    EXPECT_EQ(GameCommandLine(app, "de", 2), L"\"" + app + L"\" --lang=de --cascade=2");
    EXPECT_EQ(GameCommandLine(app, "en", 0, 5120), L"\"" + app + L"\" --lang=en --prelaunch=5120");
    // The largest 32-bit id must print as unsigned; through a signed type it would read -1.
    EXPECT_EQ(GameCommandLine(app, "el", 3, 4294967295u),
              L"\"" + app + L"\" --lang=el --cascade=3 --prelaunch=4294967295");
    EXPECT_EQ(ShowEventName(1234), L"Local\\ArvenhalPlay_1234");
    EXPECT_EQ(LaunchMappingName(4294967295u), L"Local\\ArvenhalLaunch_4294967295");
    // The magic and the close command are the bytes "ARVL" and "CNAC" in memory order.
    EXPECT_EQ(std::memcmp(&kLaunchMagic, "ARVL", 4), 0);
    EXPECT_EQ(std::memcmp(&kCloseCommand, "CNAC", 4), 0);
}

TEST(GameProtocol, ReportsAreClampedAndNeedTheMagic) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first three members are the input, the last three the expected report.
    struct Case {
        uint32_t magic;
        float progress;
        int32_t stage;
        bool valid;
        float shown;
        int shownStage;
    } cases[] = {
        {kLaunchMagic, 0.42f, 2, true, 0.42f, 2},
        {kLaunchMagic, 1.7f, 7, true, 1.0f, 3},
        {kLaunchMagic, -0.5f, -4, true, 0.0f, 0},
        {kLaunchMagic, inf, 0, true, 1.0f, 0},
        {kLaunchMagic, nan, 1, true, 0.0f, 1}, // garbage reads as nothing done
        {0x4C565242, 0.9f, 3, false, 0.0f, 0}, // "BRVL": not the game's record
        {0, 0.9f, 3, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        // Stage -4 travels as 0xFFFFFFFC and must come back negative inside the function to end at
        // 0.
        LaunchReport r = ReportFromFields(c.magic, Bits(c.progress), static_cast<uint32_t>(c.stage));
        EXPECT_EQ(r.valid, c.valid) << c.progress;
        EXPECT_FLOAT_EQ(r.progress, c.shown) << c.progress;
        EXPECT_EQ(r.stage, c.shownStage) << c.stage;
        // Holds for the NaN row because the value is replaced before rawProgress is stored, and
        // for the rows without the magic because the report keeps its default 0.
        EXPECT_FALSE(std::isnan(r.rawProgress));
    }
}

TEST_F(LaunchTest, CloseRequestNeedsTheGamesMapping) {
    // Id 0 means no game is known, and returns before any mapping is looked up.
    SendCloseRequest(0);
    SendCloseRequest(4242); // no mapping: nothing, no log line
    EXPECT_TRUE(Log().empty());
    fake::AddProcess({4242, kGameExe, 0});
    fake::WriteLaunchMapping(4242, kLaunchMagic, 0.3f, 1);
    SendCloseRequest(4242);
    EXPECT_EQ(fake::LaunchCommand(4242), kCloseCommand);
    EXPECT_EQ(Log(), (std::vector<std::string>{"jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture"}));
    // The request must close the view it opened, on the successful path too.
    EXPECT_EQ(fake::OpenMappingViews(), 0);
}

// Another program of the session made an object under a game's name first:
// the launcher neither signals its event nor reads or writes its mapping,
// and says so once. A prepared game whose show event was taken cannot be
// shown: PLAY starts the game the normal way instead.
TEST_F(LaunchTest, ObjectsAnotherProgramMadeUnderAGamesNameAreRefused) {
    fake::AddProcess({4242, kGameExe, 0});
    fake::WriteLaunchMapping(4242, kLaunchMagic, 0.3f, 1);
    fake::PlantForeignObject(LaunchMappingName(4242));
    // Both this call and the close request below meet the refusal, yet the log may hold one line,
    // since the id is the same.
    EXPECT_FALSE(OpenLaunchView(4242));
    EXPECT_FALSE(SendCloseRequest(4242));
    EXPECT_NE(fake::LaunchCommand(4242), kCloseCommand);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"mapping de lancement refus\xC3\xA9 : Local\\ArvenhalLaunch_4242"}));

    // The second scenario starts afresh: the check on log[0] further down needs the mapping line
    // gone.
    SetUp();
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 300, .windowWaitsForShowEvent = true});
    plat::StartedProcess prepared;
    // Started as a prepared instance, with 5120 as the launcher's id on its command line.
    ASSERT_TRUE(plat::StartProcess(kGameExe, GameCommandLine(kGameExe, "en", 0, 5120), kGame,
                                   plat::Priority::BelowNormal, &prepared));
    // The event's name contains the process id, so it can be planted only once the game has
    // started.
    fake::PlantForeignObject(ShowEventName(prepared.pid));
    EXPECT_FALSE(CreateShowEvent(prepared.pid));
    // The slot is filled by hand and its show event left null, the state a refusal leaves behind.
    g_slots[0].gameProcess = prepared.process;
    g_slots[0].gameProcessId = prepared.pid;
    g_slots[0].language = 0;
    // The game PLAY starts now must show its window without waiting for an event.
    fake::SetProgram(L"Arvenhal.exe", {.windowAfterMs = 300});
    PlaySingle();
    EXPECT_FALSE(fake::EventSignalled(ShowEventName(prepared.pid)));
    EXPECT_TRUE(fake::FindProcess(prepared.pid)->terminated);
    // The prepared game and the one PLAY started; a third would mean a second launch.
    ASSERT_EQ(fake::StartedProcesses().size(), 2u);
    EXPECT_EQ(g_launch.gameProcessId, fake::StartedProcesses()[1].pid) << "started the normal way";
    const std::vector<std::string> log = Log();
    // An assert, not an expectation: log[0] on an empty vector would be undefined behaviour.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "\xC3\xA9v\xC3\xA9nement d'affichage refus\xC3\xA9 : Local\\ArvenhalPlay_" +
                          std::to_string(prepared.pid));
}
