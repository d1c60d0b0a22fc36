// The launcher's replacement of its own executable. The file list names the
// current launcher by digest and size; when the running executable differs,
// the new one is downloaded and verified beside it as P + ".new", the
// running file is moved aside to P + ".old" (a running executable may be
// renamed but not overwritten) and the new one takes its name. The window
// then restarts the launcher with "--restarted", and the next start-up
// deletes P + ".old".
//
// Any failure leaves a launcher at P and lets the game update go on, so a
// failed self-update never blocks the game.
#pragma once

#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <string>

// True when the executable was swapped and LauncherReplaced was
// published: the update run must end. False when no replacement was needed
// or possible; a failed download leaves its reason in `error`.
bool ReplaceLauncherIfNeeded(const UpdateRun& run, const Manifest& manifest, UpdateError* error);
