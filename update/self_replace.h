// The launcher's replacement of its own executable. The file list names the
// current launcher by digest and size; when the running executable differs,
// the new one is downloaded and verified beside it as P + ".new", and the
// window restarts the launcher from there with "--restarted". The running
// file at P is never renamed nor written while it runs, so P always holds a
// whole launcher, old or new, whatever happens and whenever the power goes.
//
// Once the previous process has ended, the new one takes P's place: it
// copies itself to P + ".tmp", flushes it and moves it over P, written
// through (see ReplaceFileSafely). The next start from P deletes P + ".new",
// which cannot be deleted while it runs, and P + ".old", left by the swaps
// of earlier launchers.
//
// Any failure leaves a launcher at P and lets the game update go on, so a
// failed self-update never blocks the game.
#pragma once

#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <string>

// P: where the launcher lives in the game folder, even while it runs as
// P + ".new" after a self-replacement.
std::wstring LauncherPath();
// True while the running executable is P + ".new".
bool RunningAsNewLauncher();

// Start-up, once the single-instance lock is held: deletes what earlier
// self-replacements left (P + ".old"; and, when the launcher runs from P,
// P + ".new" and P + ".tmp"). Failures, a missing file included, are ignored.
void RemoveSelfReplacementLeftovers();

// Running as P + ".new": copies the running executable over P as described
// above, trying again for a short while when P is still held by the process
// that ended. True when P now holds this launcher (at once when it already
// did). Logs what it did.
bool TakeLauncherPlace();

// True when a new launcher was downloaded to P + ".new" and LauncherReplaced
// was published: the update run must end. False when no replacement was
// needed or possible (a launcher already running as P + ".new" never
// replaces itself again); a failed download leaves its reason in `error`.
bool ReplaceLauncherIfNeeded(const UpdateRun& run, const Manifest& manifest, UpdateError* error);
