#include "update/file_check.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "update/http_client.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kBase = L"https://updates.example/live/";
const std::string kHello = "hello";
const std::string kWorld = "world!";

std::wstring BlobUrl(const std::string& content) {
    return kBase + L"blobs/" + WideFromUtf8(fake::Sha256Hex(content));
}

ManifestEntry Entry(const std::wstring& path, const std::string& content) {
    return ManifestEntry{fake::Sha256Hex(content), content.size(), path};
}

// Every file of `m` queued, in list order.
DownloadList ListOf(const Manifest& m) {
    DownloadList list;
    for (const ManifestEntry& e : m.files) {
        list.entries.push_back(&e);
        list.totalTransfer += e.size;
    }
    return list;
}

class FileCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetUpdateEngineForTest(kGame, kBase);
        fake::PutFolder(L"C:\\Games\\Arvenhal");
    }
    void TearDown() override { g_shutdownRequested = false; }
    std::string Content(const std::wstring& relative) {
        std::string bytes = "<missing>";
        fake::GetFile(kGame + relative, &bytes);
        return bytes;
    }
    bool NoPartLeft() {
        for (const std::wstring& f : fake::ListFiles())
            if (f.size() > 5 && f.substr(f.size() - 5) == L".part") return false;
        return true;
    }
};

} // namespace

// --- HashFile -------------------------------------------------------------------

TEST_F(FileCheckTest, HashFileReadsAcrossBlocks) {
    std::string big(3 * 1048576 + 17, 'z');
    fake::PutFile(kGame + L"big.dat", big);
    std::string digest;
    ASSERT_TRUE(HashFile(kGame + L"big.dat", &digest));
    EXPECT_EQ(digest, fake::Sha256Hex(big));
    EXPECT_FALSE(HashFile(kGame + L"missing.dat", &digest));
    // The buffer is kept from file to file: a small file after a big one
    // hashes only its own bytes.
    fake::PutFile(kGame + L"small.dat", "abc");
    ASSERT_TRUE(HashFile(kGame + L"small.dat", &digest));
    EXPECT_EQ(digest, fake::Sha256Hex("abc"));
}

TEST_F(FileCheckTest, HashFileFailsWhenTheWindowCloses) {
    fake::PutFile(kGame + L"a.dat", kHello);
    g_shutdownRequested = true;
    std::string digest;
    EXPECT_FALSE(HashFile(kGame + L"a.dat", &digest));
}

// --- CheckFiles -----------------------------------------------------------------

TEST_F(FileCheckTest, MissingAndResizedFilesAreQueuedWithoutReading) {
    Manifest m;
    m.files = {Entry(L"missing.dat", kHello), Entry(L"short.dat", kWorld)};
    fake::PutFile(kGame + L"short.dat", "w");
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    EXPECT_EQ(CheckFiles(g_testRun, m, false, &state, &list, &unreadable), CheckOutcome::Complete);
    EXPECT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.totalTransfer, kHello.size() + kWorld.size());
    EXPECT_EQ(fake::OpenForReadCount(), 0);
    EXPECT_TRUE(state.empty());
}

TEST_F(FileCheckTest, MatchingRecordIsTrustedUnlessAFullCheckIsAsked) {
    Manifest m;
    m.files = {Entry(L"data\\a.dat", kHello)};
    fake::PutFile(kGame + L"data\\a.dat", kHello, 777);
    InstallState state{{L"data\\a.dat", {5, 777, fake::Sha256Hex(kHello)}}};
    DownloadList list;
    std::wstring unreadable;
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 0);
    EXPECT_TRUE(list.entries.empty());

    CheckFiles(g_testRun, m, true, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 1);
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(FileCheckTest, TouchedFileIsHashedOnceAndRecordTakesTheNewTime) {
    Manifest m;
    m.files = {Entry(L"a.dat", kHello)};
    fake::PutFile(kGame + L"a.dat", kHello, 900);
    InstallState state{{L"a.dat", {5, 777, fake::Sha256Hex(kHello)}}};
    DownloadList list;
    std::wstring unreadable;
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 1);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(state[L"a.dat"].lastWriteTime, 900u);
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 1);
}

TEST_F(FileCheckTest, DamagedFileIsRememberedWithItsActualDigestAndQueued) {
    Manifest m;
    m.files = {Entry(L"a.dat", kHello)};
    fake::PutFile(kGame + L"a.dat", "hellO", 5);
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(state[L"a.dat"].sha256, fake::Sha256Hex("hellO"));
}

TEST_F(FileCheckTest, FileThatCannotBeOpenedEndsTheCheckWithItsPath) {
    Manifest m;
    m.files = {Entry(L"a.dat", kHello), Entry(L"b.dat", kWorld)};
    fake::PutFile(kGame + L"a.dat", kHello);
    fake::PutFile(kGame + L"b.dat", kWorld);
    fake::HoldOpen(kGame + L"a.dat", true, plat::kShareNone);
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    EXPECT_EQ(CheckFiles(g_testRun, m, false, &state, &list, &unreadable), CheckOutcome::Unreadable);
    EXPECT_EQ(unreadable, kGame + L"a.dat");
    EXPECT_EQ(CopyUpdateStatus().item, L"a.dat");
}

TEST_F(FileCheckTest, ShutdownStopsTheCheckAfterTheCurrentFile) {
    Manifest m;
    m.files = {Entry(L"a.dat", kHello), Entry(L"b.dat", kWorld)};
    g_shutdownRequested = true; // the window closed while the first file was examined
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    EXPECT_EQ(CheckFiles(g_testRun, m, false, &state, &list, &unreadable), CheckOutcome::Stopped);
    EXPECT_EQ(CopyUpdateStatus().done, 1.0);
}

TEST_F(FileCheckTest, GzSizesCountOnlyWhenDecompressionIsAvailable) {
    Manifest m;
    m.files = {ManifestEntry{std::string(64, 'c'), 1000, L"big.dat"}};
    m.gzSizes[std::string(64, 'c')] = 400;
    EXPECT_EQ(TransferSize(m.files[0], m), 1000u);
    g_decompressionAvailable = true;
    EXPECT_EQ(TransferSize(m.files[0], m), 400u);
    m.gzSizes[std::string(64, 'c')] = 0;
    EXPECT_EQ(TransferSize(m.files[0], m), 1000u);
}

// --- DownloadBlob -----------------------------------------------------------------

TEST_F(FileCheckTest, DownloadReplacesAReadOnlyTargetAfterFlushing) {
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

TEST_F(FileCheckTest, DownloadCreatesEveryMissingFolderInsideTheGameFolderOnly) {
    fake::SetResponse(BlobUrl(kHello), {200, kHello});
    UpdateError error;
    ASSERT_TRUE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(kHello)), kGame + L"new\\deeper\\a.dat",
                             fake::Sha256Hex(kHello), 5, nullptr, &error, 0));
    EXPECT_EQ(Content(L"new\\deeper\\a.dat"), kHello);

    // A target outside the game folder gets no folders made for it.
    EXPECT_FALSE(DownloadBlob(g_testRun, WideFromUtf8(fake::Sha256Hex(kHello)), L"C:\\Elsewhere\\x\\a.dat",
                              fake::Sha256Hex(kHello), 5, nullptr, &error, 0));
    EXPECT_FALSE(fake::Exists(L"C:\\Elsewhere"));
    EXPECT_EQ(EnglishText(error), L"cannot write to the game folder");
}

struct BlobFailure {
    const char* name;
    fake::FakeResponse response;
    void (*prepare)();
    std::wstring error; // as the player reads it in English
};

TEST_F(FileCheckTest, EveryFailureLeavesTheTargetUntouchedAndNoPart) {
    std::string flipped = kHello;
    flipped[2] ^= 1;
    fake::FakeResponse cut{200, kHello};
    cut.failAfter = 3;
    const BlobFailure cases[] = {
        {"404", {404}, nullptr, L"response 404"},
        {"one byte longer", {200, kHello + "!"}, nullptr, L"cannot write"},
        {"one byte shorter", {200, kHello.substr(1)}, nullptr, L"damaged file received, try again"},
        {"flipped byte", {200, flipped}, nullptr, L"damaged file received, try again"},
        {"cut body", cut, nullptr, L"connection lost"},
        {"part cannot be created",
         {200, kHello},
         [] { fake::FailNth(fake::FakeOp::Open, 1, 5); },
         L"cannot write to the game folder"},
        {"write fails", {200, kHello}, [] { fake::FailNth(fake::FakeOp::Write, 1, 112); }, L"cannot write"},
        {"flush fails", {200, kHello}, [] { fake::FailNth(fake::FakeOp::Flush, 1, 112); }, L"cannot write"},
        {"target in use",
         {200, kHello},
         [] { fake::HoldOpen(L"C:\\Games\\Arvenhal\\a.dat", false, plat::kShareRead); },
         L"file in use: close the game and try again"},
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
        EXPECT_EQ(EnglishText(error), c.error) << c.name;
        EXPECT_EQ(Content(L"a.dat"), "old!!") << c.name;
        EXPECT_TRUE(NoPartLeft()) << c.name;
    }
}

// A large blob is stored on a second thread while the next chunks arrive:
// the same proof, and a failed write or a flipped byte still ends it with
// the target untouched and no ".part".
TEST_F(FileCheckTest, LargeBlobStoredBehindTheNetworkIsProvenTheSameWay) {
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
        {"write fails midway", big, 7, L"cannot write"},
        {"flipped byte", flipped, 0, L"damaged file received, try again"},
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
        EXPECT_EQ(EnglishText(error), c.error) << c.name;
        EXPECT_EQ(Content(L"big.pak") == big, c.error.empty()) << c.name;
        if (!ok) {
            EXPECT_EQ(Content(L"big.pak"), "old!!") << c.name;
        }
        EXPECT_TRUE(NoPartLeft()) << c.name;
    }
}

TEST_F(FileCheckTest, ProgressCountsWireBytesThroughTheRatio) {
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

// --- DownloadAll and ApplyRemovals -------------------------------------------------

TEST_F(FileCheckTest, DownloadAllRecordsEachFileAndStopsAtTheFirstFailure) {
    g_downloadTransfers = 1; // one at a time: the failure is met before c.dat starts
    Manifest m;
    m.files = {Entry(L"a.dat", kHello), Entry(L"b.dat", kWorld), Entry(L"c.dat", "third")};
    fake::SetResponse(BlobUrl(kHello), {200, kHello});
    fake::SetResponse(BlobUrl("third"), {200, "third"});
    InstallState state;
    UpdateError error;
    EXPECT_FALSE(DownloadAll(g_testRun, ListOf(m), m, &state, &error));
    EXPECT_EQ(EnglishText(error), L"response 404");
    EXPECT_EQ(state.count(L"a.dat"), 1u);
    EXPECT_EQ(state[L"a.dat"].sha256, fake::Sha256Hex(kHello));
    EXPECT_FALSE(fake::Exists(kGame + L"c.dat"));
    EXPECT_EQ(fake::RequestLog().size(), 2u);
}

// Twelve files, each answer held until eight requests are in flight: the
// transfers overlap, all in one session, and every file is proven and
// recorded, the blob listed under two paths included.
TEST_F(FileCheckTest, TransfersRunAtOnceInOneSession) {
    Manifest m;
    for (int i = 0; i < 12; ++i) {
        std::string content = "content " + std::to_string(i % 11); // 0 and 11: the same blob
        m.files.push_back(Entry(L"f" + std::to_wstring(i) + L".dat", content));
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
TEST_F(FileCheckTest, APathListedTwiceIsFetchedInListOrder) {
    const std::string first(20000, '1'), second(20000, '2');
    Manifest m;
    m.files = {Entry(L"Data\\A.dat", first), Entry(L"b.dat", kHello), Entry(L"data\\a.DAT", second)};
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
    ASSERT_TRUE(DownloadAll(g_testRun, ListOf(m), m, &state, &error)) << Utf8FromWide(EnglishText(error));
    EXPECT_EQ(Content(L"data\\a.dat"), second);
    EXPECT_TRUE(NoPartLeft());
}

// Two transfers fail while both are in flight: the run reports one of their
// reasons, starts nothing more, records only what was proven and leaves no
// ".part" and no changed target behind.
TEST_F(FileCheckTest, TwoFailuresAtOnceStopTheRunCleanly) {
    g_downloadTransfers = 2;
    Manifest m;
    m.files = {Entry(L"a.dat", kHello), Entry(L"b.dat", kWorld), Entry(L"c.dat", "third")};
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
    EXPECT_TRUE(EnglishText(error) == L"response 404" ||
                EnglishText(error) == L"damaged file received, try again")
        << Utf8FromWide(EnglishText(error));
    EXPECT_EQ(fake::MostRequestsAtOnce(), 2);
    EXPECT_EQ(fake::RequestLog().size(), 2u); // c.dat never started
    EXPECT_TRUE(state.empty());
    EXPECT_EQ(Content(L"b.dat"), "old!!");
    EXPECT_FALSE(fake::Exists(kGame + L"a.dat"));
    EXPECT_TRUE(NoPartLeft());
}

// A closing window ends every transfer in flight and starts no other: after
// the flag, only transfers that had already taken their file may still ask
// for it. What was proven before stays recorded; nothing else is left.
std::atomic<size_t> g_requestsAtShutdown{0};

TEST_F(FileCheckTest, ShutdownEndsParallelTransfers) {
    Manifest m;
    for (int i = 0; i < 20; ++i) {
        std::string content(4000, static_cast<char>('a' + i));
        m.files.push_back(Entry(L"f" + std::to_wstring(i) + L".dat", content));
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
    EXPECT_EQ(EnglishText(error), L"cannot write");
    EXPECT_LE(fake::RequestLog().size(), g_requestsAtShutdown + kDefaultDownloadTransfers - 1);
    for (const ManifestEntry& e : m.files) {
        const bool there = fake::Exists(kGame + e.path);
        EXPECT_EQ(there, state.count(e.path) == 1) << Utf8FromWide(e.path);
        if (there) {
            EXPECT_EQ(fake::Sha256Hex(Content(e.path)), e.hash);
        }
    }
    EXPECT_FALSE(fake::Exists(kGame + L"f8.dat"));
    EXPECT_TRUE(NoPartLeft());
}

// `done` adds up every transfer: watched from another thread while eight
// transfers run, it never goes back, and it ends at the total.
TEST_F(FileCheckTest, ProgressOfParallelTransfersNeverGoesBack) {
    Manifest m;
    for (int i = 0; i < 30; ++i) {
        std::string content(3000 + i, static_cast<char>('A' + i));
        m.files.push_back(Entry(L"f" + std::to_wstring(i) + L".dat", content));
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

TEST_F(FileCheckTest, RemovalsDeleteFilesAndRecordsButNeverFolders) {
    fake::PutFile(kGame + L"old\\x.dat", "x");
    InstallState state{{L"old\\x.dat", {1, 1, "h"}}, {L"keep.dat", {1, 1, "h"}}};
    ApplyRemovals(g_testRun, {L"old\\x.dat", L"never-there.dat", L"old"}, &state);
    EXPECT_FALSE(fake::Exists(kGame + L"old\\x.dat"));
    EXPECT_TRUE(fake::IsFolder(kGame + L"old"));
    EXPECT_EQ(state.size(), 1u);
}
