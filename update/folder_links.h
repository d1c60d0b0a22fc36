// Links inside the game folder. A folder of the game that is a symbolic
// link, a junction or a mount point (a reparse point) would make a
// download, a move or a removal land outside the game folder, where a
// signed list has no say. The game folder itself may be one (a game moved to
// another drive); what is inside it may not.
#pragma once

#include <string>
#include <unordered_set>

class LinkGuard {
  public:
    explicit LinkGuard(std::wstring gameFolder); // ends with a backslash

    // True when no existing folder between the game folder and the relative
    // path `relative`, nor the file itself, is a reparse point: writing,
    // moving or deleting there stays inside the game folder. A missing
    // component is fine (the run makes real folders). Folders found plain are
    // remembered, so a run over many files asks once per folder.
    bool StaysInside(const std::wstring& relative);

  private:
    std::wstring gameFolder_;
    std::unordered_set<std::wstring> plainFolders_; // relative, upper-case
};
