/*
 * Checks the naming rules with two tables, one pairing a single name with its expected fault and
 * one pairing a path with whether the launcher keeps that file for itself. A loop walks each table
 * with non-fatal expectations, so a wrong row does not hide the rows after it, and the failing
 * name is printed as UTF-8. The tests share no state, so rows can be added in any order.
 */
#include "core/game_paths.h"

#include "core/text.h"

#include <gtest/gtest.h>

namespace {

// The rows "com10", "comx", "console" and "nulls.txt" resemble device names and must pass, which
// fails if the stem is ever matched by prefix.
TEST(GamePathsTest, NameFaults) {
    struct Case {
        const wchar_t* name;
        NameFault fault;
    } const cases[] = {
        {L"a.dat", NameFault::None},
        {L"Con.dat.bak", NameFault::DeviceName},
        {L"", NameFault::Empty},
        {L"a\u0001b", NameFault::ControlCharacter},
        {L"what?.dat", NameFault::ForbiddenCharacter},
        {L"a<b", NameFault::ForbiddenCharacter},
        {L"a.dll.", NameFault::TrailingDotOrSpace},
        {L"a.dll ", NameFault::TrailingDotOrSpace},
        {L"nul", NameFault::DeviceName},
        {L"NUL.dll", NameFault::DeviceName},
        {L"nul .txt", NameFault::DeviceName},
        {L"conout$", NameFault::DeviceName},
        {L"com1", NameFault::DeviceName},
        {L"LPT9.log", NameFault::DeviceName},
        {L"com\u00B9", NameFault::DeviceName},
        {L"com10", NameFault::None},
        {L"comx", NameFault::None},
        {L"console", NameFault::None},
        {L"nulls.txt", NameFault::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameFaultOf(c.name), c.fault) << Utf8FromWide(c.name);
}

// Near misses such as "launcher.lists" and "parts.dat" guard against matching too loosely.
TEST(GamePathsTest, LauncherOwnFiles) {
    struct OwnCase {
        const wchar_t* path;
        bool own;
    };
    const OwnCase cases[] = {
        {L"launcher.serial", true},
        {L"Launcher.Serial.tmp", true},
        {L"LAUNCHER.STATE", true},
        {L"launcher.state.tmp", true},
        {L"Launcher.List", true},
        {L"launcher.list.TMP", true},
        {L"launcher.lists", false},
        {L"ArvenhalLauncher.exe", true},
        {L"arvenhallauncher.EXE.new", true},
        {L"ArvenhalLauncher.exe.old", true},
        {L"ArvenhalLauncher.exe.TMP", true},
        {L"data\\a.dll.part", true},
        {L"x.PART", true},
        {L"data\\launcher.serial", false},
        {L"launcher.cfg", false},
        {L"ArvenhalLauncher.exe.bak", false},
        {L"Arvenhal.exe", false},
        {L"parts.dat", false},
    };
    for (const OwnCase& c : cases)
        EXPECT_EQ(c.own, IsLauncherOwnFile(c.path, L"ArvenhalLauncher.exe")) << Utf8FromWide(c.path);
    // The same path is the launcher's own in the table above, so only the empty name can change
    // the answer.
    EXPECT_FALSE(IsLauncherOwnFile(L"ArvenhalLauncher.exe", L""));
}

} // namespace
