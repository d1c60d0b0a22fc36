// What the player's commands do when they reach across subsystems. The
// window's handlers call these; the subsystems never call each other for
// them.
#pragma once

// Starts an update run unless one is going: the prepared game instances are
// discarded first (the run may replace the files they were started from),
// then the worker starts with the game folder, base URL, window and
// language of this moment.
void StartUpdateRun();

// The player picked a language in the list: it becomes current, is saved to
// lang.cfg and logged ("langue : de"), and the patch notes of its language
// are loaded. Prepared game instances notice the change on their next tick
// and start again in the new language. The caller closes the list and
// repaints.
void ChangeLanguage(int index);
