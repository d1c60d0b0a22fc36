// What the file list removes from the game folder.
#pragma once

#include "update/install_state.h"
#include "update/update_run.h"

#include <string>
#include <vector>

// Deletes each listed path from the game folder (a missing file is fine;
// folders are never removed) and forgets its install record.
void ApplyRemovals(const UpdateRun& run, const std::vector<std::wstring>& removals, InstallState* state);
