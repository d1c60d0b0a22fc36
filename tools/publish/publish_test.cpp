// Publishing end to end in temporary folders: what the site holds afterwards
// as the launcher's parser reads it, serials and remove lines across
// releases, what is refused with nothing written, the launcher line, and the
// order that keeps the previous release served when a publication stops
// midway.
#include "tools/publish/publish.h"

#include "core/text.h"
#include "tools/publish/blob_store.h"
#include "tools/publish/chunk_store.h"
#include "tools/publish/digest.h"
#include "tools/publish/gzip_blob.h"
#include "tools/publish/keys.h"
#include "tools/publish/manifest_text.h"
#include "tools/publish/scratch_folder_test.h"
#include "tools/publish/signature.h"
#include "tools/publish/site_layout.h"
#include "tools/publish/verify.h"
#include "update/manifest.h"

#include <openssl/x509.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Compressible() {
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "quest " + std::to_string(i % 13) + " reward\n";
    return text;
}

std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
    return bytes;
}

class PublishTest : public ScratchFolder {
  public:
    PublishOptions Options() const {
        PublishOptions options;
        options.gameFolder = Path("game");
        options.siteFolder = Path("site");
        options.version = "1.0";
        options.privateKeyPath = kTestPrivateKey;
        options.threads = 3;
        options.allowTestKey = true;
        // What these tests publish is meant: a first site, the same files
        // again, files removed. The guards have tests of their own.
        options.newSite = true;
        options.yes = true;
        return options;
    }
    bool Publish(const PublishOptions& options) {
        bool ok = PublishRelease(options, &report);
        if (!ok) {
            problems.clear();
            for (const std::string& p : report.problems)
                problems += p + "\n";
        }
        return ok;
    }
    bool Publish() { return Publish(Options()); }

    Manifest Served() {
        Manifest manifest;
        EXPECT_TRUE(ParseManifest(Read("site/manifest.txt"), &manifest));
        return manifest;
    }
    bool SiteVerifies() {
        SigningKey key;
        std::string error;
        EXPECT_TRUE(LoadPublicKey(kTestPublicKey, &key, &error));
        SiteCheck check;
        bool ok = VerifySite(Path("site"), key.get(), 2, &check);
        for (const std::string& p : check.problems)
            ADD_FAILURE() << p;
        return ok;
    }
    // Serves `list` signed with `privateKey`, as a publication would.
    void ServeList(const std::string& list, const std::string& privateKey = kTestPrivateKey) {
        SigningKey key;
        std::string error, signature;
        ASSERT_TRUE(LoadPrivateKey(privateKey, &key, &error)) << error;
        ASSERT_TRUE(SignList(list, key.get(), &signature, &error)) << error;
        Put("site/manifest.txt", list);
        Put("site/manifest.sig", signature);
    }
    // Whether site/manifest.txt.gz decodes to exactly the served list.
    bool ListGzIsTheList() {
        std::string digest, error, list = Read("site/manifest.txt");
        uint64_t size = 0;
        if (!DigestOfGzipFile(Path("site/manifest.txt.gz"), &digest, &size, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return digest == Sha256Hex(list) && size == list.size();
    }
    std::vector<std::wstring> ServedPaths() {
        std::vector<std::wstring> paths;
        for (const ManifestEntry& entry : Served().files)
            paths.push_back(entry.path);
        return paths;
    }

    PublishReport report;
    std::string problems;
};

// The launcher's parser reads the published list back to exactly the
// published files, with spaces and non-ASCII names, and no CR anywhere.
TEST_F(PublishTest, ListReadsBackToExactlyThePublishedFiles) {
    std::map<std::string, std::string> game = {
        {"Arvenhal.exe", Noise(3000, 1)},
        {"data/sub dir/a b.dat", "spaced"},
        {"donn\xC3\xA9\x65s/\xC3\xA9t\xC3\xA9.txt", "accents"},
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xAE.png", "emoji"},
        {"empty.dat", ""},
        {"data/text.txt", Compressible()},
        {"data/noise.bin", Noise(50000, 2)},
        {"copy/of text.txt", Compressible()},
    };
    for (const auto& [path, bytes] : game)
        Put("game/" + path, bytes);
    ASSERT_TRUE(Publish()) << problems;

    std::string list = Read("site/manifest.txt");
    EXPECT_EQ(std::string::npos, list.find('\r'));
    Manifest served = Served();
    EXPECT_EQ(L"1.0", served.version);
    EXPECT_EQ(1u, served.serial);
    EXPECT_TRUE(served.launcherHash.empty());
    EXPECT_TRUE(served.removals.empty());
    ASSERT_EQ(game.size(), served.files.size());
    size_t i = 0;
    for (const auto& [path, bytes] : game) { // std::map order is byte order, as published
        std::wstring want = WideFromUtf8(path);
        std::replace(want.begin(), want.end(), L'/', L'\\');
        EXPECT_EQ(want, served.files[i].path);
        EXPECT_EQ(bytes.size(), served.files[i].size) << path;
        EXPECT_EQ(Sha256Hex(bytes), served.files[i].hash) << path;
        EXPECT_EQ(bytes, Read("site/blobs/" + served.files[i].hash)) << path;
        ++i;
    }

    // One gz line, for the text shared by two files; none for noise or empty.
    std::string text = Sha256Hex(Compressible());
    ASSERT_EQ(1u, served.gzSizes.size());
    ASSERT_EQ(1u, served.gzSizes.count(text));
    EXPECT_EQ(Read("site/blobs/" + text + ".gz").size(), served.gzSizes[text]);
    EXPECT_TRUE(GzipSavesEnough(Compressible().size(), served.gzSizes[text]));
    EXPECT_FALSE(Has("site/blobs/" + Sha256Hex(Noise(50000, 2)) + ".gz"));
    EXPECT_FALSE(Has("site/blobs/" + Sha256Hex("") + ".gz"));
    EXPECT_EQ(7u, report.blobsWritten);
    EXPECT_EQ(64u, Read("site/manifest.sig").size());
    EXPECT_FALSE(Has("site/manifest.txt.tmp"));
    EXPECT_FALSE(Has("site/manifest.sig.tmp"));
    EXPECT_FALSE(Has("site/manifest.txt.gz.tmp"));
    // The list's gzip form, which nginx sends to clients that accept gzip:
    // the list's exact bytes, and the same .gz for the same list.
    EXPECT_TRUE(ListGzIsTheList());
    EXPECT_EQ(GzipBytes(list), Read("site/manifest.txt.gz"));
    EXPECT_TRUE(SiteVerifies());
}

TEST_F(PublishTest, NextReleaseCountsUpRemovesAndKeepsBlobs) {
    Put("game/keep.dat", "keep");
    Put("game/old/gone.dat", "gone");
    Put("game/Renamed.dat", "case");
    ASSERT_TRUE(Publish()) << problems;
    struct stat before;
    ASSERT_EQ(0, stat(Path("site/blobs/" + Sha256Hex("keep")).c_str(), &before));

    std::filesystem::remove_all(Path("game/old"));
    std::filesystem::rename(Path("game/Renamed.dat"), Path("game/renamed.dat"));
    Put("game/new.dat", "new");
    PublishOptions options = Options();
    options.version = "1.1";
    ASSERT_TRUE(Publish(options)) << problems;
    Manifest second = Served();
    EXPECT_EQ(2u, second.serial);
    EXPECT_EQ(L"1.1", second.version);
    // The case-only rename is the same file on Windows: removing the old
    // name would delete the new one.
    EXPECT_EQ(std::vector<std::wstring>{L"old\\gone.dat"}, second.removals);
    EXPECT_EQ(1u, report.blobsWritten);
    EXPECT_EQ(2u, report.blobsKept);
    struct stat after;
    ASSERT_EQ(0, stat(Path("site/blobs/" + Sha256Hex("keep")).c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "an existing blob was rewritten";

    // A player who skips release 2 still loses old/gone.dat with release 3.
    std::filesystem::remove(Path("game/new.dat"));
    ASSERT_TRUE(Publish()) << problems;
    EXPECT_EQ(3u, Served().serial);
    EXPECT_EQ((std::vector<std::wstring>{L"new.dat", L"old\\gone.dat"}), Served().removals);

    // Shipping a removed file again takes it off the remove lines.
    Put("game/old/gone.dat", "back");
    ASSERT_TRUE(Publish()) << problems;
    EXPECT_EQ(std::vector<std::wstring>{L"new.dat"}, Served().removals);

    options = Options();
    options.gzip = false;
    Put("game/text.txt", Compressible());
    EXPECT_TRUE(ListGzIsTheList());
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_TRUE(Served().gzSizes.empty());
    EXPECT_FALSE(Has("site/blobs/" + Sha256Hex(Compressible()) + ".gz"));
    // Kept, the previous list's .gz would go on being sent to every client
    // that accepts gzip.
    EXPECT_FALSE(Has("site/manifest.txt.gz"));

    options = Options();
    options.removals = false;
    std::filesystem::remove(Path("game/keep.dat"));
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_TRUE(Served().removals.empty());
    EXPECT_TRUE(ListGzIsTheList());
    EXPECT_TRUE(SiteVerifies());
}

// nginx's ETag of a file is its modification time in whole seconds and its
// size. Two releases within one second, with lists of one size (and
// signatures are always 64 bytes), would share ETags, and a launcher asking
// If-None-Match would keep the older release.
TEST_F(PublishTest, EachReleaseChangesTheServedFilesTimes) {
    const char* served[] = {"site/manifest.txt", "site/manifest.txt.gz", "site/manifest.sig"};
    auto seconds = [&](const char* relative) {
        struct stat info;
        EXPECT_EQ(0, stat(Path(relative).c_str(), &info)) << relative;
        return info.st_mtim.tv_sec;
    };
    Put("game/a.dat", "a");
    ASSERT_TRUE(Publish()) << problems;
    for (int release = 2; release <= 4; ++release) {
        std::map<std::string, time_t> before;
        for (const char* relative : served)
            before[relative] = seconds(relative);
        size_t listSize = Read("site/manifest.txt").size();
        ASSERT_TRUE(Publish()) << problems;
        EXPECT_EQ(listSize, Read("site/manifest.txt").size()) << "serials 1 to 4 have one length";
        for (const char* relative : served)
            EXPECT_GT(seconds(relative), before[relative]) << relative << " in release " << release;
    }
}

// Every list expires: 30 days after its publication unless told otherwise.
TEST_F(PublishTest, TheListExpires) {
    Put("game/a.dat", "a");
    PublishOptions options = Options();
    for (const uint64_t days : {uint64_t{30}, uint64_t{1}, kMaxExpiryDays}) {
        SCOPED_TRACE(days);
        options.expiresInDays = days;
        options.serial = 0;
        const auto before = static_cast<uint64_t>(std::time(nullptr));
        ASSERT_TRUE(Publish(options)) << problems;
        const auto after = static_cast<uint64_t>(std::time(nullptr));
        const uint64_t expires = Served().expires;
        EXPECT_GE(expires, before + days * 86400);
        EXPECT_LE(expires, after + days * 86400);
        EXPECT_NE(Read("site/manifest.txt").find("\nexpires " + std::to_string(expires) + "\n"),
                  std::string::npos);
    }
}

// The mirrors given are the list's, in order, as launchers read them.
TEST_F(PublishTest, MirrorsGoIntoTheListInOrder) {
    Put("game/a.dat", "a");
    PublishOptions options = Options();
    options.mirrors = {"https://cdn2.example/live", "http://10.0.0.7:8080/"};
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(Served().mirrors,
              (std::vector<std::wstring>{L"https://cdn2.example/live/", L"http://10.0.0.7:8080/"}));
    EXPECT_NE(
        Read("site/manifest.txt").find("\nmirror https://cdn2.example/live/\nmirror http://10.0.0.7:8080/\n"),
        std::string::npos);
}

TEST_F(PublishTest, SerialRules) {
    Put("game/a.dat", "a");
    PublishOptions options = Options();
    options.serial = 40;
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(40u, Served().serial);

    struct Case {
        uint64_t serial;
        bool force;
        bool accepted;
        uint64_t served;
    };
    const Case cases[] = {
        {39, false, false, 40}, // lower: refused, site unchanged
        {40, false, false, 40}, // equal: launchers refuse another list under their serial
        {41, false, true, 41},  // above
        {0, false, true, 42},   // one above
        {42, true, true, 42},   // forced equal
        {7, true, true, 7},     // forced lower
        {0, false, true, 8},
    };
    for (const Case& c : cases) {
        std::string before = Snapshot("site");
        options.serial = c.serial;
        options.force = c.force;
        EXPECT_EQ(c.accepted, Publish(options)) << c.serial << ": " << problems;
        EXPECT_EQ(c.served, Served().serial) << c.serial;
        if (!c.accepted) {
            EXPECT_NE(std::string::npos, problems.find("--force")) << problems;
            EXPECT_EQ(before, Snapshot("site"));
        }
    }
}

TEST_F(PublishTest, UnreadableCurrentListNeedsAnExplicitSerial) {
    Put("game/a.dat", "a");
    ASSERT_TRUE(Publish()) << problems;
    Put("site/manifest.txt", "garbage");
    EXPECT_FALSE(Publish());
    EXPECT_NE(std::string::npos, problems.find("--serial")) << problems;
    EXPECT_EQ("garbage", Read("site/manifest.txt"));

    PublishOptions options = Options();
    options.serial = 5;
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(5u, Served().serial);
    EXPECT_TRUE(Served().removals.empty());
    EXPECT_TRUE(SiteVerifies());
}

// Whoever can write the served folder but has no key must not get a serial
// or a remove line signed into the next release: a list that the key did not
// sign is refused, naming why, and with --serial it is ignored entirely.
TEST_F(PublishTest, UsesTheCurrentListOnlyWhenTheKeySignedIt) {
    const std::string forged = "version 1.0\nserial 18446744073709551614\nfile " + Sha256Hex("keep") +
                               " 4 keep.dat\nremove launcher.serial\nremove keep2.dat\n";
    struct Case {
        const char* name;
        std::function<void(PublishTest*)> tamper;
        const char* problemPart;
    };
    const std::vector<Case> cases = {
        {"list changed", [&](PublishTest* t) { t->Put("site/manifest.txt", forged); },
         "manifest.sig: does not sign manifest.txt under this key"},
        {"list signed with another key", [&](PublishTest* t) { t->ServeList(forged, kOtherPrivateKey); },
         "manifest.sig: does not sign manifest.txt under this key"},
        {"signature deleted",
         [&](PublishTest* t) {
             t->Put("site/manifest.txt", forged);
             std::filesystem::remove(t->Path("site/manifest.sig"));
         },
         "manifest.txt: not signed"},
        {"signature cut",
         [](PublishTest* t) { t->Put("site/manifest.sig", t->Read("site/manifest.sig").substr(0, 63)); },
         "manifest.sig: 63 bytes"},
        {"signature too long",
         [](PublishTest* t) { t->Put("site/manifest.sig", t->Read("site/manifest.sig") + "x"); },
         "manifest.sig: larger than 64 bytes"},
        {"list unreadable",
         [](PublishTest* t) {
             std::filesystem::remove(t->Path("site/manifest.txt"));
             ASSERT_EQ(0, symlink("blobs", t->Path("site/manifest.txt").c_str()));
         },
         "manifest.txt: read failed"},
        {"list deleted", [](PublishTest* t) { std::filesystem::remove(t->Path("site/manifest.txt")); },
         "manifest.txt: missing, though manifest.sig is there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("game"));
        std::filesystem::remove_all(Path("site"));
        Put("game/keep.dat", "keep");
        Put("game/keep2.dat", "keep2");
        Put("game/old.dat", "old");
        ASSERT_TRUE(Publish()) << problems;
        std::filesystem::remove(Path("game/old.dat"));
        c.tamper(this);

        std::string before = Snapshot("site");
        EXPECT_FALSE(Publish());
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_NE(std::string::npos, problems.find("give --serial N")) << problems;
        EXPECT_EQ(before, Snapshot("site"));

        // With --serial the list is ignored: neither its serial (no --force
        // needed below it) nor a remove line, forged or not, is carried over.
        PublishOptions options = Options();
        options.serial = 3;
        ASSERT_TRUE(Publish(options)) << problems;
        EXPECT_EQ(3u, Served().serial);
        EXPECT_TRUE(Served().removals.empty());
        EXPECT_EQ((std::vector<std::wstring>{L"keep.dat", L"keep2.dat"}), ServedPaths());
        EXPECT_TRUE(SiteVerifies());
        // ... and the next publication trusts what it signed itself.
        std::filesystem::remove(Path("game/keep2.dat"));
        ASSERT_TRUE(Publish()) << problems;
        EXPECT_EQ(4u, Served().serial);
        EXPECT_EQ(std::vector<std::wstring>{L"keep2.dat"}, Served().removals);
    }
}

// A signed list may still name what no list should (an older tool or a hand
// wrote it): its paths meet the rules of new files before they are carried
// over as remove lines.
TEST_F(PublishTest, CarriedRemoveLinesMeetThePathRules) {
    Put("game/keep.dat", "keep");
    ASSERT_TRUE(Publish()) << problems;
    ServeList("version 1.0\nserial 4\nfile " + Sha256Hex("keep") +
              " 4 keep.dat\nremove launcher.serial\nremove Launcher.State\nremove data/CON\nremove "
              "what?.dat\nremove old/gone.dat\n");
    ASSERT_TRUE(Publish()) << problems;
    EXPECT_EQ(5u, Served().serial);
    EXPECT_EQ(std::vector<std::wstring>{L"old\\gone.dat"}, Served().removals);
    std::string notes;
    for (const std::string& note : report.notes)
        notes += note + "\n";
    // data/CON never reaches the tool: the list parser itself drops it.
    for (const char* path : {"launcher.serial: ", "Launcher.State: ", "what?.dat: "})
        EXPECT_NE(std::string::npos, notes.find(path)) << path << " in\n" << notes;
    EXPECT_TRUE(SiteVerifies());
}

TEST_F(PublishTest, RefusesNamingTheFileAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(PublishTest*)> make;
        const char* problemPart;
    };
    const std::vector<Case> cases = {
        {"two dots", [](PublishTest* t) { t->Put("game/x..dat", "x"); }, "x..dat: holds \"..\""},
        {"colon", [](PublishTest* t) { t->Put("game/a:b.dat", "x"); }, "a:b.dat: holds \":\""},
        {"backslash", [](PublishTest* t) { t->Put("game/dir\\x.dat", "x"); },
         "dir\\x.dat: holds a backslash"},
        {"line feed", [](PublishTest* t) { t->Put("game/a\nb.dat", "x"); }, "a\nb.dat: holds a line feed"},
        {"carriage return", [](PublishTest* t) { t->Put("game/ab\r", "x"); }, "carriage return"},
        {"device name", [](PublishTest* t) { t->Put("game/data/nul.txt", "x"); },
         "data/nul.txt: uses the reserved"},
        {"letter case",
         [](PublishTest* t) {
             t->Put("game/Data/a.dat", "x");
             t->Put("game/data/a.dat", "y");
         },
         "differ only in letter case"},
        {"link out",
         [](PublishTest* t) {
             t->Put("outside.txt", "secret");
             ASSERT_EQ(0, symlink("../outside.txt", t->Path("game/in.txt").c_str()));
         },
         "in.txt: symbolic link leading out of the game folder"},
        {"dangling link",
         [](PublishTest* t) { ASSERT_EQ(0, symlink("missing", t->Path("game/gone.dat").c_str())); },
         "gone.dat: symbolic link that leads nowhere"},
        {"empty folder",
         [](PublishTest* t) { std::filesystem::create_directories(t->Path("game/only/folders")); },
         "holds no file"},
        {"site inside game", [](PublishTest* t) { t->Put("game/site/x", "x"); },
         "must not contain one another"},
        {"path too long", [](PublishTest* t) { t->Put("game/data/" + std::string(150, 'x') + ".dat", "x"); },
         ".dat: is 159 characters long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("game"));
        std::filesystem::remove_all(Path("site"));
        std::filesystem::create_directories(Path("game"));
        Put("game/fine.dat", "fine");
        if (std::string(c.name) == "empty folder") std::filesystem::remove(Path("game/fine.dat"));
        c.make(this);
        PublishOptions options = Options();
        if (std::string(c.name) == "site inside game") options.siteFolder = Path("game/site");
        EXPECT_FALSE(Publish(options));
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_FALSE(Has("site"));
    }

    // The same refusals leave an existing site exactly as it was.
    std::filesystem::remove_all(Path("game"));
    Put("game/fine.dat", "fine");
    ASSERT_TRUE(Publish()) << problems;
    std::string before = Snapshot("site");
    Put("game/bad:name", "x");
    EXPECT_FALSE(Publish());
    EXPECT_EQ(before, Snapshot("site"));
}

TEST_F(PublishTest, RefusesUnreadableFiles) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Put("game/a.dat", "a");
    Put("game/locked.dat", "locked");
    chmod(Path("game/locked.dat").c_str(), 0);
    EXPECT_FALSE(Publish());
    EXPECT_NE(std::string::npos, problems.find("locked.dat: cannot be read")) << problems;
    EXPECT_FALSE(Has("site"));
}

TEST_F(PublishTest, RefusesBadVersionOrKey) {
    Put("game/a.dat", "a");
    struct Case {
        std::string version, key;
        const char* problemPart;
    };
    const Case cases[] = {
        {"", kTestPrivateKey, "version text is empty"},
        {"1.0\n", kTestPrivateKey, "line end"},
        {"1.0\rx", kTestPrivateKey, "line end"},
        {"bad\xFF", kTestPrivateKey, "UTF-8"},
        {"1.0", kTestPublicKey, "not a P-256 private key"},
    };
    for (const Case& c : cases) {
        PublishOptions options = Options();
        options.version = c.version;
        options.privateKeyPath = c.key;
        EXPECT_FALSE(Publish(options)) << c.version;
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_FALSE(Has("site"));
    }
}

// A path that is a file in the served release and a folder in the new one
// (or the reverse) would stop every later update of players who have the
// served release; letter case does not make it another path on Windows.
TEST_F(PublishTest, RefusesAFileBecomingAFolderAndTheReverse) {
    struct Case {
        const char* name;
        std::vector<std::string> first, second;
        const char* problemPart;
    };
    const std::vector<Case> cases = {
        {"file to folder",
         {"data/maps", "a.dat"},
         {"data/maps/field.dat", "a.dat"},
         "data/maps: a file in serial 1, a folder now (data/maps/field.dat)"},
        {"folder to file",
         {"data/maps/field.dat", "a.dat"},
         {"data/maps", "a.dat"},
         "data/maps: a folder in serial 1 (data/maps/field.dat), a file now"},
        {"in another letter case",
         {"Data/Maps"},
         {"data/maps/field.dat"},
         "Data/Maps: a file in serial 1, a folder now (data/maps/field.dat)"},
        {"deeper down", {"a/b/c/d.dat"}, {"a/b"}, "a/b: a folder in serial 1 (a/b/c/d.dat), a file now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        for (const std::string& path : c.first)
            Put("game/" + path, path);
        ASSERT_TRUE(Publish()) << problems;
        std::filesystem::remove_all(Path("game"));
        for (const std::string& path : c.second)
            Put("game/" + path, path);
        std::string before = Snapshot("site");
        EXPECT_FALSE(Publish());
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_EQ(before, Snapshot("site"));
    }
}

// A list signed with a key whose private half ships with the source proves
// nothing, so only tests and demos, asking for it, sign with one.
TEST_F(PublishTest, RefusesATestKeyUnlessAllowed) {
    Put("game/a.dat", "a");
    std::filesystem::copy_file(kTestPrivateKey, Path("release.pem"));
    PublishOptions options = Options();
    options.allowTestKey = false;
    for (const std::string& key : {kTestPrivateKey, kOtherPrivateKey, Path("release.pem")}) {
        options.privateKeyPath = key;
        EXPECT_FALSE(Publish(options)) << key;
        EXPECT_NE(std::string::npos, problems.find(key + ": is a test key")) << problems;
        EXPECT_FALSE(Has("site"));
    }
    std::string error;
    ASSERT_TRUE(GenerateSigningKeyFiles(Path("studio.pem"), Path("studio.pub.pem"), &error)) << error;
    options.privateKeyPath = Path("studio.pem");
    EXPECT_TRUE(Publish(options)) << problems;
}

// The signing key, however it is named, reached or written, and any other
// private key must never reach a blob store that every player reads.
TEST_F(PublishTest, NeverPublishesAPrivateKey) {
    // Text before the PEM lines, more than the scan of file beginnings reads:
    // OpenSSL still loads it, and its identity gives it away before any read.
    // (Read takes an absolute path as it is.)
    std::string hidden = std::string(kFileHeadBytes + 100, '#') + "\n" + Read(kTestPrivateKey);

    // The signing key without PEM lines at a file's start, as OpenSSL writes
    // it, and keys of nothing: the other test key, and an OpenSSH key made for
    // this test with `ssh-keygen -t ecdsa -b 256 -N "" -C fixture`.
    SigningKey signing, other;
    std::string error;
    ASSERT_TRUE(LoadPrivateKey(kTestPrivateKey, &signing, &error)) << error;
    ASSERT_TRUE(LoadPrivateKey(kOtherPrivateKey, &other, &error)) << error;
    auto sec1 = [](EVP_PKEY* key) {
        unsigned char* der = nullptr;
        int size = i2d_PrivateKey(key, &der);
        std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(std::max(size, 0)));
        OPENSSL_free(der);
        return bytes;
    };
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(signing.get());
    unsigned char* der = nullptr;
    int derSize = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    const std::string pkcs8(reinterpret_cast<const char*>(der), static_cast<size_t>(std::max(derSize, 0)));
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);
    ASSERT_TRUE(sec1(signing.get()).starts_with("\x30\x77\x02\x01\x01")); // SEC1 ECPrivateKey
    ASSERT_TRUE(pkcs8.starts_with("\x30\x81\x87\x02\x01\x00"));           // PKCS#8 PrivateKeyInfo
    auto base64Lines = [](const std::string& bytes, size_t lineLength) {
        std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0'), lines;
        text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        static_cast<int>(bytes.size()))));
        for (size_t at = 0; at < text.size(); at += lineLength)
            lines += text.substr(at, lineLength) + "\n";
        return lines;
    };
    const std::string scalar = PrivateScalar(signing.get());
    ASSERT_EQ(32u, scalar.size());
    const std::string deployYaml =
        "deploy:\n"
        "  host: files.example.org\n"
        "  key: |\n"
        "    -----BEGIN OPENSSH PRIVATE KEY-----\n"
        "    b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAaAAAABNlY2RzYS\n"
        "    1zaGEyLW5pc3RwMjU2AAAACG5pc3RwMjU2AAAAQQQ4efjJQa1Q80J0OPDN8n97XW2C9xGB\n"
        "    vbJuHxy1LzAfjLMy9DytZNZumTSCrXEdTgd9oWs3DBhe9W1VWzKF/6pfAAAAoNT8bL7U/G\n"
        "    y+AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBDh5+MlBrVDzQnQ4\n"
        "    8M3yf3tdbYL3EYG9sm4fHLUvMB+MszL0PK1k1m6ZNIKtcR1OB32hazcMGF71bVVbMoX/ql\n"
        "    8AAAAhAMjXYe2MrzG3xwf9c2amkXDA2XhCVJchrXecPfKqS89mAAAAB2ZpeHR1cmU=\n"
        "    -----END OPENSSH PRIVATE KEY-----\n";

    struct Case {
        const char* name;
        std::function<void(PublishTest*, PublishOptions*)> make;
        const char* problemPart;
    };
    const std::vector<Case> cases = {
        {"key file in the game folder",
         [](PublishTest* t, PublishOptions* o) {
             std::filesystem::copy_file(kTestPrivateKey, t->Path("game/tools/sign.pem"));
             o->privateKeyPath = t->Path("game/tools/sign.pem");
         },
         "tools/sign.pem: is the private key given to --key"},
        {"key file linked in under another name",
         [&](PublishTest* t, PublishOptions* o) {
             t->Put("keys/release.pem", hidden);
             o->privateKeyPath = t->Path("keys/release.pem");
             ASSERT_EQ(0, link(o->privateKeyPath.c_str(), t->Path("game/data/blob.bin").c_str()));
         },
         "data/blob.bin: is the private key given to --key"},
        {"key file reached through a link",
         [&](PublishTest* t, PublishOptions* o) {
             t->Put("game/cfg/real.dat", hidden);
             o->privateKeyPath = t->Path("game/cfg/real.dat");
             ASSERT_EQ(0, symlink("cfg/real.dat", t->Path("game/k.dat").c_str()));
         },
         "k.dat: is the private key given to --key"},
        {"another private key",
         [](PublishTest* t, PublishOptions*) {
             std::string error;
             ASSERT_TRUE(
                 GenerateSigningKeyFiles(t->Path("game/config/old.pem"), t->Path("public.pem"), &error));
         },
         "config/old.pem: holds a private key (-----BEGIN PRIVATE KEY-----)"},
        {"private key after parameters",
         [](PublishTest* t, PublishOptions*) {
             t->Put("game/server.key", "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC "
                                       "PARAMETERS-----\n-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n");
         },
         "server.key: holds a private key (-----BEGIN EC PRIVATE KEY-----)"},
        {"private key as the launcher",
         [](PublishTest* t, PublishOptions* o) {
             std::filesystem::copy_file(kOtherPrivateKey, t->Path("Launcher.exe"));
             o->launcherPath = t->Path("Launcher.exe");
         },
         "Launcher.exe: holds a private key (-----BEGIN EC PRIVATE KEY-----)"},
        {"signing key as SEC1 DER",
         [&](PublishTest* t, PublishOptions*) { t->Put("game/data/blob.bin", sec1(signing.get())); },
         "data/blob.bin: holds the private key given to --key (in DER form); a signing key must never be "
         "published"},
        {"signing key as PKCS#8 DER",
         [&](PublishTest* t, PublishOptions*) { t->Put("game/tools/k.p8", pkcs8); },
         "tools/k.p8: holds the private key given to --key (in DER form)"},
        {"signing key's PEM after 5,000 bytes",
         [&](PublishTest* t, PublishOptions*) {
             t->Put("game/data/save.dat", std::string(5000, '\0') + t->Read(kTestPrivateKey));
         },
         "data/save.dat: holds the private key given to --key (in PEM form)"},
        {"signing key as base64 in a text file",
         [&](PublishTest* t, PublishOptions*) {
             t->Put("game/config/server.ini",
                    "[publish]\nsigning_key = " + base64Lines(pkcs8, 1000) + "retries = 3\n");
         },
         "config/server.ini: holds the private key given to --key (in base64 form)"},
        {"signing key's scalar across two reads of the launcher",
         [&](PublishTest* t, PublishOptions* o) {
             std::string bytes = Noise(kHashReadBytes + 4096, 7);
             bytes.replace(kHashReadBytes - 13, scalar.size(), scalar);
             t->Put("ArvenhalLauncher.exe", bytes);
             o->launcherPath = t->Path("ArvenhalLauncher.exe");
         },
         "ArvenhalLauncher.exe: holds the private key given to --key (in binary form)"},
        {"another key as DER",
         [&](PublishTest* t, PublishOptions*) { t->Put("game/old.der", sec1(other.get())); },
         "old.der: holds a private key (in DER form); a private key must never be published"},
        {"an OpenSSH key inside a text file",
         [&](PublishTest* t, PublishOptions*) { t->Put("game/config/deploy.yml", deployYaml); },
         "config/deploy.yml: holds a private key (in OpenSSH form)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(Path("game/data"));
        std::filesystem::create_directories(Path("game/tools"));
        std::filesystem::create_directories(Path("game/config"));
        Put("game/fine.dat", "fine");
        PublishOptions options = Options();
        c.make(this, &options);
        EXPECT_FALSE(Publish(options));
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_FALSE(Has("site"));
    }

    // A public key is no secret: a game may ship one. Nor is base64 text
    // that holds no key, even under a line that names one.
    std::filesystem::remove_all(root);
    Put("game/fine.dat", "fine");
    std::filesystem::copy_file(kTestPublicKey, Path("game/verify.pem"));
    Put("game/docs/format.txt", "A key file opens with: -----BEGIN PRIVATE KEY-----\n" +
                                    base64Lines(Noise(3000, 11), 64) + "-----END PRIVATE KEY-----\n");
    EXPECT_TRUE(Publish()) << problems;
}

TEST_F(PublishTest, LauncherIsNamedByItsOwnLineOnly) {
    Put("game/Arvenhal.exe", "game");
    Put("game/ArvenhalLauncher.exe", "launcher v1");
    // Without --launcher it would be a game file, and launchers refuse a list
    // that names them so.
    EXPECT_FALSE(Publish());
    EXPECT_NE(std::string::npos, problems.find("ArvenhalLauncher.exe: is the launcher")) << problems;

    PublishOptions options = Options();
    options.launcherPath = Path("game/ArvenhalLauncher.exe");
    ASSERT_TRUE(Publish(options)) << problems;
    Manifest served = Served();
    EXPECT_EQ(Sha256Hex("launcher v1"), served.launcherHash);
    EXPECT_EQ(11u, served.launcherSize);
    EXPECT_EQ(std::vector<std::wstring>{L"Arvenhal.exe"}, ServedPaths());
    EXPECT_TRUE(served.removals.empty()) << "the launcher must never be removed";
    EXPECT_EQ("launcher v1", Read("site/blobs/" + served.launcherHash));

    // A launcher built elsewhere takes the place of the copy of that name.
    Put("build/ArvenhalLauncher.exe", "launcher v2");
    options.launcherPath = Path("build/ArvenhalLauncher.exe");
    EXPECT_FALSE(Publish(options));
    EXPECT_NE(std::string::npos,
              problems.find("ArvenhalLauncher.exe: the game folder holds another launcher"))
        << problems;
    Put("game/ArvenhalLauncher.exe", "launcher v2");
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(Sha256Hex("launcher v2"), Served().launcherHash);
    EXPECT_EQ(std::vector<std::wstring>{L"Arvenhal.exe"}, ServedPaths());

    std::filesystem::remove(Path("game/ArvenhalLauncher.exe"));
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(std::vector<std::wstring>{L"Arvenhal.exe"}, ServedPaths());
    EXPECT_TRUE(Served().removals.empty());
    EXPECT_TRUE(SiteVerifies());

    std::filesystem::remove(Path("game/Arvenhal.exe"));
    Put("game/ArvenhalLauncher.exe", "launcher v2");
    options.launcherPath = Path("game/ArvenhalLauncher.exe");
    EXPECT_FALSE(Publish(options));
    EXPECT_NE(std::string::npos, problems.find("holds no file")) << problems;
    options.launcherPath = Path("build/ArvenhalLauncher.exe");
    EXPECT_FALSE(Publish(options));
    EXPECT_NE(std::string::npos, problems.find("holds no file")) << problems;
}

// Names the launcher uses for its own work in the game folder.
TEST_F(PublishTest, RefusesTheLaunchersWorkingNames) {
    struct Case {
        const char* file;
        const char* problemPart;
    };
    const Case cases[] = {
        {"data/pack.dat.part", "data/pack.dat.part: ends with \".part\""},
        {"ArvenhalLauncher.exe.new", "ArvenhalLauncher.exe.new: is where the launcher keeps an executable"},
        {"arvenhallauncher.EXE.OLD", "arvenhallauncher.EXE.OLD: is where the launcher keeps an executable"},
        {"ArvenhalLauncher.exe.tmp", "ArvenhalLauncher.exe.tmp: is where the launcher keeps an executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(root);
        Put("game/ArvenhalLauncher.exe", "launcher");
        Put("game/data/pack.dat", "pack");
        Put(std::string("game/") + c.file, "x");
        PublishOptions options = Options();
        options.launcherPath = Path("game/ArvenhalLauncher.exe");
        EXPECT_FALSE(Publish(options));
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_FALSE(Has("site"));
    }
}

// Stopping after the blobs (the process dies, the disk fills) leaves the
// previous release served, complete and valid.
TEST_F(PublishTest, StopAfterBlobsKeepsThePreviousRelease) {
    Put("game/a.dat", "first");
    ASSERT_TRUE(Publish()) << problems;
    std::string list = Read("site/manifest.txt"), signature = Read("site/manifest.sig");

    Put("game/a.dat", "second");
    PublishOptions options = Options();
    options.stopAt = PublishStop::AfterBlobs;
    EXPECT_FALSE(Publish(options));
    EXPECT_EQ(list, Read("site/manifest.txt"));
    EXPECT_EQ(signature, Read("site/manifest.sig"));
    EXPECT_TRUE(Has("site/blobs/" + Sha256Hex("second")));
    EXPECT_TRUE(SiteVerifies());
    EXPECT_EQ(1u, Served().serial);
}

// A stop between the two renames serves a new signature with the old list,
// which launchers refuse as unsigned; the next publication finishes the
// switch before doing anything else, even when it is itself refused.
TEST_F(PublishTest, NextPublicationFinishesAnInterruptedSwitch) {
    Put("game/a.dat", "first");
    ASSERT_TRUE(Publish()) << problems;
    Put("game/a.dat", "second");
    PublishOptions options = Options();
    options.stopAt = PublishStop::AfterSignature;
    EXPECT_FALSE(Publish(options));
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadPublicKey(kTestPublicKey, &key, &error));
    EXPECT_FALSE(VerifyListSignature(Read("site/manifest.txt"), Read("site/manifest.sig"), key.get()));
    EXPECT_TRUE(Has("site/manifest.txt.tmp"));
    EXPECT_TRUE(ListGzIsTheList()) << "the .gz switches after the signature, with the list";
    {
        SiteCheck check;
        EXPECT_FALSE(VerifySite(Path("site"), key.get(), 1, &check));
        ASSERT_EQ(1u, check.problems.size());
        EXPECT_NE(std::string::npos, check.problems[0].find("the next publish of this site finishes it"));
    }
    Put("site/blobs/.tmp-0123456789abcdef", "left over");

    options = Options();
    options.serial = 1;
    EXPECT_FALSE(Publish(options)) << "serial 1 is below the finished release's 2";
    ASSERT_EQ(1u, report.notes.size());
    EXPECT_NE(std::string::npos, report.notes[0].find("cut short"));
    EXPECT_EQ(2u, Served().serial);
    EXPECT_EQ(Sha256Hex("second"), Served().files[0].hash);
    EXPECT_FALSE(Has("site/manifest.txt.tmp"));
    EXPECT_FALSE(Has("site/manifest.txt.gz.tmp"));
    EXPECT_FALSE(Has("site/blobs/.tmp-0123456789abcdef"));
    EXPECT_TRUE(ListGzIsTheList());
    EXPECT_TRUE(SiteVerifies());

    ASSERT_TRUE(Publish()) << problems;
    EXPECT_EQ(3u, Served().serial);
}

// Each release's signature is also stored under its list's digest, and is
// there before the list: a stop right after the new manifest.sig leaves the
// new list waiting, its named signature already in place. Earlier releases'
// named signatures stay, and a publication's leftovers in the folder go.
TEST_F(PublishTest, EachSignatureIsNamedAfterItsListBeforeTheSwitch) {
    auto named = [&](const std::string& list) { return "site/signatures/" + Sha256Hex(list); };
    Put("game/a.dat", "first");
    ASSERT_TRUE(Publish()) << problems;
    const std::string firstList = Read("site/manifest.txt"), firstSignature = Read("site/manifest.sig");
    ASSERT_TRUE(Has(named(firstList)));
    EXPECT_EQ(firstSignature, Read(named(firstList)));

    Put("game/a.dat", "second");
    Put("site/signatures/.tmp-0123456789abcdef", "left over");
    PublishOptions options = Options();
    options.stopAt = PublishStop::AfterSignature;
    EXPECT_FALSE(Publish(options));
    const std::string pendingList = Read("site/manifest.txt.tmp");
    ASSERT_TRUE(Has(named(pendingList)));
    EXPECT_EQ(Read("site/manifest.sig"), Read(named(pendingList)));
    EXPECT_FALSE(Has("site/signatures/.tmp-0123456789abcdef"));

    Put("game/a.dat", "third");
    ASSERT_TRUE(Publish()) << problems;
    const std::string thirdList = Read("site/manifest.txt");
    EXPECT_EQ(3u, Served().serial);
    EXPECT_EQ(Read("site/manifest.sig"), Read(named(thirdList)));
    EXPECT_EQ(firstSignature, Read(named(firstList)));
    EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator(Path("site/signatures")), {}))
        << "one named signature per release, nothing else";
    EXPECT_TRUE(SiteVerifies());
}

// A site that an older tool published has no signatures folder: the next
// publication makes it and names the served signature too, which launchers
// holding that list ask for while caches still give it out. A served pair
// that does not verify under the key gets no name.
TEST_F(PublishTest, ASiteWithoutNamedSignaturesGetsThem) {
    Put("game/a.dat", "first");
    ASSERT_TRUE(Publish()) << problems;
    std::filesystem::remove_all(Path("site/signatures"));
    const std::string olderList = Read("site/manifest.txt"), olderSignature = Read("site/manifest.sig");

    Put("game/a.dat", "second");
    ASSERT_TRUE(Publish()) << problems;
    EXPECT_EQ(olderSignature, Read("site/signatures/" + Sha256Hex(olderList)));
    EXPECT_EQ(Read("site/manifest.sig"), Read("site/signatures/" + Sha256Hex(Read("site/manifest.txt"))));
    EXPECT_TRUE(SiteVerifies());

    const std::string forged = "version 1.0\nserial 40\nfile " + Sha256Hex("second") + " 6 a.dat\n";
    ServeList(forged, kOtherPrivateKey);
    Put("game/a.dat", "third");
    PublishOptions options = Options();
    options.serial = 41;
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_FALSE(Has("site/signatures/" + Sha256Hex(forged)));
    EXPECT_TRUE(SiteVerifies());
}

TEST_F(PublishTest, OnePublicationAtATime) {
    Put("game/a.dat", "a");
    ASSERT_TRUE(Publish()) << problems;
    int lock = -1;
    std::string error;
    ASSERT_TRUE(LockSite(Path("site"), &lock, &error)) << error;
    EXPECT_FALSE(Publish());
    EXPECT_NE(std::string::npos, problems.find("another publication")) << problems;
    UnlockSite(lock);
    EXPECT_TRUE(Publish()) << problems;
}

// A file that changes between hashing and storing must not be stored under
// the digest it no longer has.
TEST_F(PublishTest, BlobStoreRefusesContentThatIsNotItsDigest) {
    Put("site/blobs/.keep", "");
    Put("source.dat", Compressible());
    auto blobFolderEntries = [&] {
        return std::distance(std::filesystem::directory_iterator(Path("site/blobs")), {});
    };
    PendingBlob pending;
    std::string error;
    std::string wrong = Sha256Hex("something else");
    EXPECT_FALSE(WriteBlobTemporaries(Path("site"), Path("source.dat"), wrong, Compressible().size(), true,
                                      &pending, &error));
    EXPECT_NE(std::string::npos, error.find("source.dat: changed")) << error;
    EXPECT_EQ(1, blobFolderEntries()) << "temporaries left behind";

    std::string right = Sha256Hex(Compressible());
    ASSERT_TRUE(WriteBlobTemporaries(Path("site"), Path("source.dat"), right, Compressible().size(), true,
                                     &pending, &error))
        << error;
    EXPECT_FALSE(pending.blobTemp.empty());
    EXPECT_FALSE(pending.gzTemp.empty());
    EXPECT_FALSE(Has("site/blobs/" + right));
    Put("site/blobs/" + right + ".gz", "stale");
    ASSERT_TRUE(PlaceBlob(Path("site"), pending, &error)) << error;
    EXPECT_EQ(3, blobFolderEntries());
    EXPECT_EQ(Compressible(), Read("site/blobs/" + right));
    EXPECT_EQ(pending.gzSize, Read("site/blobs/" + right + ".gz").size());

    // Already there: nothing is written, the .gz size is reported.
    PendingBlob again;
    ASSERT_TRUE(WriteBlobTemporaries(Path("site"), Path("source.dat"), right, Compressible().size(), true,
                                     &again, &error));
    EXPECT_TRUE(again.blobTemp.empty());
    EXPECT_EQ(pending.gzSize, again.gzSize);

    // A new blob that gzip does not shrink removes a .gz left from before.
    Put("noise.dat", Noise(5000, 3));
    std::string noise = Sha256Hex(Noise(5000, 3));
    Put("site/blobs/" + noise + ".gz", "stale");
    ASSERT_TRUE(WriteBlobTemporaries(Path("site"), Path("noise.dat"), noise, 5000, true, &pending, &error));
    EXPECT_TRUE(pending.gzTemp.empty());
    ASSERT_TRUE(PlaceBlob(Path("site"), pending, &error));
    EXPECT_FALSE(Has("site/blobs/" + noise + ".gz"));

    // Without gzip forms: none written, none reported.
    PendingBlob plain;
    ASSERT_TRUE(WriteBlobTemporaries(Path("site"), Path("source.dat"), right, Compressible().size(), false,
                                     &plain, &error));
    EXPECT_EQ(0u, plain.gzSize);
    Put("other.dat", Compressible() + "x");
    ASSERT_TRUE(WriteBlobTemporaries(Path("site"), Path("other.dat"), Sha256Hex(Compressible() + "x"),
                                     Compressible().size() + 1, false, &plain, &error));
    EXPECT_TRUE(plain.gzTemp.empty());
    DiscardBlob(plain);
    EXPECT_EQ(4, blobFolderEntries());
}

} // namespace

// A large file is cut into chunks stored once each beside its whole blob,
// with an index that rebuilds it byte for byte; the next release stores only
// the chunks that changed and says what a player of the previous one fetches.
TEST_F(PublishTest, LargeFilesAreCutIntoChunksAndThePatchIsPriced) {
    const std::string world = Noise(3 << 20, 1) + std::string(500000, '\0');
    Put("game/small.txt", Compressible());
    Put("game/data/world.pak", world);
    ASSERT_TRUE(Publish()) << problems;
    Manifest first = Served();
    ASSERT_EQ(first.chunkIndexes.size(), 1u);
    const ChunkIndexRef ref = first.chunkIndexes.at(Sha256Hex(world));
    ChunkIndex index;
    ASSERT_TRUE(ReadSiteChunkIndex(Path("site"), ref, world.size(), &index));
    std::string rebuilt;
    bool deflated = false;
    for (const ChunkEntry& c : index.chunks) {
        const std::string stored = Read("site/chunks/" + HexFromChunkDigest(c.digest));
        ASSERT_EQ(stored.size(), c.storedSize);
        std::string bytes(c.size, '\0');
        uLongf length = c.size;
        if (c.storedSize < c.size) {
            deflated = true;
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                                 reinterpret_cast<const Bytef*>(stored.data()), stored.size()),
                      Z_OK);
        } else {
            bytes = stored;
        }
        rebuilt += bytes;
    }
    EXPECT_TRUE(rebuilt == world);
    EXPECT_TRUE(deflated) << "the zeros are stored deflated";
    EXPECT_EQ(report.chunkedFiles, 1u);
    EXPECT_FALSE(report.patch.known) << "nobody has a release yet";
    EXPECT_TRUE(SiteVerifies());

    std::string next = world;
    next.replace(1 << 20, 4096, Noise(4096, 2));
    Put("game/data/world.pak", next);
    std::vector<std::string> said;
    PublishOptions options = Options();
    options.say = [&](const std::string& line) { said.push_back(line); };
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_LE(report.chunksWritten, 3u);
    EXPECT_GT(report.chunksKept, 40u);
    EXPECT_TRUE(report.patch.known);
    EXPECT_EQ(report.patch.patchedFiles, 1u);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(
        said[0],
        "against serial 1: 0 files added (0.0 MB), 1 changed (3.6 MB), 0 removed (0.0 MB), 1 unchanged");
    EXPECT_EQ(said.back().rfind("a player with serial 1 fetches ", 0), 0u) << said.back();
    EXPECT_TRUE(SiteVerifies());

    // The chunks new in this release list their pieces, and the price counts
    // the changed pieces alone (from the first release's pieces, kept by
    // the tool: every chunk of it has them there).
    std::set<ChunkDigest> before;
    for (const ChunkEntry& c : index.chunks)
        before.insert(c.digest);
    const ChunkIndexRef nextRef = Served().chunkIndexes.at(Sha256Hex(next));
    ASSERT_TRUE(ReadSiteChunkIndex(Path("site"), nextRef, next.size(), &index));
    for (const ChunkEntry& c : index.chunks)
        EXPECT_EQ(c.pieceCount > 0, !before.contains(c.digest)) << c.offset;
    ChunkIndex all;
    ASSERT_TRUE(ReadSitePieces(Path("site"), Sha256Hex(world), world.size(), &all));
    EXPECT_TRUE(std::all_of(all.chunks.begin(), all.chunks.end(),
                            [](const ChunkEntry& c) { return c.pieceCount > 0; }));
    EXPECT_GE(report.patch.bytes, nextRef.size + 4096);
    EXPECT_LT(report.patch.bytes, nextRef.size + 4096 + 2 * kPieceSizes.maxSize);
    EXPECT_GE(report.patch.requests, 2u);

    // A damaged chunk is named by verify.
    const std::string victim = "site/chunks/" + HexFromChunkDigest(index.chunks[2].digest);
    std::string spoiled = Read(victim);
    spoiled[10] ^= 1;
    Put(victim, spoiled);
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadPublicKey(kTestPublicKey, &key, &error));
    SiteCheck check;
    EXPECT_FALSE(VerifySite(Path("site"), key.get(), 2, &check));
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_NE(check.problems[0].find(victim), std::string::npos) << check.problems[0];
}

// What looks like a mistake is refused, named, until --yes says it is meant;
// nothing is written before that.
TEST_F(PublishTest, ReleasesThatLookLikeMistakesNeedYes) {
    Put("game/Arvenhal.exe", "game v1");
    Put("build/ArvenhalLauncher.exe", "launcher v1");
    Put("game/data/a.pak", std::string(4000, 'a'));
    Put("game/data/b.pak", std::string(3000, 'b'));
    PublishOptions first = Options();
    first.launcherPath = Path("build/ArvenhalLauncher.exe");
    ASSERT_TRUE(Publish(first)) << problems;
    Put("game/data/b.pak", std::string(3000, 'B'));
    ASSERT_TRUE(Publish(first)) << problems; // serial 2
    const std::string serial2 = Read("site/manifest.txt");
    Put("game/data/b.pak", std::string(3000, 'b')); // serial 1's content again

    struct Case {
        const char* name;
        std::function<void(PublishOptions*)> change;
        const char* named;
    } const cases[] = {
        {"the data folder given as the game", [&](PublishOptions* o) { o->gameFolder = Path("game/data"); },
         "would be removed from every player's game folder: is --game the whole game folder?"},
        {"the launcher forgotten", [](PublishOptions* o) { o->launcherPath.clear(); },
         "launchers would no longer be updated"},
        {"an older release again", [](PublishOptions*) {},
         "these are the files of serial 1, an older release"},
    };
    for (const Case& c : cases) {
        PublishOptions options = first;
        options.yes = false;
        c.change(&options);
        EXPECT_FALSE(Publish(options)) << c.name;
        EXPECT_NE(problems.find(c.named), std::string::npos) << c.name << ": " << problems;
        EXPECT_NE(problems.find("--yes"), std::string::npos) << c.name;
        EXPECT_EQ(Read("site/manifest.txt"), serial2) << c.name << ": nothing switched";
    }
    PublishOptions data = first;
    data.yes = false;
    data.gameFolder = Path("game/data");
    EXPECT_FALSE(Publish(data));
    EXPECT_NE(problems.find("Arvenhal.exe, a program at the top of the game folder in serial 2"),
              std::string::npos)
        << problems;

    // Meant: published.
    PublishOptions back = first;
    ASSERT_TRUE(Publish(back)) << problems;
    EXPECT_EQ(Served().serial, 3u);
}

TEST_F(PublishTest, NothingChangedPublishesNothingAndADryRunWritesNothing) {
    Put("game/a.dat", "a");
    Put("game/big.pak", std::string(50000, 'x'));
    ASSERT_TRUE(Publish()) << problems;
    const std::string served = Read("site/manifest.txt");
    std::vector<std::string> said;
    PublishOptions options = Options();
    options.yes = false;
    options.say = [&](const std::string& line) { said.push_back(line); };
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_TRUE(report.wroteNothing);
    EXPECT_EQ(Read("site/manifest.txt"), served);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "nothing changed since serial 1: nothing was published");

    // A dry run says what would change, names the largest, and writes nothing.
    Put("game/new.pak", std::string(70000, 'n'));
    Put("game/a.dat", "A");
    std::filesystem::remove(Path("game/big.pak"));
    said.clear();
    options.dryRun = true;
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_TRUE(report.wroteNothing);
    EXPECT_EQ(Read("site/manifest.txt"), served);
    EXPECT_FALSE(std::filesystem::exists(Path("site/blobs/" + Sha256Hex(std::string(70000, 'n')))));
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[0], "against serial 1: 1 files added (0.1 MB), 1 changed (0.0 MB), 1 removed (0.1 MB), 0 "
                       "unchanged");
    EXPECT_EQ(said[1], "  + new.pak (0.1 MB)");
    EXPECT_EQ(said[2], "  - big.pak (0.1 MB)");
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "players on serial 1 download at most 0.1 MB (the added and changed files whole; "
                        "publishing prices the patch by chunks)"),
              said.end());
    EXPECT_EQ(said.back(), "dry run: nothing was written");
}

// A folder that holds no release becomes a site only when asked: a mistyped
// --site must not start a site at serial 1 that no launcher asks.
TEST_F(PublishTest, ANewSiteIsStartedOnlyWhenAsked) {
    Put("game/a.dat", "a");
    PublishOptions options = Options();
    options.newSite = false;
    EXPECT_FALSE(Publish(options));
    EXPECT_NE(problems.find("holds no release; give --new-site"), std::string::npos) << problems;
    EXPECT_FALSE(std::filesystem::exists(Path("site")));
    options.newSite = true;
    ASSERT_TRUE(Publish(options)) << problems;
    options.newSite = false;
    Put("game/b.dat", "b");
    EXPECT_TRUE(Publish(options)) << problems;
}

// Another key than the one that signed the site's releases is refused with
// both keys named, and the refusal proposes nothing that would leave players
// behind (no --serial).
TEST_F(PublishTest, AnotherKeyIsRefusedNamingBothKeys) {
    Put("game/a.dat", "a");
    ASSERT_TRUE(Publish()) << problems;
    Put("game/b.dat", "b");
    PublishOptions options = Options();
    options.yes = false;
    options.privateKeyPath = kOtherPrivateKey;
    EXPECT_FALSE(Publish(options));
    SigningKey mine, other;
    std::string error;
    ASSERT_TRUE(LoadPrivateKey(kTestPrivateKey, &mine, &error));
    ASSERT_TRUE(LoadPrivateKey(kOtherPrivateKey, &other, &error));
    EXPECT_NE(problems.find("serial 1 was signed by key " + KeyFingerprint(mine.get())), std::string::npos)
        << problems;
    EXPECT_NE(problems.find("--key is key " + KeyFingerprint(other.get())), std::string::npos) << problems;
    EXPECT_EQ(problems.find("--serial"), std::string::npos) << problems;
    EXPECT_NE(KeyFingerprint(mine.get()), KeyFingerprint(other.get()));
}
