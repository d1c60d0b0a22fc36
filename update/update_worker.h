// The update worker: one update run brings the game folder in line with the
// signed file list, on its own detached thread, reporting only through
// UpdateStatus and posted window messages.
//
// A run, in order: reset the status (CheckingForUpdates); fetch the list and
// its signature (failure: Unreachable); verify and parse (refused: Failed);
// the anti-rollback serial (older: Failed); publish the version; replace the
// launcher if the list names another one (LauncherReplaced ends the run);
// load the install state; check every file (CheckingFiles, per file); save
// the state; decide how each file is fetched (by chunks where the list has
// an index and an older copy is installed) and check that the disk holds
// what the downloads need (not: Failed, nothing written); download what
// differs (Downloading; failure: Failed); apply removals; save the state;
// UpToDate and a request to reload the patch notes.
#pragma once

#include "update/update_run.h"

// Starts a run of `run` on a detached thread unless one is running. Sets the
// worker-running flag before the thread exists, in one atomic step, so two
// quick requests cannot start two runs. False when a run was already going
// or no thread could be made.
bool StartUpdateWorker(const UpdateRun& run);

// Runs one update run on the calling thread and clears the worker-running
// flag when it ends, however it ends. StartUpdateWorker calls it on a new
// thread; tests and tools call it directly.
void RunUpdate(const UpdateRun& run);
