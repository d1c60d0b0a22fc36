#include "update/update_worker.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "platform/window.h"
#include "update/http_client.h"
#include "update/install_state.h"
#include "update/key_statements_test_support.h"
#include "update/list_fetch.h"
#include "update/manifest_check.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <mutex>
#include <thread>

namespace {

const std::string kKey = ARVENHAL_SOURCE_DIR "/tests/keys/test-signing-private.pem";
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kBase = L"https://updates.example/live/";
const std::wstring kLog = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";

// What the window saw: each status-changed post with the phase at that moment.
std::mutex g_seenLock;
std::vector<int> g_phases;
std::vector<uint32_t> g_messages;

void Observe(uint32_t message) {
    if (message == plat::kMsgStatusChanged) StatusNoticeTaken(); // as the window does
    UpdateStatus s = CopyUpdateStatus();
    std::lock_guard g(g_seenLock);
    g_messages.push_back(message);
    if (message == plat::kMsgStatusChanged &&
        (g_phases.empty() || g_phases.back() != static_cast<int>(s.phase) ||
         s.phase == UpdatePhase::CheckingFiles))
        g_phases.push_back(static_cast<int>(s.phase));
}

std::string FileLine(const std::string& content, const std::string& path) {
    return "file " + fake::Sha256Hex(content) + " " + std::to_string(content.size()) + " " + path + "\n";
}

class UpdateWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetUpdateEngineForTest(kGame, kBase);
        g_status.serverState = ServerState::Online;
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
        fake::PutFolder(L"C:\\Games\\Arvenhal");
        static const plat::WindowEvents events{};
        plat::MainWindowSpec spec{L"ArvenhalLauncher", L"Arvenhal", 0, 0, 960, 560, 16, &events};
        g_testRun.window = plat::CreateMainWindow(spec);
        std::lock_guard g(g_seenLock);
        g_phases.clear();
        g_messages.clear();
        fake::OnPost(Observe);
    }
    void TearDown() override {
        fake::OnPost(nullptr);
        g_shutdownRequested = false;
    }
    void Serve(const std::string& list, const std::string& signature) {
        fake::SetResponse(kBase + L"manifest.txt", {200, list});
        fake::SetResponse(kBase + L"manifest.sig", {200, signature});
    }
    void ServeSigned(const std::string& list) { Serve(list, fake::SignP256(kKey, list)); }
    void ServeBlob(const std::string& content) {
        fake::SetResponse(kBase + L"blobs/" + WideFromUtf8(fake::Sha256Hex(content)), {200, content});
    }
    std::string File(const std::wstring& relative) {
        std::string bytes = "<missing>";
        fake::GetFile(kGame + relative, &bytes);
        return bytes;
    }
    std::string Log() {
        std::string bytes;
        fake::GetFile(kLog, &bytes);
        return bytes;
    }
    std::vector<int> Phases() {
        std::lock_guard g(g_seenLock);
        return g_phases;
    }
    std::vector<uint32_t> Messages() {
        std::lock_guard g(g_seenLock);
        return g_messages;
    }
};

const std::string kTwoFiles =
    "version 1.2\nserial 5\n" + FileLine("hello", "data/a.dat") + FileLine("world", "b.dat");

// kTwoFiles served with entity tags ("list-5", "sig-5") and installed by a
// clean run, which keeps the pair in launcher.list.
void InstallTwoFilesServedWithTags() {
    fake::FakeResponse list{200, kTwoFiles}, sig{200, fake::SignP256(kKey, kTwoFiles)};
    list.etag = L"\"list-5\"";
    sig.etag = L"\"sig-5\"";
    fake::SetResponse(kBase + L"manifest.txt", list);
    fake::SetResponse(kBase + L"manifest.sig", sig);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    ASSERT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
}

} // namespace

TEST_F(UpdateWorkerTest, UpToDateFolderPublishesCheckPerFileThenUpToDate) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    EXPECT_EQ(Phases(), (std::vector<int>{0, 1, 1, 3}));
    std::vector<uint32_t> m = Messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], plat::kMsgStatusChanged);
    EXPECT_EQ(m.back(), plat::kMsgReloadNotes);
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.version, L"1.2");
    EXPECT_EQ(s.item, L"");
    EXPECT_EQ(s.serverState, ServerState::Online);
    EXPECT_FALSE(g_workerRunning);
    EXPECT_EQ(File(L"launcher.serial"), "5");
    EXPECT_EQ(ParseInstallState(File(L"launcher.state")).size(), 2u);

    // The next run trusts the saved state and opens no game file.
    int opened = fake::OpenForReadCount();
    RunUpdate(g_testRun);
    // launcher.list, launcher.serial, lists.cfg and launcher.state only
    EXPECT_EQ(fake::OpenForReadCount(), opened + 4);
}

TEST_F(UpdateWorkerTest, DownloadsWhatDiffersAndAppliesRemovals) {
    ServeSigned(kTwoFiles + "remove old.dat\n");
    ServeBlob("hello");
    ServeBlob("world");
    fake::PutFile(kGame + L"b.dat", "WORLD");
    fake::PutFile(kGame + L"old.dat", "x");
    RunUpdate(g_testRun);
    EXPECT_EQ(Phases(), (std::vector<int>{0, 1, 1, 2, 3}));
    EXPECT_EQ(File(L"data\\a.dat"), "hello");
    EXPECT_EQ(File(L"b.dat"), "world");
    EXPECT_FALSE(fake::Exists(kGame + L"old.dat"));
    InstallState state = ParseInstallState(File(L"launcher.state"));
    EXPECT_EQ(state[L"b.dat"].sha256, fake::Sha256Hex("world"));
    EXPECT_DOUBLE_EQ(CopyUpdateStatus().done, 10.0);
    // One session carried the list, its signature and both blobs, and was
    // closed with the run.
    EXPECT_EQ(fake::RequestLog().size(), 4u);
    EXPECT_EQ(fake::SessionsOpened(), 1);
    EXPECT_EQ(fake::SessionsOpen(), 0);
    EXPECT_EQ(fake::RequestsWithoutSession(), 0);
    // The log names the server, and what the run changed.
    EXPECT_NE(Log().find(Utf8FromWide(L"mise \u00E0 jour depuis " + kBase)), std::string::npos) << Log();
    EXPECT_NE(Log().find(Utf8FromWide(L"\u00E0 jour : s\u00E9rie 0 \u2192 5, 2 fichier(s), 10 octets "
                                      L"t\u00E9l\u00E9charg\u00E9s")),
              std::string::npos)
        << Log();
}

// The list and signature of the last accepted run are kept with their
// entity tags; the next run names them, and the server's 304 lets it reuse
// them, verified again. A kept copy that no longer verifies (damaged here,
// or a cache pairing two releases) makes the run ask for the signature named
// after the list, then, from a site without such names, once more past
// every cache; the fresh pair replaces it.
TEST_F(UpdateWorkerTest, KeptListIsRevalidatedAndReusedOnNotModified) {
    ASSERT_NO_FATAL_FAILURE(InstallTwoFilesServedWithTags());
    const std::string kept = File(L"launcher.list");
    EXPECT_NE(kept.find(kTwoFiles), std::string::npos);

    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    std::vector<fake::LoggedRequest> asked = fake::RequestDetails();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].request.ifNoneMatch, L"\"list-5\"");
    EXPECT_EQ(asked[3].request.ifNoneMatch, L"\"sig-5\"");
    EXPECT_EQ(File(L"launcher.list"), kept);

    std::string damaged = kept;
    damaged.replace(damaged.find("version 1.2"), 11, "version 6.6");
    fake::PutFile(kGame + L"launcher.list", damaged);
    RunUpdate(g_testRun);
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::UpToDate);
    EXPECT_EQ(s.version, L"1.2");
    asked = fake::RequestDetails();
    ASSERT_EQ(asked.size(), 9u);
    EXPECT_EQ(asked[6].url, kBase + L"signatures/" +
                                WideFromUtf8(fake::Sha256Hex(damaged.substr(damaged.find("version")))));
    for (size_t i : {7u, 8u}) {
        EXPECT_TRUE(asked[i].request.bypassCaches);
        EXPECT_EQ(asked[i].request.ifNoneMatch, L"");
    }
    EXPECT_NE(Log().find("liste et signature discordantes"), std::string::npos);
    EXPECT_EQ(File(L"launcher.list"), kept);
}

// A cache pairing the list of one release with the signature of the last:
// the signature named after the list mends it without passing any cache.
TEST_F(UpdateWorkerTest, SignatureNamedAfterTheListMendsACachePairingTwoReleases) {
    const std::string older = "version 1.1\nserial 4\n" + FileLine("hello", "data/a.dat");
    fake::FakeResponse sig{200, fake::SignP256(kKey, older)};
    sig.etag = L"\"sig-4\"";
    fake::SetResponse(kBase + L"manifest.txt", {200, kTwoFiles});
    fake::SetResponse(kBase + L"manifest.sig", sig);
    fake::SetResponse(kBase + L"signatures/" + WideFromUtf8(fake::Sha256Hex(kTwoFiles)),
                      {200, fake::SignP256(kKey, kTwoFiles)});
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    for (const fake::LoggedRequest& asked : fake::RequestDetails())
        EXPECT_FALSE(asked.request.bypassCaches) << Utf8FromWide(asked.url);
    FetchedFileList kept;
    ASSERT_TRUE(LoadKeptFileList(kGame, &kept));
    EXPECT_EQ(kept.list, kTwoFiles);
    EXPECT_EQ(kept.signatureTag, L"") << "manifest.sig's tag belongs to the other signature";
}

// The anti-rollback floor is kept in the user data folder too, with the
// digest of the list accepted under it. What a replay or a rewritten game
// folder tries, and what the run does: a refusal changes no game file, and
// a kept copy that stood in for the server's answer is dropped and both
// files are fetched whole, which brings the current release.
TEST_F(UpdateWorkerTest, ReplaysAndRollbacksOfTheRecordsAreRefused) {
    const std::string other = "version 1.2b\nserial 5\n" + FileLine("HELLO", "data/a.dat");
    const std::string older = "version 1.1\nserial 4\n" + FileLine("hello", "data/a.dat");
    const std::wstring listsCfg = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\lists.cfg";
    struct Case {
        const char* name;
        std::function<void()> tamper; // after release 5 is installed
        std::string served;           // the list the server then sends (signed)
        int phase;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"another list signed with the same serial", [] {}, other, 5,
         "liste diff\xC3\xA9rente de celle install\xC3\xA9"
         "e sous le m\xC3\xAAme num\xC3\xA9ro : refus\xC3\xA9"
         "e"},
        {"the same list again", [] {}, kTwoFiles, 3, "\xC3\xA0 jour"},
        {"launcher.serial deleted, an older list served",
         [&] { plat::DeleteFileAt(kGame + L"launcher.serial"); }, older, 5,
         "liste plus ancienne que la version install\xC3\xA9"},
        {"lists.cfg deleted, an older list served", [&] { plat::DeleteFileAt(listsCfg); }, older, 5,
         "liste plus ancienne que la version install\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        SetUp();
        ServeSigned(kTwoFiles);
        fake::PutFile(kGame + L"data\\a.dat", "hello");
        fake::PutFile(kGame + L"b.dat", "world");
        RunUpdate(g_testRun);
        ASSERT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
        std::string floor;
        ASSERT_TRUE(fake::GetFile(listsCfg, &floor));
        EXPECT_EQ(floor, "5 " + fake::Sha256Hex(kTwoFiles) + " C:\\Games\\Arvenhal\\\n");
        c.tamper();
        ServeSigned(c.served);
        RunUpdate(g_testRun);
        EXPECT_EQ(static_cast<int>(CopyUpdateStatus().phase), c.phase);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        EXPECT_EQ(File(L"data\\a.dat"), "hello");
        const std::string serial = File(L"launcher.serial");
        EXPECT_TRUE(serial == "5" || serial == "<missing>") << serial; // a refusal writes nothing
    }
}

// Release 5 installed, then its records rewritten: launcher.list holds
// release 4's signed list with the current entity tags (so the server
// answers 304 and the kept bytes stand in), and launcher.serial is gone.
// The floor in the user data folder refuses release 4; the kept copy is
// dropped, both files come again whole, and the run stays on release 5.
TEST_F(UpdateWorkerTest, AKeptCopyRewrittenToAnOlderReleaseIsDroppedAndFetchedAgain) {
    const std::string older = "version 1.1\nserial 4\n" + FileLine("hello", "data/a.dat");
    ASSERT_NO_FATAL_FAILURE(InstallTwoFilesServedWithTags());
    FetchedFileList planted;
    ASSERT_TRUE(LoadKeptFileList(kGame, &planted));
    planted.list = older;
    planted.signature = fake::SignP256(kKey, older);
    ASSERT_TRUE(KeepFileList(kGame, planted));
    plat::DeleteFileAt(kGame + L"launcher.serial");
    const size_t before = fake::RequestDetails().size();

    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    EXPECT_EQ(CopyUpdateStatus().version, L"1.2");
    const std::vector<fake::LoggedRequest> asked = fake::RequestDetails();
    ASSERT_EQ(asked.size(), before + 4);
    EXPECT_EQ(asked[before].request.ifNoneMatch, L"\"list-5\"");
    EXPECT_EQ(asked[before + 2].request.ifNoneMatch, L"") << "fetched whole";
    EXPECT_EQ(asked[before + 3].request.ifNoneMatch, L"");
    EXPECT_NE(Log().find("copie gard\xC3\xA9"
                         "e de la liste refus\xC3\xA9"
                         "e"),
              std::string::npos);
    EXPECT_EQ(File(L"launcher.serial"), "5");
    FetchedFileList kept;
    ASSERT_TRUE(LoadKeptFileList(kGame, &kept));
    EXPECT_EQ(kept.list, kTwoFiles);
}

// A site whose lists carry key statements: the list's signature is the
// online key's, named after the list, and manifest.sig (what launchers
// without statements check) is signed by the root. Each step serves a list
// and says what the run ends in; the game folder and its records move only
// with an accepted list.
TEST_F(UpdateWorkerTest, ListsFollowTheNewestKeyStatementAndNeverGoBack) {
    const std::wstring keysCfg = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\keys.cfg";
    const std::string leakedOnly = TestStatement(1, "test-signing", {"other-test"});
    const std::string revoked = TestStatement(2, "test-signing", {"online-test"});
    const std::string toNextRoot =
        TestStatement(3, "next-root-test", {"online-test"}, {"test-signing", "next-root-test"});
    struct Step {
        const char* name;
        uint64_t serial;
        std::vector<std::string> statements; // the list's keys lines
        std::string signer;                  // of signatures/<digest>.online
        int phase;
        const wchar_t* logged;
        uint64_t remembered; // the newest statement keys.cfg holds afterwards
    };
    const std::vector<Step> steps = {
        {"the first statement",
         5,
         {leakedOnly},
         "other-test",
         3,
         L"d\u00E9claration de cl\u00E9s 1 lue : cl\u00E9s de liste ",
         1},
        {"the key leaks: the next statement names another",
         6,
         {revoked},
         "online-test",
         3,
         L"d\u00E9claration de cl\u00E9s 2 lue",
         2},
        {"the leaked key with its old statement",
         7,
         {leakedOnly},
         "other-test",
         5,
         L"liste des fichiers non sign\u00E9",
         2},
        {"the leaked key with a statement it signed itself",
         7,
         {TestStatement(9, "test-signing", {"other-test"}, {"other-test"})},
         "other-test",
         5,
         L"d\u00E9claration de cl\u00E9s 9 refus\u00E9e : non sign\u00E9e par la cl\u00E9 racine en vigueur",
         2},
        {"the root without a statement", 7, {}, "", 5, L"liste des fichiers non sign\u00E9", 2},
        {"the root moves", 8, {toNextRoot}, "online-test", 3, L"nouvelle cl\u00E9 racine", 3},
        {"the old root after the move",
         9,
         {TestStatement(4, "test-signing", {"other-test"})},
         "other-test",
         5,
         L"d\u00E9claration de cl\u00E9s 4 refus\u00E9",
         3},
    };
    uint64_t installed = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string content = "release " + std::to_string(step.serial);
        std::string list =
            "version 1." + std::to_string(step.serial) + "\nserial " + std::to_string(step.serial) + "\n";
        for (const std::string& statement : step.statements)
            list += statement + "\n";
        list += FileLine(content, "data/a.dat");
        Serve(list, fake::SignP256(kKey, list));
        if (!step.signer.empty())
            fake::SetResponse(kBase + OnlineSignatureName(fake::Sha256Hex(list)),
                              {200, fake::SignP256(TestKeyPath(step.signer), list)});
        ServeBlob(content);
        fake::PutFile(kLog, "");
        RunUpdate(g_testRun);
        EXPECT_EQ(static_cast<int>(CopyUpdateStatus().phase), step.phase);
        EXPECT_NE(Log().find(Utf8FromWide(step.logged)), std::string::npos) << Log();
        if (step.phase == 3) installed = step.serial;
        EXPECT_EQ(File(L"data\\a.dat"), "release " + std::to_string(installed));
        EXPECT_EQ(File(L"launcher.serial"), std::to_string(installed));
        std::string remembered;
        ASSERT_TRUE(fake::GetFile(keysCfg, &remembered));
        const std::vector<std::string_view> lines = KeyStatementLines(remembered);
        KeyStatement newest;
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(ParseKeyStatement(lines.back(), &newest));
        EXPECT_EQ(newest.number, step.remembered);
    }
    // The chain kept through the move: the statement that moved the root.
    std::string remembered;
    ASSERT_TRUE(fake::GetFile(keysCfg, &remembered));
    EXPECT_EQ(remembered, toNextRoot + "\n");
}

// A keyed list that did not change costs one small answer: its signature is
// named after it, so the kept one stands. A keys.cfg that is there but
// cannot be read refuses the list rather than forget a revocation.
TEST_F(UpdateWorkerTest, AKeyedListKeptIsAskedForAloneAndAnUnreadableRecordRefuses) {
    const std::string list = "version 1.2\nserial 5\n" + TestStatement(1, "test-signing", {"online-test"}) +
                             "\n" + FileLine("hello", "data/a.dat");
    fake::FakeResponse served{200, list};
    served.etag = L"\"list-5\"";
    fake::SetResponse(kBase + L"manifest.txt", served);
    fake::SetResponse(kBase + OnlineSignatureName(fake::Sha256Hex(list)),
                      {200, fake::SignP256(TestKeyPath("online-test"), list)});
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    RunUpdate(g_testRun);
    ASSERT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    EXPECT_EQ(fake::RequestLog(),
              (std::vector<std::wstring>{kBase + L"manifest.txt",
                                         kBase + OnlineSignatureName(fake::Sha256Hex(list))}));

    const size_t before = fake::RequestDetails().size();
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    const std::vector<fake::LoggedRequest> asked = fake::RequestDetails();
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked[before].request.ifNoneMatch, L"\"list-5\"");

    const std::wstring keysCfg = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\keys.cfg";
    fake::HoldOpen(keysCfg, true, plat::kShareNone);
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::Failed);
    EXPECT_NE(Log().find("keys.cfg illisible : liste refus\xC3\xA9"), std::string::npos);
    fake::ReleaseHeld();
}

// The update server down: the list and its signature come from a mirror
// that the kept list names (or launcher.cfg adds), through the same checks,
// and the files from there too. A mirror's list signed by another key is
// refused as any list is.
TEST_F(UpdateWorkerTest, TheListComesFromAMirrorWhenTheServerIsDown) {
    const std::wstring mirror = L"https://mirror.example/live/";
    const std::string list = kTwoFiles + "mirror https://mirror.example/live/\n";
    ServeSigned(list);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    ASSERT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);

    const std::string next = "version 1.3\nserial 6\nmirror https://mirror.example/live/\n" +
                             FileLine("hello", "data/a.dat") + FileLine("again", "b.dat");
    fake::FakeResponse down{200, ""};
    down.unreachable = true;
    fake::SetResponse(kBase + L"manifest.txt", down);
    fake::SetResponse(mirror + L"manifest.txt", {200, next});
    fake::SetResponse(mirror + L"manifest.sig", {200, fake::SignP256(kKey, next)});
    fake::SetResponse(mirror + L"blobs/" + WideFromUtf8(fake::Sha256Hex("again")), {200, "again"});
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate) << Log();
    EXPECT_EQ(File(L"b.dat"), "again");
    EXPECT_EQ(File(L"launcher.serial"), "6");
    EXPECT_NE(Log().find("demand\xC3\xA9"
                         "e au miroir https://mirror.example/live/"),
              std::string::npos);

    // launcher.cfg's mirror, whose list another key signed: refused.
    const std::wstring other = L"https://other.example/";
    g_testRun.mirrorUrls = {other};
    fake::SetResponse(mirror + L"manifest.txt", down);
    const std::string forged = "version 9\nserial 9\n" + FileLine("evil", "b.dat");
    fake::SetResponse(other + L"manifest.txt", {200, forged});
    fake::SetResponse(
        other + L"manifest.sig",
        {200, fake::SignP256(ARVENHAL_SOURCE_DIR "/tests/keys/other-test-private.pem", forged)});
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::Failed);
    EXPECT_EQ(File(L"b.dat"), "again");
    g_testRun.mirrorUrls.clear();
}

// A list past its expiry (a frozen mirror's) updates nothing: phase 5 with
// its own reason, nothing recorded, the kept copy dropped, the game as it
// was. Within a day of the date the list is still followed.
TEST_F(UpdateWorkerTest, AnExpiredListUpdatesNothing) {
    const uint64_t now = 1'800'000'000;
    fake::SetSystemTime((now + 11'644'473'600ull) * 10'000'000ull);
    struct Case {
        uint64_t expires;
        int phase;
    } const cases[] = {{now - 3 * 86'400, 5}, {now - 86'000, 3}, {now + 30 * 86'400, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expires);
        fake::Reset();
        SetUp();
        fake::SetSystemTime((now + 11'644'473'600ull) * 10'000'000ull);
        fake::PutFile(kGame + L"launcher.serial", "4");
        fake::PutFile(kGame + L"data\\a.dat", "old");
        ServeSigned(kTwoFiles + "expires " + std::to_string(c.expires) + "\n");
        ServeBlob("hello");
        ServeBlob("world");
        RunUpdate(g_testRun);
        EXPECT_EQ(static_cast<int>(CopyUpdateStatus().phase), c.phase);
        if (c.phase != 5) {
            EXPECT_EQ(File(L"data\\a.dat"), "hello");
            continue;
        }
        EXPECT_EQ(CopyUpdateStatus().error, UpdateError{UpdateErrorKind::ExpiredList});
        EXPECT_NE(Log().find("liste des fichiers expir\xC3\xA9"
                             "e depuis le 2027-01-12 : refus\xC3\xA9"
                             "e"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(File(L"data\\a.dat"), "old");
        EXPECT_EQ(File(L"launcher.serial"), "4");
        EXPECT_FALSE(fake::Exists(kGame + L"launcher.list"));
        EXPECT_TRUE(fake::RequestLog().size() == 2u) << "no blob asked for";
    }
}

// A link inside the game folder (a symbolic link, a junction: a reparse
// point) on the way to a file to download or remove: the run writes and
// removes nothing and says why. The game folder itself may be a link.
TEST_F(UpdateWorkerTest, LinksInsideTheGameFolderRefuseTheRun) {
    struct Case {
        const char* name;
        std::wstring link; // made a reparse point, relative to the game folder ("" for none)
        bool refused;
    } const cases[] = {
        {"a folder of a download", L"data", true},
        {"a folder of a removal", L"old", true},
        {"a file to download", L"b.dat", true},
        {"the game folder itself", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        SetUp();
        ServeSigned(kTwoFiles + "remove old/x.dat\n");
        ServeBlob("hello");
        ServeBlob("world");
        fake::PutFile(kGame + L"data\\a.dat", "HELLO");
        fake::PutFile(kGame + L"b.dat", "WORLD");
        fake::PutFile(kGame + L"old\\x.dat", "x");
        const std::wstring link = c.link.empty() ? L"C:\\Games\\Arvenhal" : kGame + c.link;
        plat::FileInfo info;
        ASSERT_TRUE(plat::GetFileInfo(link, &info));
        ASSERT_TRUE(plat::SetFileAttributesTo(link, info.attributes | plat::kAttrReparsePoint));
        RunUpdate(g_testRun);
        if (!c.refused) {
            EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
            EXPECT_EQ(File(L"data\\a.dat"), "hello");
            continue;
        }
        EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::Failed);
        EXPECT_EQ(CopyUpdateStatus().error, UpdateError{UpdateErrorKind::LinkInGameFolder});
        EXPECT_NE(Log().find("lien dans le dossier du jeu : "), std::string::npos) << Log();
        EXPECT_EQ(File(L"data\\a.dat"), "HELLO");
        EXPECT_EQ(File(L"b.dat"), "WORLD");
        EXPECT_EQ(File(L"old\\x.dat"), "x");
        for (const std::wstring& file : fake::ListFiles())
            EXPECT_FALSE(file.ends_with(L".part")) << Utf8FromWide(file);
    }
}

struct FailedRun {
    const char* name;
    void (*serve)(UpdateWorkerTest*);
    int phase;
    std::wstring error;
    const char* logLine;
};

TEST_F(UpdateWorkerTest, FailuresEndInTheirPhaseWithoutNotesReload) {
    fake::PutFile(kGame + L"launcher.serial", "5");
    std::string older = "version 1.1\nserial 4\n" + FileLine("hello", "a.dat");
    std::string noVersion = "serial 6\n" + FileLine("hello", "a.dat");
    std::string launcherFile = "version 1.3\nserial 6\n" + FileLine("1", "Launcher.Serial");
    struct Case {
        const char* name;
        std::string list, sig;
        bool reachable;
        int phase;
        std::wstring error;
        std::string logLine;
    } const cases[] = {
        {"unreachable", "", "", false, 4, L"serveur de mise \u00E0 jour injoignable",
         "liste des fichiers injoignable : serveur de mise \xC3\xA0 jour injoignable"},
        {"bad signature", kTwoFiles, std::string(64, 'x'), true, 5, L"liste des fichiers non sign\u00E9e",
         "liste des fichiers non sign\xC3\xA9"
         "e : refus\xC3\xA9"
         "e"},
        {"signed but refused by the parser", noVersion, fake::SignP256(kKey, noVersion), true, 5,
         L"liste des fichiers non sign\u00E9e", "non sign"},
        {"signed but replaces a launcher file", launcherFile, fake::SignP256(kKey, launcherFile), true, 5,
         L"liste des fichiers non sign\u00E9e",
         "liste des fichiers refus\xC3\xA9"
         "e : elle remplace un fichier du lanceur"},
        {"older serial", older, fake::SignP256(kKey, older), true, 5,
         L"liste plus ancienne que la version install\u00E9e",
         "liste plus ancienne que la version install\xC3\xA9"
         "e : refus\xC3\xA9"
         "e"},
    };
    for (const Case& c : cases) {
        fake::Reset();
        SetUp();
        fake::PutFile(kGame + L"launcher.serial", "5");
        g_status.version = L"kept";
        if (c.reachable)
            Serve(c.list, c.sig);
        else
            fake::SetResponse(kBase + L"manifest.txt", fake::FakeResponse{200, "", true});
        RunUpdate(g_testRun);
        UpdateStatus s = CopyUpdateStatus();
        EXPECT_EQ(static_cast<int>(s.phase), c.phase) << c.name;
        EXPECT_EQ(LogReason(s.error), c.error) << c.name;
        EXPECT_EQ(s.version, L"kept") << c.name;
        EXPECT_EQ(s.serverState, ServerState::Online) << c.name;
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.name;
        EXPECT_EQ(Messages().back(), plat::kMsgStatusChanged) << c.name;
        EXPECT_EQ(File(L"launcher.serial"), "5") << c.name;
        EXPECT_FALSE(fake::Exists(kGame + L"launcher.state")) << c.name;
        EXPECT_FALSE(g_workerRunning) << c.name;
    }
}

// launcher.serial there but locked (an antivirus scanning it, say): reading
// it as 0 would let any older list in, so the run stops and Retry offers
// another go.
TEST_F(UpdateWorkerTest, UnreadableSerialRecordRefusesTheList) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"launcher.serial", "9");
    fake::HoldOpen(kGame + L"launcher.serial", true, plat::kShareNone);
    RunUpdate(g_testRun);
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::Failed);
    EXPECT_EQ(LogReason(s.error), L"fichier utilis\u00E9 par un autre programme");
    EXPECT_NE(Log().find("launcher.serial illisible : liste refus\xC3\xA9"
                         "e"),
              std::string::npos);
    EXPECT_EQ(fake::RequestLog().size(), 2u); // the list and its signature, no blob
    fake::ReleaseHeld();
    EXPECT_EQ(File(L"launcher.serial"), "9");
}

// The removed file stays when a download fails: its replacement under
// another name may be the file that failed.
TEST_F(UpdateWorkerTest, FailedDownloadSavesWhatWasProvedAndEndsInFailed) {
    ServeSigned(kTwoFiles + "remove old.dat\n");
    fake::PutFile(kGame + L"old.dat", "x");
    fake::PutFile(kGame + L"data\\a.dat", "hello"); // b.dat missing, its blob is not served
    RunUpdate(g_testRun);
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::Failed);
    EXPECT_EQ(LogReason(s.error), L"r\u00E9ponse 404");
    EXPECT_NE(Log().find("t\xC3\xA9l\xC3\xA9"
                         "chargement en \xC3\xA9"
                         "chec : r\xC3\xA9ponse 404"),
              std::string::npos);
    EXPECT_EQ(ParseInstallState(File(L"launcher.state")).count(L"data\\a.dat"), 1u);
    EXPECT_EQ(File(L"old.dat"), "x");
    EXPECT_NE(Messages().back(), plat::kMsgReloadNotes);
}

// A volume that cannot hold the downloads ends the run before the first
// byte is written, saying how much is needed.
TEST_F(UpdateWorkerTest, TooLittleFreeSpaceStartsNoDownload) {
    ServeSigned(kTwoFiles);
    ServeBlob("hello");
    ServeBlob("world");
    fake::SetFreeDiskSpace(SpaceMarginFor(10) + 9);
    RunUpdate(g_testRun);
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::Failed);
    EXPECT_EQ(s.error.kind, UpdateErrorKind::NotEnoughSpace);
    EXPECT_EQ(s.error.bytes, SpaceMarginFor(10) + 10);
    EXPECT_NE(Log().find("t\xC3\xA9l\xC3\xA9"
                         "chargements non commenc\xC3\xA9s : espace disque insuffisant : 68 Mo n\xC3\xA9"
                         "cessaires"),
              std::string::npos);
    EXPECT_EQ(fake::RequestLog().size(), 2u); // the list and its signature, no blob
    EXPECT_EQ(File(L"b.dat"), "<missing>");

    fake::SetFreeDiskSpace(SpaceMarginFor(10) + 10);
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    EXPECT_EQ(File(L"b.dat"), "world");
}

TEST_F(UpdateWorkerTest, UnreadableFileEndsInFailedWithFileInUse) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::HoldOpen(kGame + L"data\\a.dat", true, plat::kShareNone);
    RunUpdate(g_testRun);
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::Failed);
    EXPECT_EQ(LogReason(s.error), L"fichier utilis\u00E9 par un autre programme");
    EXPECT_NE(Log().find("fichier illisible : C:\\Games\\Arvenhal\\data\\a.dat"), std::string::npos);
    EXPECT_FALSE(g_workerRunning);
}

// While the window has not taken the last status notice, changes post no
// more: a whole run then posts once. Once taken, the next change posts again.
TEST_F(UpdateWorkerTest, StatusNoticesWaitUntilTheWindowTakesTheLast) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    fake::OnPost(nullptr); // a window that reads nothing
    auto notices = [] {
        const std::vector<uint32_t> posted = fake::MainWindow()->posted;
        return std::count(posted.begin(), posted.end(), plat::kMsgStatusChanged);
    };
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    EXPECT_EQ(notices(), 1);
    PublishStatus(g_testRun.window, [](UpdateStatus& s) { s.done = 1; });
    EXPECT_EQ(notices(), 1);
    StatusNoticeTaken();
    PublishStatus(g_testRun.window, [](UpdateStatus& s) { s.done = 2; });
    EXPECT_EQ(notices(), 2);
}

TEST_F(UpdateWorkerTest, ClosingDuringTheCheckEndsTheRunQuietly) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    fake::OnPost([](uint32_t message) {
        Observe(message);
        if (CopyUpdateStatus().phase == UpdatePhase::CheckingFiles) g_shutdownRequested = true;
    });
    RunUpdate(g_testRun);
    EXPECT_EQ(Phases(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(fake::Exists(kGame + L"launcher.state"));
    EXPECT_FALSE(g_workerRunning);
}

TEST_F(UpdateWorkerTest, FullCheckRequestIsConsumedByOneRun) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    int opened = fake::OpenForReadCount();
    g_fullCheckRequested = true;
    RunUpdate(g_testRun);
    EXPECT_EQ(fake::OpenForReadCount(), opened + 6); // kept list, both serial records, state and both files
    EXPECT_FALSE(g_fullCheckRequested);
    opened = fake::OpenForReadCount();
    RunUpdate(g_testRun);
    EXPECT_EQ(fake::OpenForReadCount(), opened + 4);
}

TEST_F(UpdateWorkerTest, ListWithoutLauncherLineLeavesTheLauncherAlone) {
    ServeSigned(kTwoFiles);
    fake::PutFile(kGame + L"ArvenhalLauncher.exe", "MZ old");
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
    EXPECT_EQ(fake::RequestLog().size(), 2u); // list and signature only
}

TEST_F(UpdateWorkerTest, StartUpdateWorkerStartsOneRunAtATime) {
    fake::FakeResponse hang;
    hang.hang = true;
    fake::SetResponse(kBase + L"manifest.txt", hang);
    fake::SetRunThreads(true);
    EXPECT_TRUE(StartUpdateWorker(g_testRun));
    EXPECT_TRUE(g_workerRunning); // set before the thread exists
    EXPECT_FALSE(StartUpdateWorker(g_testRun));
    for (int i = 0; i < 5000 && fake::HangingRequests() == 0; ++i)
        std::this_thread::yield();
    ASSERT_EQ(fake::HangingRequests(), 1);
    // Released, the request fails as unreachable; so do the retries.
    fake::FakeResponse down;
    down.unreachable = true;
    fake::SetResponse(kBase + L"manifest.txt", down);
    fake::ReleaseHttp();
    for (int i = 0; i < 100000 && g_workerRunning; ++i)
        std::this_thread::yield();
    for (int i = 0; i < 200 && g_workerRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(g_workerRunning);
    fake::JoinThreads();
    EXPECT_EQ(fake::RequestLog().size(), 3u) << "the list, then its two retries";
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::Unreachable);
}

TEST_F(UpdateWorkerTest, StartUpdateWorkerDoesNothingWhileARunExists) {
    g_workerRunning = true;
    EXPECT_FALSE(StartUpdateWorker(g_testRun));
    EXPECT_EQ(fake::RecordedThreadCount(), 0);
    g_workerRunning = false;
    EXPECT_TRUE(StartUpdateWorker(g_testRun));
    EXPECT_EQ(fake::RecordedThreadCount(), 1);
    EXPECT_TRUE(g_workerRunning); // until the recorded thread would end it
    g_workerRunning = false;
}

TEST_F(UpdateWorkerTest, NewLauncherEndsTheRunInPhase6WithoutTouchingGameFiles) {
    const std::string newExe = "MZ new launcher";
    ServeSigned(kTwoFiles + "launcher " + fake::Sha256Hex(newExe) + " " + std::to_string(newExe.size()) +
                "\n");
    ServeBlob(newExe);
    fake::PutFile(kGame + L"ArvenhalLauncher.exe", "MZ old");
    RunUpdate(g_testRun);
    EXPECT_EQ(Phases(), (std::vector<int>{0, 2, 6}));
    EXPECT_EQ(File(L"ArvenhalLauncher.exe"), "MZ old");
    EXPECT_EQ(File(L"ArvenhalLauncher.exe.new"), newExe);
    EXPECT_FALSE(fake::Exists(kGame + L"launcher.state"));
    EXPECT_EQ(File(L"launcher.serial"), "5");
    EXPECT_NE(Messages().back(), plat::kMsgReloadNotes);
    EXPECT_FALSE(g_workerRunning);
}

// Restarted from ".new", the launcher first copies itself over its name,
// and still refuses a list that names its name, not its ".new" one.
TEST_F(UpdateWorkerTest, RestartedLauncherTakesItsPlaceAndKeepsItsNameOutOfLists) {
    fake::PutFile(kGame + L"ArvenhalLauncher.exe", "MZ old");
    fake::PutFile(kGame + L"ArvenhalLauncher.exe.new", "MZ new");
    fake::SetModulePath(kGame + L"ArvenhalLauncher.exe.new");
    ServeSigned("version 1.3\nserial 6\n" + FileLine("MZ game", "ArvenhalLauncher.exe"));
    RunUpdate(g_testRun);
    EXPECT_EQ(Phases().back(), 5);
    EXPECT_EQ(File(L"ArvenhalLauncher.exe"), "MZ new");
    EXPECT_NE(Log().find("nouveau lanceur mis en place"), std::string::npos);
    EXPECT_NE(Log().find("elle remplace un fichier du lanceur"), std::string::npos);
}

TEST_F(UpdateWorkerTest, FailedLauncherDownloadLetsTheGameUpdateGoOn) {
    ServeSigned(kTwoFiles + "launcher " + std::string(64, 'e') + " 10\n");
    fake::PutFile(kGame + L"ArvenhalLauncher.exe", "MZ old");
    fake::PutFile(kGame + L"data\\a.dat", "hello");
    fake::PutFile(kGame + L"b.dat", "world");
    RunUpdate(g_testRun);
    EXPECT_EQ(Phases(), (std::vector<int>{0, 2, 1, 1, 3}));
    EXPECT_EQ(File(L"ArvenhalLauncher.exe"), "MZ old");
    EXPECT_NE(Log().find("chargement du lanceur en \xC3\xA9"
                         "chec : r\xC3\xA9ponse 404"),
              std::string::npos);
}
