// The platform seam: sockets, for the game server's reachability probe.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

void NetworkStartup(); // once per thread that probes (WSAStartup 2.2)
// Resolves `host`, then opens a TCP connection to the first address with a
// non-blocking connect and waits up to `timeoutMs` for it to become
// writable. True when it did; nothing is sent.
bool TcpConnectable(const std::string& host, const char* port, uint32_t timeoutMs);

} // namespace plat
