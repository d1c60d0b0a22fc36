// Tables of file lists: what is refused, and what an accepted list reads as.
#include "update/manifest.h"

#include "core/text.h"
#include "update/testdata/manifest_before_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Feeds short update lists, put together from shared line fragments, to ParseManifest and checks
// either the refusal or the fields that come out. Two tables carry most of it: a text in kRefused
// must fail, and one from AcceptedCases() must give the Manifest beside it, which starts from
// Base(). Both tables also run with CRLF line ends through WithCrLf. KeepsLauncherFilesApart is
// tested after a parse, since it judges and trims a Manifest that is already filled.
const std::string kA(64, 'a');
const std::string kB(64, 'b');
const std::string kC(64, 'c');

// The smallest accepted list; cases add to it or replace lines of it.
const std::string kHead = "version 1.0\nserial 7\n";
// Globals of one source file are built from top to bottom, so this must stay below kA, and
// kRefused below this; moved up, it would read a string that does not exist yet.
const std::string kFile = "file " + kA + " 10 data/a.dat\n";

// A \r goes before every \n, even one that already has it: "\r\n" becomes "\r\r\n". A last line
// without a line end stays as it is.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void ExpectSame(const Manifest& want, const Manifest& got) {
    EXPECT_EQ(want.version, got.version);
    EXPECT_EQ(want.serial, got.serial);
    EXPECT_EQ(want.launcherHash, got.launcherHash);
    EXPECT_EQ(want.launcherSize, got.launcherSize);
    // The loop indexes got.files by the size of want.files, so unequal sizes have to stop here.
    // The ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_EQ(want.files.size(), got.files.size());
    for (size_t i = 0; i < want.files.size(); ++i) {
        EXPECT_EQ(want.files[i].hash, got.files[i].hash) << i;
        EXPECT_EQ(want.files[i].size, got.files[i].size) << i;
        EXPECT_EQ(want.files[i].path, got.files[i].path) << i;
    }
    EXPECT_EQ(want.removals, got.removals);
    EXPECT_EQ(want.gzSizes, got.gzSizes);
    EXPECT_EQ(want.expires, got.expires);
    EXPECT_EQ(want.mirrors, got.mirrors);
}

Manifest Base() {
    Manifest m;
    m.version = L"1.0";
    m.serial = 7;
    m.files = {{kA, 10, L"data\\a.dat"}};
    return m;
}

struct RefusedCase {
    const char* name;
    std::string text;
};

// One bad file line refuses the whole list, even between good ones, as the last case shows.
// kA.substr(1) makes 63 characters and kA + "a" 65, one off on each side of 64. "-0" reads as 0
// and is refused like it. The NUL is added as a std::string of one character, because a plain
// literal would end at it when converted.
const std::vector<RefusedCase> kRefused = {
    {"empty input", ""},
    {"only line ends", "\n\r\n\n"},
    {"empty version", "version \nserial 7\n" + kFile},
    {"no version", "serial 7\n" + kFile},
    {"zero serial", "version 1.0\nserial 0\n" + kFile},
    {"negative zero serial", "version 1.0\nserial -0\n" + kFile},
    {"serial without digits", "version 1.0\nserial x12\n" + kFile},
    {"no serial", "version 1.0\n" + kFile},
    {"no file line", kHead + "launcher " + kB + " 5\n"},
    {"byte-order mark hides the version", "\xEF\xBB\xBF" + kHead + kFile},
    {"file line without path", kHead + "file " + kA + " 10\n"},
    {"file line with empty path", kHead + "file " + kA + " 10 \n"},
    {"file line without size", kHead + "file " + kA + "\n"},
    {"launcher line without size", kHead + kFile + "launcher " + kB + "\n"},
    {"63-character hash", kHead + "file " + kA.substr(1) + " 10 x.dat\n"},
    {"65-character hash", kHead + "file " + kA + "a 10 x.dat\n"},
    {"empty hash", kHead + "file  10 x.dat\n"},
    {"63-character launcher hash", kHead + kFile + "launcher " + kB.substr(1) + " 5\n"},
    {"parent folder", kHead + "file " + kA + " 10 data/../x.dat\n"},
    {"two dots inside a name", kHead + "file " + kA + " 10 data/x..dat\n"},
    {"drive-relative path", kHead + "file " + kA + " 10 C:x\n"},
    {"alternate data stream", kHead + "file " + kA + " 10 x.dat:hidden\n"},
    {"rooted with slash", kHead + "file " + kA + " 10 /abs.dat\n"},
    {"rooted with backslash", kHead + "file " + kA + " 10 \\abs.dat\n"},
    {"NUL inside a name", kHead + "file " + kA + " 10 x.dll" + std::string(1, '\0') + "evil\n"},
    {"tab inside a name", kHead + "file " + kA + " 10 data/a\tb.dat\n"},
    {"device name", kHead + "file " + kA + " 10 data/nul\n"},
    {"device name with an extension", kHead + "file " + kA + " 10 Com1.dll\n"},
    {"device name as a folder", kHead + "file " + kA + " 10 lpt9.x/a.dat\n"},
    {"name ending in a dot", kHead + "file " + kA + " 10 data/a.dll.\n"},
    {"folder ending in a space", kHead + "file " + kA + " 10 data /a.dll\n"},
    {"empty folder name", kHead + "file " + kA + " 10 data//a.dll\n"},
    {"refusal after good lines", kHead + kFile + "file " + kA + " 10 ../x.dat\n" + kFile},
};

TEST(ManifestTest, RefusesTable) {
    for (const RefusedCase& c : kRefused) {
        Manifest m;
        EXPECT_FALSE(ParseManifest(c.text, &m)) << c.name;
        // A carriage return must not pass for content: "version \r\n" would otherwise give the
        // version "\r", which is not empty, and the list would be accepted.
        EXPECT_FALSE(ParseManifest(WithCrLf(c.text), &m)) << c.name << " (CRLF)";
    }
}

struct AcceptedCase {
    const char* name;
    std::string text;
    Manifest want;
};

std::vector<AcceptedCase> AcceptedCases() {
    std::vector<AcceptedCase> cases;
    cases.push_back({"smallest list", kHead + kFile, Base()});
    cases.push_back({"no line end after the last line", kHead + "file " + kA + " 10 data/a.dat", Base()});

    Manifest launcher = Base();
    launcher.launcherHash = kB;
    launcher.launcherSize = 5;
    cases.push_back(
        {"launcher line with hash and size", kHead + kFile + "launcher " + kB + " 5\n", launcher});
    cases.push_back({"launcher line ignores a third field",
                     kHead + kFile + "launcher " + kB + " 5 Launcher.exe\n", launcher});

    // Keywords count only in lower case and at the very start of a line: "VERSION 9", " version 9"
    // and "files" change nothing, so the version stays 1.0, the serial 7, and there is still one
    // file.
    cases.push_back({"keywords in another case and unknown lines",
                     kHead + kFile + "File " + kB + " 1 x\nVERSION 9\nSerial 9\nfiles " + kB +
                         " 1 y\n version 9\n# note\ngz\n",
                     Base()});

    Manifest spaced = Base();
    spaced.files.push_back({kB, 3, L"data\\sub dir\\a b.dat"});
    cases.push_back({"path with spaces", kHead + kFile + "file " + kB + " 3 data/sub dir/a b.dat\n", spaced});

    Manifest mixed = Base();
    mixed.files.push_back({kB, 3, L"data\\x\\y.dat"});
    cases.push_back(
        {"backslash and slash both separate", kHead + kFile + "file " + kB + " 3 data\\x/y.dat\n", mixed});

    Manifest unicode = Base();
    unicode.files.push_back({kB, 3, L"donn\u00e9es\\\u00e9t\u00e9.txt"});
    unicode.files.push_back({kC, 4, L"bad\uFFFDname"});
    // \x65 is the letter e: written plainly after \xA9, it would be taken as one more hex digit of
    // that escape. The lone 0xFF byte becomes U+FFFD, and its file stays in the list.
    cases.push_back({"UTF-8 path, invalid byte replaced",
                     kHead + kFile + "file " + kB + " 3 donn\xC3\xA9\x65s/\xC3\xA9t\xC3\xA9.txt\nfile " + kC +
                         " 4 bad\xFFname\n",
                     unicode});

    Manifest removals = Base();
    // Of seven remove lines two are left. An unsafe path here costs only its own line, while in a
    // file line it refuses the whole list.
    removals.removals = {L"old\\gone.dat", L"a b.dat"};
    cases.push_back({"unsafe removals skipped",
                     kHead + kFile +
                         "remove old/gone.dat\nremove data/../x.dat\nremove C:x\nremove /abs.dat\n"
                         "remove \\abs.dat\nremove \nremove a b.dat\n",
                     removals});

    Manifest gz = Base();
    // The later line for kA replaces 8 with 6. Hashes of 63 and 65 characters and the kC line
    // without a size field are ignored, but the kB line, with a space and nothing after it, reads
    // as size 0.
    gz.gzSizes = {{kA, 6}, {kB, 0}};
    cases.push_back({"gz lines: malformed ignored, later kept",
                     kHead + kFile + "gz " + kA + " 8\ngz " + kA.substr(1) + " 1\ngz " + kA + "a 2\ngz " +
                         kC + "\ngz " + kB + " \ngz " + kA + " 6\n",
                     gz});

    Manifest later = Base();
    later.version = L"2.0";
    later.serial = 9;
    later.launcherHash = kC;
    later.launcherSize = 2;
    cases.push_back(
        {"later version, serial and launcher lines replace earlier ones",
         kHead + "launcher " + kB + " 1\n" + kFile + "version 2.0\nserial 9\nlauncher " + kC + " 2\n",
         later});

    Manifest duplicates = Base();
    // File lines add up where version, serial and launcher lines replace: both entries for the
    // path stay, size 10 first, then 11.
    duplicates.files.push_back({kB, 11, L"data\\a.dat"});
    cases.push_back(
        {"duplicate paths kept in order", kHead + kFile + "file " + kB + " 11 data/a.dat\n", duplicates});

    // The expiry line: a launcher that does not know it reads the rest of
    // the list the same (see "unknown lines" above).
    Manifest expiring = Base();
    expiring.expires = 1'800'000'000;
    cases.push_back({"expiry", kHead + kFile + "expires 1800000000\n", expiring});
    cases.push_back({"the earliest of two expiries",
                     kHead + "expires 1900000000\n" + kFile + "expires 1800000000\n", expiring});
    Manifest past = Base();
    past.expires = 1;
    cases.push_back(
        {"an expiry that is not a number counts as long past", kHead + kFile + "expires soon\n", past});
    cases.push_back({"an expiry of 0 too", kHead + kFile + "expires 0\n", past});
    cases.push_back({"an empty expiry too", kHead + kFile + "expires \n", past});

    // Mirrors, in order; one a launcher would not take in launcher.cfg (plain
    // http to the internet, a query, a space) is passed over, never the list.
    Manifest mirrored = Base();
    // Two of the six mirror lines are kept. The loopback address may use plain http, and it gains
    // the closing slash its line lacks.
    mirrored.mirrors = {L"https://cdn2.example/live/", L"http://127.0.0.1:8081/"};
    cases.push_back({"mirrors",
                     kHead + kFile + "mirror https://cdn2.example/live/\nmirror http://example.com/\n" +
                         "mirror https://x.example/?a=b\nmirror https://a b/\nmirror \n" +
                         "mirror http://127.0.0.1:8081\n",
                     mirrored});

    Manifest upper = Base();
    upper.files[0].hash = std::string(64, 'A');
    cases.push_back({"upper-case hash passes the parse",
                     kHead + "file " + upper.files[0].hash + " 10 data/a.dat\n", upper});
    return cases;
}

TEST(ManifestTest, AcceptsTable) {
    for (const AcceptedCase& c : AcceptedCases()) {
        SCOPED_TRACE(c.name);
        Manifest got;
        ASSERT_TRUE(ParseManifest(c.text, &got));
        ExpectSame(c.want, got);
    }
}

TEST(ManifestTest, CrLfListReadsLikeLfList) {
    for (const AcceptedCase& c : AcceptedCases()) {
        SCOPED_TRACE(c.name);
        Manifest lf, crlf;
        ASSERT_TRUE(ParseManifest(c.text, &lf));
        ASSERT_TRUE(ParseManifest(WithCrLf(c.text), &crlf));
        ExpectSame(lf, crlf);
    }
}

TEST(ManifestTest, DropsOnlyOneCarriageReturn) {
    Manifest m;
    // One \r belongs to the line end and goes; the other is part of the value. A version may hold
    // a control character, which a path may not.
    ASSERT_TRUE(ParseManifest("version 1.0\r\r\nserial 7\r\n" + kFile, &m));
    EXPECT_EQ(L"1.0\r", m.version);
}

// The size field ends at a space, so only the serial sees leading blanks.
TEST(ManifestTest, SerialAndSizeReadings) {
    struct Reading {
        const char* text;
        uint64_t value;
    };
    // These are the readings strtoull gives: digits count up to the first other character, a minus
    // sign wraps, so that -1 is 2^64 - 1 and -2 one less, while 2^64 itself and anything larger
    // stops at UINT64_MAX.
    const Reading readings[] = {
        {"42", 42},
        {"\t+42", 42},
        {"42abc", 42},
        {"-1", UINT64_MAX},
        {"-2", UINT64_MAX - 1},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", UINT64_MAX},
        {"99999999999999999999999999", UINT64_MAX},
    };
    for (const Reading& r : readings) {
        Manifest m;
        // The same text serves as serial and as size, so no reading may hold a space, which would
        // end the size early. The tab in "\t+42" does not end it.
        std::string text =
            std::string("version 1\nserial ") + r.text + "\nfile " + kA + " " + r.text + " x\n";
        ASSERT_TRUE(ParseManifest(text, &m)) << r.text;
        EXPECT_EQ(r.value, m.serial) << r.text;
        EXPECT_EQ(r.value, m.files[0].size) << r.text;
    }
    Manifest m;
    ASSERT_TRUE(ParseManifest("version 1\nserial  \v 42\n" + kFile, &m));
    EXPECT_EQ(42u, m.serial);
}

TEST(ManifestTest, SafePaths) {
    struct PathCase {
        const wchar_t* path;
        bool safe;
    };
    // Paths are given with backslashes, as a parse leaves them. Names that merely begin like a
    // device, such as console, com10 and nullable, pass. A device name is refused with an
    // extension too, with a space before the dot, or with a superscript digit for its number.
    const PathCase cases[] = {
        {L"a.dat", true},       {L"data\\a b.dat", true}, {L".hidden\\x", true},
        {L"console.dll", true}, {L"com10.dat", true},     {L"nullable\\lpt.x", true},
        {L"", false},           {L"..", false},           {L"a..b", false},
        {L"C:x", false},        {L"\\abs", false},        {L"\\\\server\\x", false},
        {L"a\x7F\x1F", false},  {L"data\\", false},       {L"AUX", false},
        {L"prn.txt", false},    {L"nul .txt", false},     {L"COM\u00B9", false},
        {L"conout$", false},    {L"lpt0.log", false},     {L"x\\.", false},
        {L"a.dat ", false},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.safe, IsSafeManifestPath(c.path)) << Utf8FromWide(c.path);
}

TEST(ManifestTest, ChunkLinesNameEachFilesIndex) {
    const std::string index(64, 'e');
    Manifest m;
    // Three chunk lines make two entries: for kB, index kC with size 10 gives way to kA with 11.
    // The list has no file with hash kB, and the entry is kept all the same.
    ASSERT_TRUE(ParseManifest(kHead + kFile + "chunks " + kA + " " + index + " 4242\n" + "chunks " + kB +
                                  " " + kC + " 10\nchunks " + kB + " " + kA + " 11\n",
                              &m));
    ASSERT_EQ(m.chunkIndexes.size(), 2u);
    EXPECT_EQ(m.chunkIndexes[kA].hash, index);
    EXPECT_EQ(m.chunkIndexes[kA].size, 4242u);
    EXPECT_EQ(m.chunkIndexes[kB].hash, kA) << "a later line for a file wins";
    // A malformed line is ignored, never the list: the file is then fetched whole.
    for (const std::string& bad :
         {"chunks " + kA + " " + index + "\n", "chunks " + kA + " " + index + " 0\n",
          "chunks " + kA.substr(1) + " " + index + " 5\n", "chunks " + kA + "  " + index.substr(1) + " 5\n",
          "chunks " + kA + " " + index + "x 5\n"}) {
        // The bad lines have, in turn, no size, a size of 0, a file hash of 63 characters, a
        // doubled space that leaves the index field empty, and an index hash of 65. m still holds
        // two entries when the first one is parsed, so this also shows that a parse clears what
        // its target held.
        ASSERT_TRUE(ParseManifest(kHead + kFile + bad, &m)) << bad;
        EXPECT_TRUE(m.chunkIndexes.empty()) << bad;
    }
}

// A launcher released before chunk indexes reads a list with them exactly
// as before: the same files, removals and sizes, every chunk line ignored.
TEST(ManifestTest, ALauncherThatKnowsNoChunkLinesReadsTheSameList) {
    const std::string list = kHead + kFile + "file " + kB + " 20 data/big.pak\n" + "gz " + kA + " 7\n" +
                             "chunks " + kB + " " + kC + " 400\n" + "remove old.dat\n" + "launcher " + kC +
                             " 9\n";
    Manifest now, before;
    ASSERT_TRUE(ParseManifest(list, &now));
    // The earlier reader fills the same Manifest type, so chunkIndexes is there to check and must
    // stay empty.
    ASSERT_TRUE(before_chunks::ParseManifest(list, &before));
    EXPECT_EQ(now.chunkIndexes.size(), 1u);
    EXPECT_TRUE(before.chunkIndexes.empty());
    ASSERT_EQ(before.files.size(), now.files.size());
    for (size_t i = 0; i < now.files.size(); ++i) {
        EXPECT_EQ(before.files[i].hash, now.files[i].hash);
        EXPECT_EQ(before.files[i].size, now.files[i].size);
        EXPECT_EQ(before.files[i].path, now.files[i].path);
    }
    EXPECT_EQ(before.removals, now.removals);
    EXPECT_EQ(before.gzSizes, now.gzSizes);
    EXPECT_EQ(before.launcherHash, now.launcherHash);
    EXPECT_EQ(before.version, now.version);
    EXPECT_EQ(before.serial, now.serial);
}

TEST(ManifestTest, ListThatReplacesALauncherFileIsRefused) {
    Manifest m;
    // The parse accepts both lists; the refusal comes from the second call, which is given the
    // launcher's file name. Letter case does not matter: "Launcher.SERIAL" and
    // "arvenhallauncher.exe" are both caught.
    ASSERT_TRUE(ParseManifest(kHead + kFile + "file " + kB + " 2 Launcher.SERIAL\n", &m));
    EXPECT_FALSE(KeepsLauncherFilesApart(&m, L"ArvenhalLauncher.exe"));
    ASSERT_TRUE(ParseManifest(kHead + kFile + "file " + kB + " 2 arvenhallauncher.exe\n", &m));
    EXPECT_FALSE(KeepsLauncherFilesApart(&m, L"ArvenhalLauncher.exe"));
}

// Removals run after every download: one that names a listed file (in any
// letter case, as Windows sees it) would delete what the run just installed.
TEST(ManifestTest, RemovalsOfLauncherOrListedFilesAreDropped) {
    Manifest m;
    // Of seven removals only data\old.dat is left. The accented path differs from its file line in
    // the case of é as well, so folding ASCII letters alone would miss it. \x45 is a plain E,
    // written so that it does not run into the escape before it.
    ASSERT_TRUE(ParseManifest(
        kHead + kFile + "file " + kB + " 2 donn\xC3\xA9\x65s/\xC3\x89t\xC3\xA9.txt\n" +
            "remove launcher.serial\nremove ArvenhalLauncher.exe.old\n"
            "remove DATA/A.DAT\nremove data/a.dat\nremove DONN\xC3\x89\x45S/\xC3\xA9T\xC3\x89.TXT\n"
            "remove data/old.dat\nremove x.part\n",
        &m));
    // A removal that clashes is taken out of m and the call still succeeds, whereas a file line
    // that clashes makes it return false.
    ASSERT_TRUE(KeepsLauncherFilesApart(&m, L"ArvenhalLauncher.exe"));
    EXPECT_EQ(m.removals, std::vector<std::wstring>{L"data\\old.dat"});
}

} // namespace
