// The fake reachability probe: a table of hosts and a log of probes; see
// fake_sockets.h.
#include "platform/fake/fake_internal.h"

#include <map>

namespace {

using fake::internal::Lock;

struct SocketState {
    std::map<std::string, fake::HostState> hosts;
    std::vector<std::string> probes;
};

SocketState& N() {
    static SocketState* state = new SocketState();
    return *state;
}

} // namespace

namespace fake::internal {
void ResetSockets() {
    N() = SocketState{};
}
} // namespace fake::internal

namespace plat {

void NetworkStartup() {}

bool TcpConnectable(const std::string& host, const char*, uint32_t timeoutMs) {
    fake::HostState state = fake::HostState::Unresolvable;
    {
        std::lock_guard g(Lock());
        N().probes.push_back(host);
        auto it = N().hosts.find(host);
        if (it != N().hosts.end()) state = it->second;
        if (fake::internal::Injected(fake::FakeOp::TcpConnect)) state = fake::HostState::Offline;
    }
    // An address that answers nothing keeps the caller for the whole wait;
    // the clock moves outside the lock, like a real wait.
    if (state == fake::HostState::Offline) SleepMs(timeoutMs);
    return state == fake::HostState::Online;
}

} // namespace plat

namespace fake {

void SetHost(const std::string& host, HostState state) {
    std::lock_guard g(Lock());
    N().hosts[host] = state;
}

std::vector<std::string> ProbeLog() {
    std::lock_guard g(Lock());
    return N().probes;
}

} // namespace fake
