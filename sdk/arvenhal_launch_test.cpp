// Host tests of the launch SDK's portable half: the argument parser against
// the command lines the launcher writes and against malformed ones, and the
// names of the two shared objects.
#include "sdk/arvenhal_launch.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

TEST(ArvParseCommandLine, TableOfCommandLines) {
    struct Case {
        const wchar_t* line;
        const char* lang; // "" when absent
        int cascade;
        uint32_t launcherPid;
    } cases[] = {
        // What the launcher writes.
        {L"\"C:\\Games\\Arvenhal\\Arvenhal.exe\" --lang=fr", "fr", 0, 0},
        {L"\"C:\\Games\\Arvenhal\\Arvenhal.exe\" --lang=de --prelaunch=4242", "de", 0, 4242},
        {L"\"C:\\Games\\Arvenhal\\Arvenhal.exe\" --lang=el --cascade=2", "el", 2, 0},
        {L"\"C:\\Program Files\\Arvenhal Game\\Arvenhal.exe\" --lang=tr --cascade=3 --prelaunch=8", "tr", 3,
         8},
        // Other orders, unquoted path, several blanks and tabs.
        {L"\"C:\\A\\Arvenhal.exe\" --prelaunch=77 --lang=it --cascade=1", "it", 1, 77},
        {L"C:\\Games\\Arvenhal.exe --cascade=1 --lang=ru", "ru", 1, 0},
        {L"\"x.exe\"  \t--lang=pl\t\t --prelaunch=5  ", "pl", 0, 5},
        {L"\"x.exe\" --prelaunch=4294967295 --lang=cs", "cs", 0, 4294967295u},
        {L"\"x.exe\" --cascade=02 --prelaunch=0009 --lang=hu", "hu", 2, 9},
        // Missing values.
        {L"\"x.exe\" --lang= --cascade= --prelaunch=", "", 0, 0},
        {L"\"x.exe\" --lang --cascade --prelaunch", "", 0, 0},
        // Out of range or overflowing.
        {L"\"x.exe\" --lang=fr --prelaunch=4294967296", "fr", 0, 0},
        {L"\"x.exe\" --lang=fr --prelaunch=99999999999999999999999999", "fr", 0, 0},
        {L"\"x.exe\" --lang=fr --prelaunch=0", "fr", 0, 0},
        {L"\"x.exe\" --lang=fr --cascade=0", "fr", 0, 0},
        {L"\"x.exe\" --lang=fr --cascade=4", "fr", 0, 0},
        {L"\"x.exe\" --lang=fr --cascade=4294967297", "fr", 0, 0},
        // Junk values.
        {L"\"x.exe\" --lang=toolong", "", 0, 0},
        {L"\"x.exe\" --lang=f", "", 0, 0},
        {L"\"x.exe\" --lang=FR", "", 0, 0},
        {L"\"x.exe\" --lang=f1", "", 0, 0},
        {L"\"x.exe\" --lang=fr=", "", 0, 0},
        {L"\"x.exe\" --lang=f\u00e9", "", 0, 0},
        {L"\"x.exe\" --lang=en --prelaunch=12x", "en", 0, 0},
        {L"\"x.exe\" --lang=en --prelaunch=-5 --cascade=+1", "en", 0, 0},
        {L"\"x.exe\" --lang=en --prelaunch=0x10 --cascade=1.0", "en", 0, 0},
        // Only whole tokens after the program path count.
        {L"\"x.exe\" x--lang=fr --LANG=de -lang=it --lang:es", "", 0, 0},
        {L"\"x.exe\" \"--lang=fr\" \"--prelaunch=5\"", "", 0, 0},
        {L"\"C:\\odd --lang=fr --prelaunch=3\\Arvenhal.exe\"", "", 0, 0},
        {L"\"x.exe\"--lang=fr", "", 0, 0},
        {L"C:\\Games\\Arvenhal.exe--lang=fr", "", 0, 0},
        {L"\"C:\\a b\"c --lang=fr", "fr", 0, 0},
        {L"\"C:\\Games\\Arvenhal.exe --lang=fr --prelaunch=3", "", 0, 0}, // unclosed quote
        {L"--lang=fr", "", 0, 0},                                         // the program path
        // The first well-formed token of each argument wins.
        {L"\"x.exe\" --lang=fr --lang=de --cascade=1 --cascade=3", "fr", 1, 0},
        {L"\"x.exe\" --lang=xyz --lang=de --prelaunch=1x --prelaunch=12", "de", 0, 12},
        // Nothing.
        {L"", "", 0, 0},
        {L"\"C:\\Games\\Arvenhal\\Arvenhal.exe\"", "", 0, 0},
    };
    for (const Case& c : cases) {
        ArvLaunchArgs args;
        int found = ArvParseCommandLine(c.line, &args);
        std::string where = "line: " + std::string(c.line, c.line + std::wcslen(c.line));
        EXPECT_EQ(found, c.lang[0] != 0) << where;
        EXPECT_STREQ(args.lang, c.lang) << where;
        EXPECT_EQ(args.cascade, c.cascade) << where;
        EXPECT_EQ(args.launcherPid, c.launcherPid) << where;
    }
}

TEST(ArvParseCommandLine, ReadsNoFurtherThanTheLengthOrANul) {
    const std::wstring line = L"\"x.exe\" --lang=fr --cascade=2 --prelaunch=31";
    ArvLaunchArgs args;
    // Cut inside the last value: "--prelaunch=3".
    ASSERT_EQ(ArvParseCommandLineN(line.data(), line.size() - 1, &args), 1);
    EXPECT_EQ(args.cascade, 2);
    EXPECT_EQ(args.launcherPid, 3u);
    // Cut inside "--lang=fr": not a whole value any more.
    EXPECT_EQ(ArvParseCommandLineN(line.data(), 16, &args), 0);
    EXPECT_STREQ(args.lang, "");
    // An embedded NUL ends the line.
    const wchar_t withNul[] = L"\"x.exe\" --lang=fr\0 --cascade=2";
    ASSERT_EQ(ArvParseCommandLineN(withNul, sizeof withNul / sizeof withNul[0], &args), 1);
    EXPECT_EQ(args.cascade, 0);
    // A null line is an empty one.
    EXPECT_EQ(ArvParseCommandLineN(nullptr, 10, &args), 0);
}

TEST(ArvParseCommandLine, LongestLineIsBounded) {
    // A line far longer than Windows allows: the argument beyond the bound is
    // never read.
    std::wstring line = L"\"x.exe\" --lang=fr" + std::wstring(ARV_COMMAND_LINE_MAX, L' ') + L"--cascade=2";
    ArvLaunchArgs args;
    ASSERT_EQ(ArvParseCommandLine(line.c_str(), &args), 1);
    EXPECT_EQ(args.cascade, 0);
}

TEST(ArvObjectNames, PidInDecimalAndCapacityChecked) {
    wchar_t name[ARV_OBJECT_NAME_CAPACITY];
    ASSERT_EQ(ArvLaunchMappingName(4242, name, ARV_OBJECT_NAME_CAPACITY), 1);
    EXPECT_STREQ(name, L"Local\\ArvenhalLaunch_4242");
    ASSERT_EQ(ArvShowEventName(4242, name, ARV_OBJECT_NAME_CAPACITY), 1);
    EXPECT_STREQ(name, L"Local\\ArvenhalPlay_4242");
    ASSERT_EQ(ArvShowEventName(0, name, ARV_OBJECT_NAME_CAPACITY), 1);
    EXPECT_STREQ(name, L"Local\\ArvenhalPlay_0");
    ASSERT_EQ(ArvLaunchMappingName(4294967295u, name, ARV_OBJECT_NAME_CAPACITY), 1);
    EXPECT_STREQ(name, L"Local\\ArvenhalLaunch_4294967295");

    // "Local\ArvenhalLaunch_4242" is 25 units: 26 with the NUL fit, 25 do not.
    wchar_t exact[26];
    EXPECT_EQ(ArvLaunchMappingName(4242, exact, 26), 1);
    EXPECT_STREQ(exact, L"Local\\ArvenhalLaunch_4242");
    exact[0] = L'?';
    EXPECT_EQ(ArvLaunchMappingName(4242, exact, 25), 0);
    EXPECT_EQ(exact[0], 0);
    EXPECT_EQ(ArvLaunchMappingName(4242, nullptr, 0), 0);
}
