/*
 * Checks the server probe from its parsing up to its thread loop. A table feeds config texts
 * straight to ServerHostFromConfig, while the fixture's tests run the probe against fake hosts and
 * a fake clock, then read the published state, the list of probed hosts and the elapsed ticks. The
 * shutdown flag and the status are globals, so the fixture resets them before each of its tests.
 */
#include "update/server_probe.h"

#include "build_config.h"
#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/system.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kGame = L"C:\\Games\\Arvenhal\\";

struct HostCase {
    const char* name;
    std::string content;
    std::string host;
};

// The host "default" is what the test passes as the fallback, so it marks the texts where no value
// was found; an empty host means the key was found with nothing before the line end.
const HostCase kHostCases[] = {
    {"empty file", "", "default"},
    {"tab, two spaces, CRLF", "ADDR\t  10.0.0.5\r\n", "10.0.0.5"},
    {"first line without separator", "ADDRplay.example", "play.example"},
    {"later line", "PORT 1\nADDR 10.0.0.7\n", "10.0.0.7"},
    {"later line wins over the first", "ADDR first\nADDR second\n", "second"},
    {"only the first later line", "X\nADDR one\nADDR two\n", "one"},
    {"middle of a line", "X ADDR 10.0.0.8\n", "default"},
    {"lower case", "addr 10.0.0.9\n", "default"},
    {"file ends with ADDR", "PORT 1\nADDR", "default"},
    {"only ADDR", "ADDR", "default"},
    {"only blanks after", "ADDR \t ", "default"},
    {"line end after blanks gives an empty host", "ADDR  \r\nX", ""},
    {"value ends at a blank", "ADDR host.example trailing\n", "host.example"},
    {"too short for a later key", "\nADD", "default"},
};

class ServerProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        g_shutdownRequested = false;
        g_status = UpdateStatus{};
        fake::PutFolder(L"C:\\Games\\Arvenhal");
    }
    // The flag is shared by the whole process, and left set it would stop a probe loop in a later
    // test before its first probe.
    void TearDown() override { g_shutdownRequested = false; }
    const ServerProbe probe{kGame, {}};
};

} // namespace

TEST(ServerHostFromConfig, Table) {
    for (const HostCase& c : kHostCases)
        EXPECT_EQ(ServerHostFromConfig(c.content, "default"), c.host) << c.name;
}

TEST_F(ServerProbeTest, NoConfigProbesTheDefaultHostOnTheGamePort) {
    fake::SetHost(ARVENHAL_SERVER_HOST, fake::HostState::Online);
    EXPECT_EQ(CopyUpdateStatus().serverState, ServerState::Unknown);
    ProbeServerOnce(probe);
    EXPECT_EQ(fake::ProbeLog(), std::vector<std::string>{ARVENHAL_SERVER_HOST});
    EXPECT_EQ(CopyUpdateStatus().serverState, ServerState::Online);
}

TEST_F(ServerProbeTest, UnresolvableIsOfflineAtOnceAndRefusedAfterTheWait) {
    fake::PutFile(kGame + L"server.cfg", "ADDR nowhere.example\n");
    ProbeServerOnce(probe);
    EXPECT_EQ(CopyUpdateStatus().serverState, ServerState::Offline);
    // The fake clock has not moved: a name that does not resolve costs no waiting.
    EXPECT_EQ(plat::TickCount(), 0u);

    fake::PutFile(kGame + L"server.cfg", "ADDR 10.0.0.5\n");
    fake::SetHost("10.0.0.5", fake::HostState::Offline);
    ProbeServerOnce(probe);
    EXPECT_EQ(CopyUpdateStatus().serverState, ServerState::Offline);
    // The first probe took no time, so these 3000 ms are the full connection timeout of the
    // second.
    EXPECT_EQ(plat::TickCount(), 3000u);
}

// The whole thread with the fake clock: probe, 30 s pause, probe again with
// a changed answer, and a stop during the pause that is seen within 100 ms.
TEST_F(ServerProbeTest, ProbesEvery30SecondsUntilShutdown) {
    fake::SetHost(ARVENHAL_SERVER_HOST, fake::HostState::Online);
    // Falls inside the first pause, so the probe at 0 finds the host online and the one at 30000
    // finds it unresolvable.
    fake::AtTick(15000, [] { fake::SetHost(ARVENHAL_SERVER_HOST, fake::HostState::Unresolvable); });
    // Falls inside the second pause, in the step from 45000 to 45100; the loop sees the flag when
    // that step ends, within the bounds checked below.
    fake::AtTick(45050, [] { g_shutdownRequested = true; });
    RunServerProbe(probe);
    EXPECT_EQ(fake::ProbeLog().size(), 2u);
    EXPECT_EQ(CopyUpdateStatus().serverState, ServerState::Offline);
    EXPECT_GE(plat::TickCount(), 45050u);
    EXPECT_LE(plat::TickCount(), 45150u);
}

TEST_F(ServerProbeTest, ShutdownBeforeStartProbesNothing) {
    g_shutdownRequested = true;
    RunServerProbe(probe);
    EXPECT_TRUE(fake::ProbeLog().empty());
    // The loop tests the flag before its first probe, so nothing was published.
    EXPECT_EQ(CopyUpdateStatus().serverState, ServerState::Unknown);
}

TEST_F(ServerProbeTest, StartServerProbeStartsOneThread) {
    StartServerProbe(probe);
    // The fake records the thread, and the count is all this test looks at.
    EXPECT_EQ(fake::RecordedThreadCount(), 1);
}
