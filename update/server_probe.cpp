// Server status probe. The probing itself arrives with the update engine;
// until then the server state stays unknown.
#include "update/server_probe.h"

void StartServerProbe() {}
