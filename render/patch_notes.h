// Patch notes: patchnotes\<code>.txt in the game folder (falling back to
// en.txt), an optional banner, and notes.cfg in the user data folder that
// remembers which notes the player dismissed. The panel shows when the notes
// have a title and were not dismissed.
//
// Notes file: UTF-8 (optional BOM), LF or CR LF; line 0 identifier, 1 tag,
// 2 title, 3 link label, 4 link target, then "head|description" items (at
// most four). Fewer than six lines means no notes.
#pragma once

#include "platform/canvas.h"

#include <string>
#include <string_view>
#include <vector>

struct PatchNoteItem {
    std::wstring head, text;
};

struct PatchNotes {
    std::wstring identifier, tag, title, linkLabel, linkTarget;
    std::vector<PatchNoteItem> items;
    canvas::Image banner;
    bool hidden = false; // the player dismissed exactly these notes
};

// Pure: the texts and items of a notes file. The link target is kept only
// when it starts with `linkPrefix` (case-sensitive).
PatchNotes ParsePatchNotes(std::string_view bytes, std::wstring_view linkPrefix);

// Loads the notes of a language and recomputes the hidden flag.
void LoadPatchNotes(const char* languageCode);
void DismissPatchNotes();
const PatchNotes& CurrentPatchNotes();
const std::wstring& PatchNotesLinkTarget();
bool PatchNotesShown(); // title present and not dismissed
