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
};

// Why a run ended or a download failed, in a language: "response 404",
// "update server unreachable"...; empty for no error.
std::wstring ReasonText(const UpdateError& error, int language);

// The pictures the card uses, loaded once at start-up.
void LoadStatusCardPictures();

// Pure apart from the current language's texts. `t` is the animation time in s.
StatusCardModel BuildStatusCardModel(const UpdateStatus& status, const LaunchState& launch, bool antiCheat,
                                     float t);

struct CardGeometry {
    float top = 382, height = 100;
};
CardGeometry CardGeometryFor(const LaunchState& launch);

// Draws the card and records the Retry region (Failed only).
void DrawStatusCard(const StatusCardModel& model, const UpdateStatus& status, const LaunchState& launch,
                    bool antiCheat, float t);
