#include "launch/game_protocol.h"

#include "launch/launch_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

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
        LaunchReport r = ReportFromFields(c.magic, Bits(c.progress), static_cast<uint32_t>(c.stage));
        EXPECT_EQ(r.valid, c.valid) << c.progress;
        EXPECT_FLOAT_EQ(r.progress, c.shown) << c.progress;
        EXPECT_EQ(r.stage, c.shownStage) << c.stage;
        EXPECT_FALSE(std::isnan(r.rawProgress));
    }
}

TEST_F(LaunchTest, CloseRequestNeedsTheGamesMapping) {
    SendCloseRequest(0);
    SendCloseRequest(4242); // no mapping: nothing, no log line
    EXPECT_TRUE(Log().empty());
    fake::AddProcess({4242, kGameExe, 0});
    fake::WriteLaunchMapping(4242, kLaunchMagic, 0.3f, 1);
    SendCloseRequest(4242);
    EXPECT_EQ(fake::LaunchCommand(4242), kCloseCommand);
    EXPECT_EQ(Log(), (std::vector<std::string>{"jeu pr\xC3\xA9par\xC3\xA9 pr\xC3\xA9venu : fermeture"}));
    EXPECT_EQ(fake::OpenMappingViews(), 0);
}
