#include "update/downloads.h"

#include "core/chunk_index.h"
#include "update/chunk_patch.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "update/download_controls.h"
#include "update/http_client.h"
#include "update/mirrors.h"
#include "update/retry_schedule.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

const std::string kHello = "hello";
const std::string kWorld = "world!";

class DownloadsTest : public UpdateEngineTest {};

} // namespace

// --- DownloadBlob -----------------------------------------------------------------

TEST_F(DownloadsTest, DownloadReplacesAReadOnlyTargetAfterFlushing) {
    fake::PutFile(kGame + L"a.dat", "old!!");
    fake::SetAttributes(kGame + L"a.dat", plat::kAttrReadOnly);
    fake::SetResponse(BlobUrl(kHello), {200, kHello});
    UpdateError error;
    ASSERT_TRUE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(kHello)), kGame + L"a.dat",
                             fake::Sha256Hex(kHello), 5, nullptr, &error, 0));
    EXPECT_EQ(Content(L"a.dat"), kHello);
    EXPECT_EQ(fake::CallCount(fake::FakeOp::Flush), 1);
    EXPECT_TRUE(NoPartLeft());
}

TEST_F(DownloadsTest, DownloadCreatesEveryMissingFolderInsideTheGameFolderOnly) {
    fake::SetResponse(BlobUrl(kHello), {200, kHello});
    UpdateError error;
    ASSERT_TRUE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(kHello)), kGame + L"new\\deeper\\a.dat",
                             fake::Sha256Hex(kHello), 5, nullptr, &error, 0));
    EXPECT_EQ(Content(L"new\\deeper\\a.dat"), kHello);

    // A target outside the game folder gets no folders made for it.
    EXPECT_FALSE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(kHello)), L"C:\\Elsewhere\\x\\a.dat",
                              fake::Sha256Hex(kHello), 5, nullptr, &error, 0));
    EXPECT_FALSE(fake::Exists(L"C:\\Elsewhere"));
    EXPECT_EQ(LogReason(error), L"dossier du jeu non modifiable");
}

struct BlobFailure {
    const char* name;
    fake::FakeResponse response;
    void (*prepare)();
    std::wstring error; // as the log writes it
};

TEST_F(DownloadsTest, EveryFailureLeavesTheTargetUntouchedAndNoPart) {
    std::string flipped = kHello;
    flipped[2] ^= 1;
    fake::FakeResponse cut{200, kHello};
    cut.failAfter = 3;
    const BlobFailure cases[] = {
        {"404", {404}, nullptr, L"r\u00E9ponse 404"},
        {"one byte longer", {200, kHello + "!"}, nullptr, L"\u00E9criture impossible"},
        {"one byte shorter", {200, kHello.substr(1)}, nullptr, L"fichier re\u00E7u ab\u00EEm\u00E9"},
        {"flipped byte", {200, flipped}, nullptr, L"fichier re\u00E7u ab\u00EEm\u00E9"},
        {"cut body", cut, nullptr, L"connexion coup\u00E9e"},
        {"part cannot be created",
         {200, kHello},
         [] { fake::FailNth(fake::FakeOp::Open, 1, 5); },
         L"dossier du jeu non modifiable"},
        {"write fails",
         {200, kHello},
         [] { fake::FailNth(fake::FakeOp::Write, 1, 112); },
         L"\u00E9criture impossible"},
        {"flush fails",
         {200, kHello},
         [] { fake::FailNth(fake::FakeOp::Flush, 1, 112); },
         L"\u00E9criture impossible"},
        {"target in use",
         {200, kHello},
         [] { fake::HoldOpen(L"C:\\Games\\Arvenhal\\a.dat", false, plat::kShareRead); },
         L"fichier utilis\u00E9 par un autre programme"},
    };
    for (const BlobFailure& c : cases) {
        fake::ReleaseHeld();
        fake::PutFile(kGame + L"a.dat", "old!!");
        fake::SetResponse(BlobUrl(kHello), c.response);
        if (c.prepare) c.prepare();
        UpdateError error;
        EXPECT_FALSE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(kHello)), kGame + L"a.dat",
                                  fake::Sha256Hex(kHello), 5, nullptr, &error, 0))
            << c.name;
        EXPECT_EQ(LogReason(error), c.error) << c.name;
        EXPECT_EQ(Content(L"a.dat"), "old!!") << c.name;
        EXPECT_TRUE(NoPartLeft()) << c.name;
    }
}

// A large blob is stored on a second thread while the next chunks arrive:
// the same proof, and a failed write or a flipped byte still ends it with
// the target untouched and no ".part".
TEST_F(DownloadsTest, LargeBlobStoredBehindTheNetworkIsProvenTheSameWay) {
    std::string big(5 * 1048576 + 3, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    std::string flipped = big;
    flipped[4 * 1048576] ^= 1;
    const std::wstring hash = WideFromUtf8(fake::Sha256Hex(big));
    struct Case {
        const char* name;
        std::string body;
        int failWrite; // the nth write fails (0: none)
        std::wstring error;
    } const cases[] = {
        {"whole", big, 0, L""},
        {"write fails midway", big, 7, L"\u00E9criture impossible"},
        {"flipped byte", flipped, 0, L"fichier re\u00E7u ab\u00EEm\u00E9"},
    };
    for (const Case& c : cases) {
        fake::PutFile(kGame + L"big.pak", "old!!");
        fake::FakeResponse r{200, c.body};
        r.chunkSize = 65536;
        fake::SetResponse(BlobUrl(big), r);
        if (c.failWrite) fake::FailNth(fake::FakeOp::Write, c.failWrite, 112);
        UpdateError error;
        const bool ok = DownloadBlob(g_testRun, hash, kGame + L"big.pak", fake::Sha256Hex(big), big.size(),
                                     nullptr, &error, 0);
        EXPECT_EQ(ok, c.error.empty()) << c.name;
        EXPECT_EQ(LogReason(error), c.error) << c.name;
        EXPECT_EQ(Content(L"big.pak") == big, c.error.empty()) << c.name;
        if (!ok) {
            EXPECT_EQ(Content(L"big.pak"), "old!!") << c.name;
        }
        EXPECT_TRUE(NoPartLeft()) << c.name;
    }
}

TEST_F(DownloadsTest, ProgressCountsWireBytesThroughTheRatio) {
    std::string body(1000, 'q');
    fake::FakeResponse r{200, body};
    r.chunkSize = 250;
    fake::SetResponse(BlobUrl(body), r);
    fake::SetTick(5000);
    DownloadProgress progress(g_testRun.window, 2000);
    progress.Add(600); // an earlier download of the phase
    UpdateError error;
    ASSERT_TRUE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(body)), kGame + L"b.dat",
                             fake::Sha256Hex(body), 1000, &progress, &error, 400));
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_DOUBLE_EQ(s.done, 600 + 400);
    EXPECT_DOUBLE_EQ(s.speed, (600 + 400) / 0.2); // no time passed: the elapsed floor applies
}

// The file named during a download is one in flight: when the one shown
// ends, the longest-running of the others takes its place.
TEST_F(DownloadsTest, TheFileShownIsOneInFlight) {
    DownloadProgress progress(g_testRun.window, 2000);
    progress.Started(L"big.pak");
    progress.Started(L"readme.txt");
    EXPECT_EQ(CopyUpdateStatus().item, L"readme.txt");
    progress.Started(L"small.dat");
    progress.Finished(L"readme.txt"); // not shown: nothing changes
    EXPECT_EQ(CopyUpdateStatus().item, L"small.dat");
    progress.Finished(L"small.dat");
    EXPECT_EQ(CopyUpdateStatus().item, L"big.pak");
    progress.Finished(L"big.pak"); // the last: it stays until the phase ends
    EXPECT_EQ(CopyUpdateStatus().item, L"big.pak");
}

// --- DownloadAll and ApplyRemovals -------------------------------------------------

TEST_F(DownloadsTest, DownloadAllRecordsEachFileAndStopsAtTheFirstFailure) {
    g_downloadTransfers = 1; // one at a time: the failure is met before c.dat starts
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello), EntryOf(L"b.dat", kWorld), EntryOf(L"c.dat", "third")};
    fake::SetResponse(BlobUrl(kHello), {200, kHello});
    fake::SetResponse(BlobUrl("third"), {200, "third"});
    InstallState state;
    UpdateError error;
    EXPECT_FALSE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(LogReason(error), L"r\u00E9ponse 404");
    EXPECT_EQ(state.count(L"a.dat"), 1u);
    EXPECT_EQ(state[L"a.dat"].sha256, fake::Sha256Hex(kHello));
    EXPECT_FALSE(fake::Exists(kGame + L"c.dat"));
    EXPECT_EQ(fake::RequestLog().size(), 2u);
}

// Twelve files, each answer held until eight requests are in flight: the
// transfers overlap, all in one session, and every file is proven and
// recorded, the blob listed under two paths included.
TEST_F(DownloadsTest, TransfersRunAtOnceInOneSession) {
    Manifest m;
    for (int i = 0; i < 12; ++i) {
        std::string content = "content " + std::to_string(i % 11); // 0 and 11: the same blob
        m.files.push_back(EntryOf(L"f" + std::to_wstring(i) + L".dat", content));
        fake::FakeResponse r{200, content};
        r.chunkSize = 3;
        r.waitForInFlight = kDefaultDownloadTransfers;
        fake::SetResponse(BlobUrl(content), r);
    }
    InstallState state;
    UpdateError error;
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(fake::MostRequestsAtOnce(), static_cast<int>(kDefaultDownloadTransfers));
    EXPECT_EQ(fake::SessionsOpened(), 1);
    EXPECT_EQ(fake::RequestLog().size(), 12u);
    for (const ManifestEntry& e : m.files) {
        EXPECT_EQ(fake::Sha256Hex(Content(e.path)), e.hash) << Utf8FromWide(e.path);
        EXPECT_EQ(state[e.path].sha256, e.hash);
    }
    EXPECT_TRUE(NoPartLeft());
}

// A list naming one path twice, in two letter cases: the later line waits
// for the earlier one's transfer instead of racing it for the same ".part",
// and its content ends in place, as when files came one at a time.
TEST_F(DownloadsTest, APathListedTwiceIsFetchedInListOrder) {
    const std::string first(20000, '1'), second(20000, '2');
    Manifest m;
    m.files = {EntryOf(L"Data\\A.dat", first), EntryOf(L"b.dat", kHello), EntryOf(L"data\\a.DAT", second)};
    // The first answer waits for three requests in flight, which never come
    // when the third line waits its turn (two seconds, then it goes on);
    // meanwhile its ".part" is open, so a third line started beside it
    // would find that ".part" taken and fail.
    fake::FakeResponse held{200, first};
    held.waitForInFlight = 3;
    fake::SetResponse(BlobUrl(first), held);
    fake::SetResponse(BlobUrl(second), {200, second});
    fake::SetResponse(BlobUrl(kHello), {200, kHello});
    InstallState state;
    UpdateError error;
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_EQ(Content(L"data\\a.dat"), second);
    EXPECT_TRUE(NoPartLeft());
}

// Two transfers fail while both are in flight: the run reports one of their
// reasons, starts nothing more, records only what was proven and leaves no
// ".part" and no changed target behind.
TEST_F(DownloadsTest, TwoFailuresAtOnceStopTheRunCleanly) {
    g_downloadTransfers = 2;
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello), EntryOf(L"b.dat", kWorld), EntryOf(L"c.dat", "third")};
    std::string flipped = kWorld;
    flipped[0] ^= 1;
    fake::FakeResponse missing{404};
    missing.waitForInFlight = 2;
    fake::FakeResponse damaged{200, flipped};
    damaged.waitForInFlight = 2;
    fake::SetResponse(BlobUrl(kHello), missing);
    fake::SetResponse(BlobUrl(kWorld), damaged);
    fake::SetResponse(BlobUrl("third"), {200, "third"});
    fake::PutFile(kGame + L"b.dat", "old!!");
    InstallState state;
    UpdateError error;
    EXPECT_FALSE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_TRUE(LogReason(error) == L"r\u00E9ponse 404" ||
                LogReason(error) == L"fichier re\u00E7u ab\u00EEm\u00E9")
        << Utf8FromWide(LogReason(error));
    EXPECT_EQ(fake::MostRequestsAtOnce(), 2);
    EXPECT_EQ(fake::RequestLog().size(), 2u); // c.dat never started
    EXPECT_TRUE(state.empty());
    EXPECT_EQ(Content(L"b.dat"), "old!!");
    EXPECT_FALSE(fake::Exists(kGame + L"a.dat"));
    EXPECT_TRUE(NoPartLeft());
}

// A closing window ends every transfer in flight and starts no other: after
// the flag, only transfers that had already taken their file may still ask
// for it. What was proven before stays recorded; a transfer cut short keeps
// its ".part", holding only bytes of its file, for the next run to go on.
std::atomic<size_t> g_requestsAtShutdown{0};

TEST_F(DownloadsTest, ShutdownEndsParallelTransfers) {
    Manifest m;
    for (int i = 0; i < 20; ++i) {
        std::string content(4000, static_cast<char>('a' + i));
        m.files.push_back(EntryOf(L"f" + std::to_wstring(i) + L".dat", content));
        fake::FakeResponse r{200, content};
        r.chunkSize = 100;
        if (i == 8)
            r.afterFirstChunk = [] {
                // Counted after the flag is up: whatever asks later had
                // taken its file before.
                g_shutdownRequested = true;
                g_requestsAtShutdown = fake::RequestLog().size();
            };
        fake::SetResponse(BlobUrl(content), r);
    }
    InstallState state;
    UpdateError error;
    EXPECT_FALSE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(LogReason(error), L"\u00E9criture impossible");
    EXPECT_LE(fake::RequestLog().size(), g_requestsAtShutdown + kDefaultDownloadTransfers - 1);
    for (const ManifestEntry& e : m.files) {
        const bool there = fake::Exists(kGame + e.path);
        EXPECT_EQ(there, state.count(e.path) == 1) << Utf8FromWide(e.path);
        if (there) {
            EXPECT_EQ(fake::Sha256Hex(Content(e.path)), e.hash);
        }
    }
    EXPECT_FALSE(fake::Exists(kGame + L"f8.dat"));
    for (int i = 0; i < 20; ++i) {
        const std::wstring part = L"f" + std::to_wstring(i) + L".dat.part";
        if (!fake::Exists(kGame + part)) continue;
        const std::string kept = Content(part);
        // A transfer whose last chunk came as the flag went up keeps it all.
        EXPECT_LE(kept.size(), 4000u) << i;
        EXPECT_EQ(kept, std::string(kept.size(), static_cast<char>('a' + i))) << i;
    }
}

// `done` adds up every transfer: watched from another thread while eight
// transfers run, it never goes back, and it ends at the total.
TEST_F(DownloadsTest, ProgressOfParallelTransfersNeverGoesBack) {
    Manifest m;
    for (int i = 0; i < 30; ++i) {
        std::string content(3000 + i, static_cast<char>('A' + i));
        m.files.push_back(EntryOf(L"f" + std::to_wstring(i) + L".dat", content));
        fake::FakeResponse r{200, content};
        r.chunkSize = 64;
        fake::SetResponse(BlobUrl(content), r);
    }
    DownloadList list = ListOf(m);
    std::atomic<bool> ended{false};
    bool backwards = false;
    std::thread watcher([&] {
        double last = 0;
        while (!ended) {
            double done = CopyUpdateStatus().done;
            backwards = backwards || done < last;
            last = done;
        }
    });
    InstallState state;
    UpdateError error;
    bool ok = DownloadAll(g_testRun, list, m, &state, &error);
    ended = true;
    watcher.join();
    ASSERT_TRUE(ok);
    EXPECT_FALSE(backwards);
    EXPECT_DOUBLE_EQ(CopyUpdateStatus().done, static_cast<double>(list.totalTransfer));
    EXPECT_EQ(state.size(), 30u);
}

// --- Retries, mirrors, pause and the speed limit -----------------------------------

namespace {

const std::wstring kMirror = L"https://mirror.example/live/";
const std::wstring kLogFile = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";

class DownloadRecoveryTest : public UpdateEngineTest {
  protected:
    void SetUp() override {
        UpdateEngineTest::SetUp();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
    }
    void TearDown() override {
        SetDownloadsPaused(false);
        SetDownloadSpeedLimit(0);
        UpdateEngineTest::TearDown();
    }
    std::string Log() {
        std::string bytes;
        fake::GetFile(kLogFile, &bytes);
        return bytes;
    }
    static size_t Count(const std::vector<std::wstring>& log, const std::wstring& url) {
        return static_cast<size_t>(std::count(log.begin(), log.end(), url));
    }
    std::wstring MirrorBlobUrl(const std::string& content) {
        return kMirror + L"blobs/" + WideFromUtf8(fake::Sha256Hex(content));
    }
};

} // namespace

// A failure that passes is tried again after a wait that grows (with a
// random part), each retry logged; the run ends well without the player. A
// server that says when to come back is waited for; one that keeps failing
// fails the run after the file's retries.
TEST_F(DownloadRecoveryTest, PassingFailuresAreRetriedAfterGrowingWaits) {
    struct Case {
        const char* name;
        int failTimes;
        uint32_t failStatus; // 0: no connection
        uint32_t retryAfter;
        bool done;
        uint32_t leastWaitMs, mostWaitMs;
    } const cases[] = {
        {"three lost connections", 3, 0, 0, true, 500 + 1000 + 2000, 1000 + 2000 + 4000},
        {"a busy server that says when", 1, 429, 20, true, 20000, 20000},
        {"a 503", 2, 503, 0, true, 500 + 1000, 1000 + 2000},
        {"a server that never comes back", 100, 0, 0, false, 0, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_downloadTransfers = 1;
        Manifest m;
        m.files = {EntryOf(L"a.dat", kHello)};
        fake::FakeResponse r{200, kHello};
        r.failTimes = c.failTimes;
        r.failStatus = c.failStatus;
        r.retryAfterSeconds = c.retryAfter;
        fake::SetResponse(BlobUrl(kHello), r);
        InstallState state;
        UpdateError error;
        const uint32_t start = plat::TickCount();
        EXPECT_EQ(DownloadAll(g_testRun, ListOf(m), m, &state, &error), c.done);
        const uint32_t waited = plat::TickCount() - start;
        if (c.done) {
            EXPECT_EQ(Content(L"a.dat"), kHello);
            EXPECT_EQ(fake::RequestLog().size(), static_cast<size_t>(c.failTimes + 1));
            EXPECT_GE(waited, c.leastWaitMs);
            EXPECT_LE(waited, c.mostWaitMs);
            EXPECT_NE(Log().find("nouvelle tentative " + std::to_string(c.failTimes) + " de a.dat dans "),
                      std::string::npos)
                << Log();
        } else {
            EXPECT_EQ(fake::RequestLog().size(), static_cast<size_t>(kRetriesPerFile + 1));
            EXPECT_EQ(LogReason(error), L"serveur de mise \u00E0 jour injoignable");
            EXPECT_FALSE(fake::Exists(kGame + L"a.dat"));
        }
        EXPECT_EQ(CopyUpdateStatus().retryInSeconds, 0u) << "no wait is shown once the run ends";
    }
}

// One request in four fails (a connection reset or a 503): the run of 400
// files ends well on its own, every file proven, at eight transfers, though
// its failures together are more than a run allows in a row.
TEST_F(DownloadRecoveryTest, AFlakyServerStillCompletesTheRun) {
    Manifest m;
    for (int i = 0; i < 400; ++i) {
        const std::string content = "file " + std::to_string(i);
        m.files.push_back(EntryOf(L"f" + std::to_wstring(i) + L".dat", content));
        fake::FakeResponse r{200, content};
        if (i % 4 == 0) {
            r.failTimes = 1;
            r.failStatus = i % 8 == 0 ? 0 : 503;
        }
        fake::SetResponse(BlobUrl(content), r);
    }
    InstallState state;
    UpdateError error;
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_EQ(state.size(), 400u);
    EXPECT_EQ(fake::RequestLog().size(), 500u);
    static_assert(100 > kRetriesPerRun);
}

// A large file over a line that breaks every 512 KiB: each try goes on from
// its ".part" and brings more, so the file is not given up after its six
// retries; one that brings nothing is.
TEST_F(DownloadRecoveryTest, AFileThatGainsAtEachTryIsNotGivenUp) {
    g_downloadTransfers = 1;
    const std::string big(5u << 20, 'b');
    Manifest m;
    m.files = {EntryOf(L"big.pak", big)};
    fake::FakeResponse r{200, big};
    r.acceptsRanges = true;
    r.chunkSize = 65536;
    r.failAfter = 512u << 10;
    r.cutTimes = 9; // the first nine requests break; the tenth brings the rest
    fake::SetResponse(BlobUrl(big), r);
    InstallState state;
    UpdateError error;
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(Content(L"big.pak") == big);
    EXPECT_EQ(fake::RequestLog().size(), 10u);

    plat::DeleteFileAt(kGame + L"big.pak");
    fake::FakeResponse never{200, big};
    never.failAfter = 0; // every request breaks before its first byte
    fake::SetResponse(BlobUrl(big), never);
    EXPECT_FALSE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(LogReason(error), L"connexion coup\u00E9e");
}

// The list's mirrors, after the update server: a connection failure moves
// the file to the next one at once (no wait) and rests the failed server,
// so the next files go there too; after its rest it is tried again. A 404
// for one file on one mirror sends that file elsewhere but rests nothing.
TEST_F(DownloadRecoveryTest, MirrorsTakeOverAtOnceAndTheFirstComesBack) {
    g_downloadTransfers = 1;
    Manifest m;
    m.mirrors = {kMirror};
    for (int i = 0; i < 4; ++i)
        m.files.push_back(EntryOf(L"f" + std::to_wstring(i) + L".dat", "content " + std::to_string(i)));
    const std::string c[] = {"content 0", "content 1", "content 2", "content 3"};
    for (const std::string& content : c)
        fake::SetResponse(MirrorBlobUrl(content), {200, content});
    fake::FakeResponse down{200, c[0]};
    down.unreachable = true;
    fake::SetResponse(BlobUrl(c[0]), down);
    // f1 is fetched from the mirror because the server rests; f2 once its
    // rest is over (the file before it takes that long); f3 is missing there.
    fake::FakeResponse late{200, c[1]};
    late.msBeforeChunk = kMirrorRestMs;
    fake::SetResponse(MirrorBlobUrl(c[1]), late);
    fake::SetResponse(BlobUrl(c[2]), {200, c[2]});
    fake::SetResponse(BlobUrl(c[3]), {404});
    InstallState state;
    UpdateError error;
    const uint32_t start = plat::TickCount();
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_EQ(plat::TickCount() - start, kMirrorRestMs) << "no wait but the slow answer's";
    EXPECT_EQ(fake::RequestLog(),
              (std::vector<std::wstring>{BlobUrl(c[0]), MirrorBlobUrl(c[0]), MirrorBlobUrl(c[1]),
                                         BlobUrl(c[2]), BlobUrl(c[3]), MirrorBlobUrl(c[3])}));
    for (const std::string& content : c)
        EXPECT_EQ(fake::Sha256Hex(Content(L"f" + std::wstring(1, content.back()) + L".dat")),
                  fake::Sha256Hex(content));
    EXPECT_NE(Log().find("nouvelle tentative 1 de f0.dat sur https://mirror.example/live/"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("miroir https://mirror.example/live/ pour f3.dat : r\xC3\xA9ponse 404"),
              std::string::npos);
}

// A digest that does not prove on one mirror sends the file to the next;
// with no other server it ends the run as before.
TEST_F(DownloadRecoveryTest, ADamagedBodyIsFetchedFromTheNextMirror) {
    g_downloadTransfers = 1;
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello)};
    fake::SetResponse(BlobUrl(kHello), {200, "jello"});
    fake::SetResponse(MirrorBlobUrl(kHello), {200, kHello});
    InstallState state;
    UpdateError error;
    EXPECT_FALSE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(LogReason(error), L"fichier re\u00E7u ab\u00EEm\u00E9");
    m.mirrors = {kMirror};
    EXPECT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(Content(L"a.dat"), kHello);
}

// Pause in the middle of a large file: the transfer stops at once, its
// ".part" keeps every byte that arrived, the card says paused; resume goes
// on from the ".part" with a range, so no byte is fetched twice. A file
// patched by chunks goes on from its ".part" the same way.
TEST_F(DownloadRecoveryTest, PauseKeepsEveryByteAndResumeGoesOnFromThere) {
    g_downloadTransfers = 1;
    std::string big(4u << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 4096)
        big[i] = static_cast<char>(i / 4096);
    Manifest m;
    m.files = {EntryOf(L"big.pak", big)};
    fake::FakeResponse r{200, big};
    r.chunkSize = 65536;
    r.acceptsRanges = true;
    r.afterFirstChunk = [] { SetDownloadsPaused(true); };
    fake::SetResponse(BlobUrl(big), r);
    InstallState state;
    UpdateError error;
    bool ok = false;
    std::thread run([&] { ok = DownloadAll(g_testRun, ListOf(m), m, &state, &error); });
    for (int i = 0; i < 500 && !CopyUpdateStatus().paused; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(CopyUpdateStatus().paused);
    EXPECT_EQ(CopyUpdateStatus().speed, 0.0);
    std::string part;
    ASSERT_TRUE(fake::GetFile(kGame + L"big.pak.part", &part));
    // The pause came after the first chunk; the one that was arriving is
    // kept too.
    EXPECT_EQ(part.size(), 131072u);
    EXPECT_TRUE(part == big.substr(0, part.size())) << "only the file's own bytes";
    EXPECT_EQ(fake::RequestLog().size(), 1u) << "nothing asked for while paused";
    fake::SetResponse(BlobUrl(big), [&] {
        fake::FakeResponse again{200, big};
        again.acceptsRanges = true;
        return again;
    }());
    SetDownloadsPaused(false);
    run.join();
    ASSERT_TRUE(ok) << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(Content(L"big.pak") == big);
    const std::vector<fake::LoggedRequest> asked = fake::RequestDetails();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].request.ranged);
    EXPECT_EQ(asked[1].request.rangeFrom, 131072u) << "no byte fetched twice";
    EXPECT_FALSE(CopyUpdateStatus().paused);
}

// The speed limit holds a run to it (in fake time, which the waits move):
// 5 MB at 1 MB/s take 5 s, at 2 MB/s 2.5 s; lifted in the middle, the rest
// goes at once.
TEST_F(DownloadRecoveryTest, TheSpeedLimitHoldsTheRunToIt) {
    const std::string big(5'000'000, 'z');
    Manifest m;
    m.files = {EntryOf(L"big.pak", big)};
    fake::FakeResponse r{200, big};
    r.chunkSize = 65536;
    fake::SetResponse(BlobUrl(big), r);
    for (uint64_t limit : {1'000'000ull, 2'000'000ull}) {
        SCOPED_TRACE(limit);
        plat::DeleteFileAt(kGame + L"big.pak");
        SetDownloadSpeedLimit(limit);
        InstallState state;
        UpdateError error;
        const uint32_t start = plat::TickCount();
        ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
        const double seconds = (plat::TickCount() - start) / 1000.0;
        EXPECT_NEAR(seconds, 5e6 / static_cast<double>(limit), 0.3);
    }
    plat::DeleteFileAt(kGame + L"big.pak");
    SetDownloadSpeedLimit(1'000'000);
    fake::FakeResponse lifted = r;
    lifted.afterFirstChunk = [] { SetDownloadSpeedLimit(0); };
    fake::SetResponse(BlobUrl(big), lifted);
    InstallState state;
    UpdateError error;
    const uint32_t start = plat::TickCount();
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_LT(plat::TickCount() - start, 300u);
}

namespace {
// The update server dies: every later request to it finds nothing there.
std::vector<std::wstring> g_deadUrls;
void KillTheServer() {
    fake::FakeResponse dead;
    dead.unreachable = true;
    for (const std::wstring& url : g_deadUrls)
        fake::SetResponse(url, dead);
}
} // namespace

// The update server dies in the middle of a run of large files fetched by
// ranges and small ones (each transfer in flight there breaks, the others
// find nothing): every file moves to the mirror, and the run ends whole.
TEST_F(DownloadRecoveryTest, TheServerDyingInTheMiddleOfRangesHandsEverythingToTheMirror) {
    g_downloadTransfers = 0;
    Manifest m;
    m.mirrors = {kMirror};
    std::vector<std::string> contents;
    for (int i = 0; i < 2; ++i)
        contents.push_back(std::string(kRangedInstallFrom + (1u << 20), static_cast<char>('A' + i)));
    for (int i = 0; i < 12; ++i)
        contents.push_back(std::string(300'000, static_cast<char>('a' + i)));
    g_deadUrls.clear();
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string& c = contents[i];
        m.files.push_back(EntryOf(L"f" + std::to_wstring(i) + L".pak", c));
        for (const std::wstring& base : {kBase, kMirror}) {
            fake::FakeResponse r{200, c};
            r.acceptsRanges = true;
            r.chunkSize = 65536;
            if (base == kBase) {
                r.failAfter = 1u << 20; // what was in flight breaks
                if (i == 3) r.afterFirstChunk = KillTheServer;
            }
            fake::SetResponse(base + L"blobs/" + WideFromUtf8(fake::Sha256Hex(c)), r);
        }
        g_deadUrls.push_back(BlobUrl(c));
    }
    // The large files have chunk indexes, so they come by ranges.
    DownloadList list = ListOf(m);
    for (size_t i = 0; i < 2; ++i) {
        auto plan = std::make_shared<PatchPlan>();
        plan->index.sizes = {16384, 65536, 262144};
        plan->index.fileSize = contents[i].size();
        for (uint64_t at = 0; at < contents[i].size(); at += 65536) {
            ChunkEntry c;
            c.offset = at;
            c.size = static_cast<uint32_t>(std::min<uint64_t>(65536, contents[i].size() - at));
            c.storedSize = c.size;
            ASSERT_TRUE(DigestOf(contents[i].data() + at, c.size, &c.digest));
            plan->index.chunks.push_back(c);
        }
        plan->oldOffsets.assign(plan->index.chunks.size(), kNotHeld);
        plan->firstOf.resize(plan->index.chunks.size());
        for (uint32_t k = 0; k < plan->firstOf.size(); ++k)
            plan->firstOf[k] = k;
        plan->byRanges = true;
        list.plans.resize(list.entries.size());
        list.plans[i].patch = plan;
    }
    InstallState state;
    UpdateError error;
    bool ok = false;
    std::thread run([&] { ok = DownloadAll(g_testRun, list, m, &state, &error); });
    run.join();
    ASSERT_TRUE(ok) << Utf8FromWide(LogReason(error));
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_TRUE(Content(L"f" + std::to_wstring(i) + L".pak") == contents[i]) << i;
}
