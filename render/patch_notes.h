// Patch notes shown in the header panel, per language.
#pragma once

// Loads patchnotes\<code>.txt from the game folder for the given language.
void LoadPatchNotes(const char* languageCode);
