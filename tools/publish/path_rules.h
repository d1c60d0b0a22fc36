// Which relative paths a release may list: the names the launcher accepts,
// the file list can carry and a Windows game folder can hold. The publishing
// tool refuses anything else up front, naming the file, instead of shipping
// a list that the launcher refuses whole or a file that can never be placed
// (and so is downloaded again on every start).
//
// Paths here are as the file list writes them: UTF-8, forward slashes,
// relative to the game folder ("data/maps/field.dat").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How long a listed path may be. The launcher names a file as the game
// folder followed by the listed path, downloads it through "<path>.part",
// and creates its folders with CreateDirectoryW, all without the "\\?\"
// prefix, so Windows' MAX_PATH rules hold: a file path of at most 259
// characters (MAX_PATH, 260, counts the terminating NUL) and a folder path of
// at most 247 (MAX_PATH - 12, room for an 8.3 name, again with the NUL).
// The game folder's own length comes off both; the tool cannot know it, so it
// allows for one of up to 100 characters with its final backslash, which
// holds "C:\Program Files (x86)\Steam\steamapps\common\Arvenhal\" (55) or
// "C:\Users\<a 20-character name>\AppData\Local\Programs\Arvenhal\" (62).
// Characters are UTF-16 code units, as Windows counts them.
constexpr size_t kGameFolderAllowance = 100;
constexpr size_t kMaxListedPath = 259 - kGameFolderAllowance - 5; // 154; 5 for ".part"
constexpr size_t kMaxListedFolder = 247 - kGameFolderAllowance;   // 147

// Why `path` cannot be published, as a phrase to follow the path in a
// message ("holds a backslash, ..."); empty when it can.
std::string GamePathProblem(std::string_view path);

// Paths that are distinct here but one on Windows, where names ignore letter
// case: two files ("Data/a.dat", "data/A.dat"), or a file that is also a
// folder of another ("Maps", "maps/x.dat"). One message per clash.
std::vector<std::string> LetterCaseClashes(const std::vector<std::string>& paths);

// The path with letters folded as Windows compares names, for clash checks.
std::string FoldedPath(std::string_view path);

// The length of valid UTF-8 text in UTF-16 code units: characters beyond
// U+FFFF count two.
size_t Utf16Length(std::string_view utf8);
