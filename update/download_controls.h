// What the player controls of the downloads while a run goes on: a speed
// limit shared by every transfer, and pausing. The UI thread sets them (the
// settings panel's Apply and start-up for the limit, the status card's
// button for pausing); the transfers read them between chunks, so a change
// takes effect within a chunk, also in the middle of a run.
#pragma once

#include <atomic>
#include <cstdint>

// The steps the player can choose, in MB/s (1,000,000 bytes a second, as the
// status card counts); 0 is no limit, the default.
constexpr uint32_t kSpeedLimitSteps[] = {0, 1, 2, 5, 10, 20, 50};

// The limit in bytes a second (0: none). Written by the UI thread only.
void SetDownloadSpeedLimit(uint64_t bytesPerSecond);
uint64_t DownloadSpeedLimit();

// Pausing: the transfers in flight stop (every verified byte is kept in
// their ".part" files), no new one starts, and the run waits in its
// Downloading phase with UpdateStatus::paused set until the player resumes
// it; then each file goes on from where it stopped. Closing the window while
// paused ends the run as closing always does: the ".part" files stay for the
// next start. Written by the UI thread only; a run that is not downloading
// notices it only once it downloads.
void SetDownloadsPaused(bool paused);
bool DownloadsPaused();

// For the transfers: sleeps until the downloads are no longer paused, the
// window closes or `maxMs` passed; true when the downloads may go on.
bool WaitWhilePaused(uint32_t maxMs);
