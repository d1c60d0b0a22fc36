// Patch notes. Loading and drawing arrive with the launcher window; until
// then there is nothing to load.
#include "render/patch_notes.h"

void LoadPatchNotes(const char*) {}
