// The status card: what the launcher is doing, as a small display model
// built each frame from the status snapshot and the launch state, then drawn
// above the bottom bar. The PLAY button is placed from the card's geometry.
#pragma once

#include "launch/launch_state.h"
#include "update/update_status.h"

#include <string>
#include <utility>
#include <vector>

struct StatusCardModel {
    std::wstring title;
    std::wstring detail;
    double fraction = 0; // bar fill (CheckingForUpdates: the sliding segment's position)
    bool error = false;  // red bar and "!" instead of a percentage
    std::vector<std::pair<std::wstring, std::wstring>> statistics; // (label, value)
    std::wstring percentText;                                      // empty, "42 %" or "!"
    bool paused = false;      // the downloads are paused: the bar keeps its fill and stops shimmering
    std::wstring pauseButton; // Downloading: "Pause", or "Resume" while paused; empty: no button
};

// Why a run ended or a download failed, in a language: "response 404",
// "update server unreachable"...; empty for no error.
std::wstring ReasonText(const UpdateError& error, int language);

// The pictures the card uses, loaded once at start-up.
void LoadStatusCardPictures();

// Whether the card shows the downloads paused: while Downloading, the
// player asked for it (`pausedByPlayer`: DownloadsPaused(), which the caller
// reads) or the worker has stopped the transfers (status.paused: it stays
// set for a moment after the player resumed). The Pause button says
// "Resume" then, and a click on it resumes.
bool DownloadsShownPaused(const UpdateStatus& status, bool pausedByPlayer);

// Pure apart from the current language's texts. `t` is the animation time
// in s; `pausedByPlayer` as for DownloadsShownPaused (the frame passes it;
// without it, only the worker's word counts). While Downloading the
// card offers the Pause button; paused, it shows "Download paused", the bytes
// without the speed and the time left, and no retry (the transfers wait for
// the player first); otherwise a transfer waiting to try again shows its
// reason and its wait instead of the file.
StatusCardModel BuildStatusCardModel(const UpdateStatus& status, const LaunchState& launch, bool antiCheat,
                                     float t, bool pausedByPlayer = false);

struct CardGeometry {
    float top = 382, height = 100;
};
CardGeometry CardGeometryFor(const LaunchState& launch);

// Draws the card and records the Retry region (Failed only) and the Pause
// button's (when the model has one): its text right-aligned at the bar's end,
// on the line of the statistics, which keep clear of it.
void DrawStatusCard(const StatusCardModel& model, const UpdateStatus& status, const LaunchState& launch,
                    bool antiCheat, float t);
