// The names a file of the game folder may have, as Windows and the launcher
// see them: one home for the rules that the launcher applies to each path of
// a file list and that the publishing tool applies to a release before it
// ships one.
#pragma once

#include <string_view>

enum class NameFault {
    None,
    Empty,              // an empty folder or file name ("a\\\\b")
    ControlCharacter,   // below U+0020: a NUL would end the name early on its way to Windows
    ForbiddenCharacter, // < > " | ? *, which Windows names cannot hold
    TrailingDotOrSpace, // Windows drops it when it opens the name: "a.dll." reaches "a.dll"
    DeviceName,         // CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 (and their
                        // superscript digits), with any extension: "nul.dll" is the null device
};

// What is wrong with one folder or file name of a path; None when nothing.
NameFault NameFaultOf(std::wstring_view component);

// The files the launcher itself keeps in the game folder, which no list may
// name: its records (launcher.serial, launcher.state, launcher.list and their
// ".tmp"), any download in progress ("*.part"), and, when `launcherName` is
// given, its own executable with the ".new", ".tmp" and ".old" of a
// self-replacement.
// Letter case is ignored, as Windows ignores it.
bool IsLauncherOwnFile(std::wstring_view path, std::wstring_view launcherName);
