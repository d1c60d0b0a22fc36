// The main screen's elements, each drawing itself from plain state and
// recording its HitRegions: window buttons, language toggle and list, header,
// PLAY with its window-count part, bottom bar, link buttons, server status
// and version.
#pragma once

#include "update/update_status.h"

void DrawWindowButtons();
void DrawLanguageToggle();
void DrawHeader();
// `cardTop` and `cardHeight` place the button beside the status card.
void DrawPlayButton(const UpdateStatus& status, float cardTop, float cardHeight, float t);
void DrawBottomBar();
void DrawLinkButtons(float t);
void DrawServerStatus(const UpdateStatus& status);
void DrawVersion(const UpdateStatus& status);
void DrawLanguageList();

// The pictures the screen uses, loaded once at start-up.
void LoadMainScreenPictures();
