// Which relative paths a release may list: the names the launcher accepts,
// the file list can carry and a Windows game folder can hold. The publishing
// tool refuses anything else up front, naming the file, instead of shipping
// a list that the launcher refuses whole or a file that can never be placed
// (and so is downloaded again on every start).
//
// Paths here are as the file list writes them: UTF-8, forward slashes,
// relative to the game folder ("data/maps/field.dat").
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Why `path` cannot be published, as a phrase to follow the path in a
// message ("holds a backslash, ..."); empty when it can.
std::string GamePathProblem(std::string_view path);

// Paths that are distinct here but one on Windows, where names ignore letter
// case: two files ("Data/a.dat", "data/A.dat"), or a file that is also a
// folder of another ("Maps", "maps/x.dat"). One message per clash.
std::vector<std::string> LetterCaseClashes(const std::vector<std::string>& paths);

// The path with letters folded as Windows compares names, for clash checks.
std::string FoldedPath(std::string_view path);
