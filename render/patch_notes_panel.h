// The patch-notes panel of the main screen's small header layout: banner,
// tag, title, up to four items and the link. Shown while the notes have a
// title and were not dismissed.
#pragma once

// Draws the current notes; records HitRegions 7 (link) and 8 (close).
void DrawPatchNotesPanel();
