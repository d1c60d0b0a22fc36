// Prepared game instances: game clients started ahead of PLAY, hidden and at
// low priority, so that PLAY only has to show one. Slot 0 serves the first
// game window; slots 1 to 3 serve windows 2 to 4 of a multi-window launch.
//
// A slot is empty (neither a bootstrapper nor a game), behind the
// bootstrapper (a bootstrapper, no game yet) or ready (a game).
#pragma once

#include "platform/processes.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct PrelaunchSlot {
    plat::ProcessHandle bootstrapperProcess; // the anti-cheat bootstrapper started for this slot
    uint32_t bootstrapperPid = 0;
    // The prepared game. Started directly: the creation handle; found behind
    // the bootstrapper: wait and limited-query rights only.
    plat::ProcessHandle gameProcess;
    plat::EventHandle showEvent; // "Local\ArvenhalPlay_<pid>"
    uint32_t gameProcessId = 0;  // 0 when none
    uint32_t startTick = 0;      // when the slot's bootstrapper was started
    int language = -1;           // the UI language it was started with; -1 when none
};

constexpr int kPrelaunchSlots = 4;
// A slot's bootstrapper that has not produced its game after this long is
// given up.
constexpr uint32_t kPreparedBootstrapperLimitMs = 60000;
extern PrelaunchSlot g_slots[kPrelaunchSlots]; // UI thread
extern int g_failedPreparations;               // above 1: no more preparing for this run of the launcher
extern uint32_t g_lastPreparationAttempt;

bool SlotEmpty(const PrelaunchSlot& slot);

// Slot 0 has a bootstrapper and no game yet: Maintain settles it (its game
// found, or the bootstrapper given up) before a waiting PLAY goes on.
bool SlotZeroBehindBootstrapper();

// Empties slot k (1 to 3), its game stopped (game_ownership.h): terminated,
// or asked to close when it cannot be; a bootstrapper still producing the
// game is handed over, so that game is stopped once it appears.
void DiscardSlot(int k);
// Discards slots 3, 2, 1, then slot 0 the same way. Before an update run, by
// PLAY, by Apply in the settings panel, when the language changed, and when
// the launcher closes.
void DiscardAllPreparedInstances();

// Pure: karnis.cfg's bytes say the game runs in a window: the first
// "WINDOWED" that starts the file or a line, then spaces and tabs, then "1".
bool WindowedFromGameConfig(std::string_view config);
// The game is configured to run in a window (karnis.cfg, read as the
// settings read it). A fullscreen game is never prepared.
bool GameIsWindowed();

// On every tick while no multi-window launch is in progress: watch the
// slots and prepare new instances, at most one new process per tick. Slot 0
// is prepared only while the game is up to date, windowed, the settings
// panel closed and no update run going, at most every 5 s; slots 1 to 3
// while slot 0 is ready, for the window count. After two instances died on
// their own nothing more is prepared.
void MaintainPreparedInstances();
