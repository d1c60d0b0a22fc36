// The game server status probe; see server_probe.h.
#include "update/server_probe.h"

#include "build_config.h"
#include "core/file_util.h"
#include "platform/sockets.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "update/update_status.h"

namespace {

constexpr uint32_t kConnectTimeoutMs = 3000;
// 300 steps of 100 ms make the 30 s pause; short steps bound how long a shutdown request goes
// unnoticed.
constexpr int kWaitSteps = 300;
constexpr uint32_t kWaitStepMs = 100;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool EndsValue(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string ServerHostFromConfig(std::string_view content, std::string_view defaultHost) {
    size_t key;
    // Searching for the line feed form first is what makes a later line win: "ADDR first\nADDR
    // second\n" gives "second".
    size_t afterLineFeed = content.size() >= 5 ? content.find("\nADDR") : std::string_view::npos;
    if (afterLineFeed != std::string_view::npos)
        key = afterLineFeed + 1;
    else if (content.size() >= 4 && content.substr(0, 4) == "ADDR")
        key = 0;
    else
        return std::string(defaultHost);

    size_t v = key + 4;
    while (v < content.size() && IsBlank(content[v]))
        ++v;
    if (v >= content.size()) return std::string(defaultHost);
    size_t end = v;
    while (end < content.size() && !EndsValue(content[end]))
        ++end;
    // "ADDR \r\n" yields an empty host, which simply fails to resolve:
    // the game client could not reach a server from that file either.
    return std::string(content.substr(v, end - v));
}

void ProbeServerOnce(const ServerProbe& probe) {
    std::string content;
    // The result is not checked: with no file, content stays empty and the default host is used.
    // Reading again on each probe picks up an edited address.
    ReadFilePrefix(probe.gameFolder + L"server.cfg", kServerConfigLimit, &content);
    std::string host = ServerHostFromConfig(content, ARVENHAL_SERVER_HOST);
    bool online = plat::TcpConnectable(host, kGameServerPort, kConnectTimeoutMs);
    PublishStatus(probe.window, [&](UpdateStatus& s) {
        s.serverState = online ? ServerState::Online : ServerState::Offline;
    });
}

bool WaitBeforeNextProbe() {
    for (int i = 0; i < kWaitSteps; ++i) {
        if (g_shutdownRequested) return false;
        plat::SleepMs(kWaitStepMs);
    }
    // Looks once more, since the flag may have been set during the last sleep.
    return !g_shutdownRequested;
}

void RunServerProbe(const ServerProbe& probe) {
    plat::NetworkStartup();
    while (!g_shutdownRequested) {
        ProbeServerOnce(probe);
        if (!WaitBeforeNextProbe()) return;
    }
}

// The lambda captures probe by value because the detached thread can outlive the caller's object.
void StartServerProbe(const ServerProbe& probe) {
    // Without a thread the header keeps showing the server state as unknown.
    plat::StartDetachedThread([probe] { RunServerProbe(probe); });
}
