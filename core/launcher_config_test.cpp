/*
 * Checks how the text of launcher.cfg becomes an update URL and a list of mirrors. The parsing
 * tests hand literal content straight to ParseLauncherConfig and ParseMirrorUrls. The file test
 * instead puts launcher.cfg into the fake platform and goes through ReadUpdateBaseUrl, so it also
 * covers the read limit, the fallback to the default and the text meant for the log. Its steps
 * depend on order, because each PutFile sets the content that the next read sees.
 */
#include "core/launcher_config.h"

#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

TEST(LauncherConfig, ValuesAcceptedOrIgnored) {
    struct Case {
        const char* content;
        const wchar_t* url; // null: ignored, the default stays
    } cases[] = {
        {"update_url=https://cdn.arvenhal.example/live", L"https://cdn.arvenhal.example/live/"},
        {"update_url=https://cdn.arvenhal.example/live/\r\nother=1", L"https://cdn.arvenhal.example/live/"},
        {"# comment\nupdate_url=https://a.example/x\n", L"https://a.example/x/"},
        {"xxupdate_url=https://mid.example/", L"https://mid.example/"},    // need not start a line
        {"update_url=https://a.example/x \r\n", L"https://a.example/x /"}, // not trimmed
        {"update_url=http://192.168.1.5/patch", L"http://192.168.1.5/patch/"},
        {"update_url=http://localhost", L"http://localhost/"},
        {"update_url=http://localhost:8080/u", L"http://localhost:8080/u/"},
        {"update_url=http://127.0.0.1:18080/", L"http://127.0.0.1:18080/"},
        {"update_url=http://10.1.2.3/", L"http://10.1.2.3/"},
        {"update_url=http://updates.arvenhal.example/", nullptr}, // plain http to a public host
        {"update_url=http://127.evil.example/", nullptr},
        {"update_url=http://10.evil.example/", nullptr},
        {"update_url=http://localhost.evil.example/", nullptr},
        {"update_url=http://192.168.evil.example/", nullptr},
        {"update_url=http://127.0.0.1.evil.example/", nullptr},
        {"update_url=http://127.0.0.1@evil.example/", nullptr},
        {"update_url=http://127.0.0.256/", nullptr},
        {"update_url=http://192.169.0.1/", nullptr},
        {"update_url=http://localhost:/", nullptr},
        {"update_url=http://localhost:80x/", nullptr},
        {"update_url=ftp://127.0.0.1/", nullptr},
        {"update_url=HTTPS://a.example/", nullptr},                     // the scheme is case-sensitive
        {"update_url=\r\nupdate_url=https://second.example/", nullptr}, // only the first key counts
        {"update_url=", nullptr},
        {"UPDATE_URL=https://a.example/", nullptr},
        {"update_url", nullptr}, // shorter than 11 bytes
    };
    for (const Case& c : cases) {
        std::wstring url;
        bool accepted = ParseLauncherConfig(c.content, &url);
        EXPECT_EQ(accepted, c.url != nullptr) << c.content;
        // EXPECT_EQ above does not stop the test, so a row wrongly accepted still gets here; the
        // second condition keeps its null from being compared as a string.
        if (accepted && c.url) {
            EXPECT_EQ(url, c.url) << c.content;
        }
    }
}

TEST(LauncherConfig, FileReadingKeepsTheDefaultOnAnyProblem) {
    // Must precede the first read, which expects no launcher.cfg.
    fake::Reset();
    const std::wstring folder = L"C:\\Games\\Arvenhal\\";
    EXPECT_EQ(ReadUpdateBaseUrl(folder), kDefaultUpdateUrl); // missing file
    fake::PutFile(folder + L"launcher.cfg", "update_url=https://mirror.example/a");
    EXPECT_EQ(ReadUpdateBaseUrl(folder), L"https://mirror.example/a/");
    // Only the first 4,096 bytes are read.
    fake::PutFile(folder + L"launcher.cfg", std::string(4085, ' ') + "update_url=https://late.example/");
    // 4,085 spaces and the 11 bytes of the key fill the 4,096 exactly, so the value is empty and
    // refused.
    EXPECT_EQ(ReadUpdateBaseUrl(folder), kDefaultUpdateUrl); // cut to "update_url=" alone
    // With 11 more spaces the key itself starts past the limit and is not found at all.
    fake::PutFile(folder + L"launcher.cfg", std::string(4096, ' ') + "update_url=https://late.example/");
    EXPECT_EQ(ReadUpdateBaseUrl(folder), kDefaultUpdateUrl);

    // The log says where the URL came from, and why launcher.cfg was not used.
    std::wstring source;
    // The space before "=" means that the key "update_url=" is not found, so the address is never
    // examined. The file was read, though, which selects the longer log text.
    fake::PutFile(folder + L"launcher.cfg", "update_url = http://203.0.113.9/");
    EXPECT_EQ(ReadUpdateBaseUrl(folder, &source), kDefaultUpdateUrl);
    EXPECT_EQ(source, L"adresse int\u00E9gr\u00E9e : launcher.cfg sans ligne update_url= utilisable");
    fake::PutFile(folder + L"launcher.cfg", "update_url=https://mirror.example/a");
    ReadUpdateBaseUrl(folder, &source);
    EXPECT_EQ(source, L"launcher.cfg");
    // The same variable is reused: each call overwrites it, here with the bare text for a file
    // that could not be read.
    ReadUpdateBaseUrl(L"C:\\Elsewhere\\", &source); // no launcher.cfg
    EXPECT_EQ(source, L"adresse int\u00E9gr\u00E9e");
}

// More servers for blobs: every mirror_url= line that begins a line, each
// accepted as update_url is, in order; anything else is passed over.
TEST(LauncherConfig, MirrorLinesAddServersInOrder) {
    // The first line holds the mirror key inside another value, after a "/", so it does not count.
    // Of the others, one is plain http to a public host, one has a space in its value, one a
    // query, one a space before the key, and the last has no value.
    const std::string content = "update_url=https://a.example/mirror_url=https://no.example/\r\n"
                                "mirror_url=https://b.example/live\r\n"
                                "mirror_url=http://public.example/\n"
                                "mirror_url=https://c.example/x y\n"
                                "mirror_url=https://d.example/?q\n"
                                " mirror_url=https://e.example/\n"
                                "mirror_url=http://127.0.0.1:8081/\n"
                                "mirror_url=";
    // The two survivors keep their order in the file, and the first gains its missing "/".
    EXPECT_EQ(ParseMirrorUrls(content),
              (std::vector<std::wstring>{L"https://b.example/live/", L"http://127.0.0.1:8081/"}));
    EXPECT_TRUE(ParseMirrorUrls("").empty());
}
