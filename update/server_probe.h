// The game server status probe: a background thread that publishes whether a
// TCP connection to the game server can be opened.
#pragma once

// Starts the probe on a detached thread for the life of the process.
void StartServerProbe();
