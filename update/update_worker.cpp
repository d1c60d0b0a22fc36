// The update worker. An update run (file list, self-replacement, file check,
// downloads, removals) arrives with the update engine; until then a run ends
// at once and leaves the status as it is.
#include "update/update_status.h"

void StartUpdateRun() {
    bool expected = false;
    if (!g_workerRunning.compare_exchange_strong(expected, true)) return;
    g_workerRunning = false;
}
