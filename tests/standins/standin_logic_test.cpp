// Table tests of the stand-ins' portable part: option text, the test game's
// loading timeline and the bootstrapper's argument tail. Built into
// standins_tests.exe with the Windows-side tests of the programs.
#include "tests/standins/standin_logic.h"

#include <gtest/gtest.h>

// Checks the portable functions from tables and short texts, with no process or file involved.
// Option text goes through the parser into a map, and the map is then compared directly, read as
// integers, or turned into game options and a frame at a given loading time. Each test builds its
// own maps, so the order of the tests does not matter. The command line cases stand alone.
TEST(StandinOptions, EntriesKeptOrSkipped) {
    StandinOptions options;
    ParseStandinOptions("load_ms=5000\r\n  exit_code = 3 \n# stall_after_ms=1\n;no_window=1;\n"
                        "Upper=1\nbad key=1\nnovalue\nempty=\nlist=a=b\n",
                        &options);
    // Covers what must stay out as well: the comment, the upper-case key, the key with a blank
    // inside and the line without '='. An empty value is kept.
    const StandinOptions expected = {
        {"load_ms", "5000"}, {"exit_code", "3"}, {"no_window", "1"}, {"empty", ""}, {"list", "a=b"},
    };
    EXPECT_EQ(options, expected);

    // A later text (the environment) overrides and adds.
    ParseStandinOptions("exit_code=4;stay_ms=10", &options);
    // Indexing a map adds a missing key, so these lookups come after the comparison of the whole
    // map.
    EXPECT_EQ(options["exit_code"], "4");
    EXPECT_EQ(options["stay_ms"], "10");
    EXPECT_EQ(options["load_ms"], "5000");
}

TEST(StandinOptions, LimitsHold) {
    StandinOptions options;
    std::string text = std::string(kOptionKeyMax, 'k') + "=1\n" + std::string(kOptionKeyMax + 1, 'x') +
                       "=1\n" + "long=" + std::string(kOptionValueMax + 1, 'v') + "\n";
    // The 32-character key takes one place, so key0 to key62 fill the other 63 and key63 to key99
    // are dropped.
    for (int i = 0; i < 100; i++)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ParseStandinOptions(text, &options);
    EXPECT_EQ(options.size(), kOptionsMaxEntries);
    // count is used here because it looks a key up without adding it.
    EXPECT_EQ(options.count(std::string(kOptionKeyMax, 'k')), 1u);
    EXPECT_EQ(options.count(std::string(kOptionKeyMax + 1, 'x')), 0u);
    EXPECT_EQ(options.count("long"), 0u);
    // Past the entry limit a known key still takes a new value.
    ParseStandinOptions("key0=changed", &options);
    EXPECT_EQ(options["key0"], "changed");

    // Only the first kOptionsMaxBytes of a text count.
    StandinOptions late;
    // The line ends fill the limit exactly, so "late=1" starts at the first byte that is cut off.
    ParseStandinOptions(std::string(kOptionsMaxBytes, '\n') + "late=1", &late);
    EXPECT_TRUE(late.empty());
}

// The fallback -7 lies outside the range -1 to 1000, so a refused value cannot be mistaken for an
// accepted one.
TEST(StandinOptions, IntegersWithinTheirRange) {
    struct Case {
        const char* value; // null: missing
        int64_t expected;
    } cases[] = {
        {nullptr, -7},       {"0", 0},
        {"250", 250},        {"-1", -1},
        {"1000", 1000},      {"1001", -7}, // above the maximum
        {"-2", -7},          {"", -7},
        {"-", -7},           {"12x", -7},
        {"+5", -7},          {" 5", -7},
        {"0x10", -7},        {"1e3", -7},
        {"0000000250", 250}, {"99999999999999999999999", -7}, // too long to be a number here
    };
    for (const Case& c : cases) {
        StandinOptions options;
        // A null value leaves the key out of the map, which is a different case from the empty
        // string.
        if (c.value) options["n"] = c.value;
        EXPECT_EQ(OptionInt(options, "n", -7, -1, 1000), c.expected) << (c.value ? c.value : "(missing)");
    }
}

// Runs the whole chain from text to frame. With load_ms=1000, the time 250 gives progress 0.25 and
// stage 1, and 999 still gives stage 3 without a window, because the window waits for 1000 by
// default.
TEST(GameTimeline, ProgressStageAndWindow) {
    struct Case {
        const char* options;
        uint32_t loadingMs;
        float progress;
        int32_t stage;
        bool window;
    } cases[] = {
        {"load_ms=1000", 0, 0.0f, 0, false},
        {"load_ms=1000", 250, 0.25f, 1, false},
        {"load_ms=1000", 500, 0.5f, 2, false},
        {"load_ms=1000", 999, 0.999f, 3, false},
        {"load_ms=1000", 1000, 1.0f, 3, true},
        {"load_ms=1000", 4000000000u, 1.0f, 3, true},
        {"load_ms=0", 0, 1.0f, 3, true},
        {"load_ms=1000;window_at_ms=200", 200, 0.2f, 0, true}, // the window shows while loading
        {"load_ms=1000;window_at_ms=200", 199, 0.199f, 0, false},
        {"load_ms=1000;stall_after_ms=400", 300, 0.3f, 1, false},
        {"load_ms=1000;stall_after_ms=400", 60000, 0.4f, 1, false}, // frozen, never shown
        {"load_ms=1000;window_at_ms=100;stall_after_ms=400", 60000, 0.4f, 1, true},
        {"load_ms=1000;no_window=1", 5000, 1.0f, 3, false},
        {"load_ms=bad;window_at_ms=-3", 3000, 1.0f, 3, true}, // defaults: 3000 and load_ms
    };
    for (const Case& c : cases) {
        StandinOptions options;
        ParseStandinOptions(c.options, &options);
        GameFrame frame = GameFrameAt(GameOptionsFrom(options), c.loadingMs);
        // Compares with a small tolerance, since fractions such as 0.999 have no exact float. The
        // options and time are printed to tell the table rows apart.
        EXPECT_FLOAT_EQ(frame.progress, c.progress) << c.options << " at " << c.loadingMs;
        EXPECT_EQ(frame.stage, c.stage) << c.options << " at " << c.loadingMs;
        EXPECT_EQ(frame.window, c.window) << c.options << " at " << c.loadingMs;
    }
}

TEST(GameOptions, DefaultsAndValues) {
    GameOptions defaults = GameOptionsFrom({});
    EXPECT_EQ(defaults.loadMs, 3000u);
    EXPECT_EQ(defaults.windowAtMs, 3000u);
    EXPECT_EQ(defaults.stallAfterMs, -1);
    EXPECT_EQ(defaults.exitAfterMs, -1);
    EXPECT_FALSE(defaults.noWindow);
    EXPECT_EQ(defaults.exitCode, 0u);
    EXPECT_EQ(defaults.lifetimeMs, 600000u);

    StandinOptions options;
    // 4294967295 is the highest exit code accepted, so it must come through unchanged, while the
    // two values after it are just outside their ranges.
    ParseStandinOptions("exit_after_ms=200;exit_code=4294967295;lifetime_ms=0;no_window=2", &options);
    GameOptions game = GameOptionsFrom(options);
    EXPECT_EQ(game.exitAfterMs, 200);
    EXPECT_EQ(game.exitCode, 4294967295u);
    EXPECT_EQ(game.lifetimeMs, 600000u); // 0 would end it at once: refused
    EXPECT_FALSE(game.noWindow);         // only 1 means yes
}

// The tails keep their leading blanks, tabs and quotes, because the caller can then put them
// behind another program path unchanged.
TEST(ArgumentTail, AfterTheProgramPathVerbatim) {
    struct Case {
        const wchar_t* line;
        const wchar_t* tail;
    } cases[] = {
        {L"\"C:\\Games\\start_protected_game.exe\" --lang=fr --prelaunch=12", L" --lang=fr --prelaunch=12"},
        {L"\"C:\\Program Files\\A b\\start_protected_game.exe\"  --lang=de\t--cascade=1",
         L"  --lang=de\t--cascade=1"},
        {L"C:\\Games\\start_protected_game.exe --lang=it", L" --lang=it"},
        {L"\"C:\\Games\\start_protected_game.exe\"", L""},
        {L"\"C:\\Games\\x.exe\"--lang=fr --cascade=2", L" --cascade=2"}, // the path runs to a blank
        {L"\"C:\\Games\\x.exe --lang=fr", L""},                          // unclosed quote: all path
        {L"x.exe \"quoted arg\" \"two words\"", L" \"quoted arg\" \"two words\""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArgumentTail(c.line), std::wstring_view(c.tail));
    }
}
