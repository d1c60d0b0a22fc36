// The game server status probe: a background thread that tells the window
// whether a TCP connection to the game server (port 13000) can be opened.
// The host comes from the ADDR line of the game client's own server.cfg, or
// is the built-in one. Nothing is ever sent; the answer is published as
// UpdateStatus.serverState (1 online, 0 offline) every 30 seconds.
#pragma once

#include "platform/window.h"

#include <string>
#include <string_view>

constexpr const char* kGameServerPort = "13000";
constexpr size_t kServerConfigLimit = 4096; // only the start of server.cfg is read

// Pure: the host named by server.cfg's content, else `defaultHost`. The key
// is "ADDR" at the start of the first line that follows a line feed, or at
// the very start when no later line has it (case-sensitive); its value is
// the first run of bytes after the blanks that follow, up to a blank or a
// line end. Example: "PORT 1\nADDR\t  10.0.0.5\r\n" gives "10.0.0.5".
std::string ServerHostFromConfig(std::string_view content, std::string_view defaultHost);

// What the probe works on, given once when it starts.
struct ServerProbe {
    std::wstring gameFolder;   // where server.cfg is
    plat::WindowHandle window; // told of every change
};

// One probe: read server.cfg, try the connection (3 s at most), publish.
void ProbeServerOnce(const ServerProbe& probe);
// Waits 30 s in 100 ms steps; false as soon as the shutdown flag is seen.
bool WaitBeforeNextProbe();
// Probes until the shutdown flag is seen (the thread's whole life).
void RunServerProbe(const ServerProbe& probe);

// Starts RunServerProbe on a detached thread for the life of the process.
void StartServerProbe(const ServerProbe& probe);
