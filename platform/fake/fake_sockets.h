// Fake backend controls: the hosts that the reachability probe can reach.
#pragma once

#include "platform/sockets.h"

#include <string>
#include <vector>

namespace fake {

enum class HostState { Online, Offline, Unresolvable };
void SetHost(const std::string& host, HostState state); // unknown hosts do not resolve
std::vector<std::string> ProbeLog();                    // hosts probed, in order

} // namespace fake
