/*
 * Checks how FetchUrl turns the fake platform's answers into a result, a reason and chunks for a
 * sink, and how AppendToMemory keeps its limit. A typical test sets an answer for kUrl, fetches
 * with Record as the sink and a Recorder as its context, then looks at the recorded chunks, the
 * UpdateError or the log. SetUp resets both the fake and the client, because the session, the
 * decompression flag and the logged-once mark are process-wide and would otherwise carry over from
 * one test to the next.
 */
#include "update/http_client.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/system.h"
#include "update/update_status.h"

#include "update/update_test_support.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kUrl = L"https://updates.example/live/blobs/x";
// Must agree with the LOCALAPPDATA value and the folder that SetUp prepares, or Log() looks in the
// wrong place.
const std::wstring kLog = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";

class FetchUrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        ResetHttpClientForTest();
        g_launcher = LauncherState{};
        g_launcher.language = 0; // English
        g_shutdownRequested = false;
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
    }
    void TearDown() override { g_shutdownRequested = false; }
    std::string Log() {
        std::string bytes;
        fake::GetFile(kLog, &bytes);
        return bytes;
    }
};

struct Recorder {
    std::vector<uint32_t> chunks;
    std::string bytes;
    // The default of -1 matches no index, so nothing is refused.
    int refuseAt = -1; // index of the chunk to refuse
};

bool Record(void* context, const void* data, uint32_t size) {
    auto* r = static_cast<Recorder*>(context);
    // The number of chunks kept so far is the index of the one arriving: with refuseAt 0 the very
    // first is refused. A refused chunk is not recorded.
    if (static_cast<int>(r->chunks.size()) == r->refuseAt) return false;
    r->chunks.push_back(size);
    r->bytes.append(static_cast<const char*>(data), size);
    return true;
}

struct FailureCase {
    const char* name;
    std::wstring url;
    fake::FakeResponse response;
    std::wstring error; // as the log writes it
};

} // namespace

TEST_F(FetchUrlTest, FailuresGiveLocalizedReasons) {
    fake::FakeResponse cut;
    cut.body = std::string(1000, 'x');
    // The cut falls after two whole chunks of 300, so the failure comes in the middle of a body
    // that began well.
    cut.failAfter = 600;
    cut.chunkSize = 300;
    fake::FakeResponse down;
    down.unreachable = true;
    const FailureCase cases[] = {
        {"404", kUrl, {404}, L"r\u00E9ponse 404"},
        {"206 is not 200", kUrl, {206, "partial"}, L"r\u00E9ponse 206"},
        {"304 is not 200", kUrl, {304}, L"r\u00E9ponse 304"},
        {"cut body", kUrl, cut, L"connexion coup\u00E9e"},
        {"no connection", kUrl, down, L"serveur de mise \u00E0 jour injoignable"},
        {"no scheme", L"updates.example/live/x", {}, L"adresse invalide"},
        {"host too long", L"https://" + std::wstring(256, L'h') + L"/x", {}, L"adresse invalide"},
    };
    for (const FailureCase& c : cases) {
        fake::SetResponse(c.url, c.response);
        Recorder r;
        // Starting with a reason shows that these outcomes overwrite it, unlike an abandoned
        // transfer, which keeps the one it finds.
        UpdateError error{UpdateErrorKind::DamagedFile}; // an earlier reason is replaced
        EXPECT_FALSE(FetchUrl(c.url, Record, &r, &error)) << c.name;
        EXPECT_EQ(LogReason(error), c.error) << c.name;
    }
}

TEST_F(FetchUrlTest, CutBodyHandsOverTheEarlierChunks) {
    fake::FakeResponse cut;
    cut.body = std::string(1000, 'x');
    cut.failAfter = 600;
    cut.chunkSize = 300;
    fake::SetResponse(kUrl, cut);
    Recorder r;
    UpdateError error;
    EXPECT_FALSE(FetchUrl(kUrl, Record, &r, &error));
    // Both chunks before the cut stay with the sink; a failed fetch takes nothing back, so the
    // caller has to deal with a partial body.
    EXPECT_EQ(r.bytes.size(), 600u);
}

// A server that keeps sending a little stays inside every per-operation
// time-out; the rate floor over a 60 s stretch ends it like a lost connection.
TEST_F(FetchUrlTest, TransferBelowTheRateFloorIsCut) {
    // At 1024 bytes a second the first 60 s bring 61440 bytes, exactly the floor, which passes;
    // 1000 a second bring 60000 and fail. A byte every 10 s is cut at the sixth chunk. In the last
    // case the chunk at 59 s is too early to end the stretch; the one at 118 s ends it with 409600
    // bytes, about 3471 a second.
    struct Case {
        const char* name;
        uint32_t chunkSize, msBeforeChunk;
        size_t body;
        bool completes;
    } const cases[] = {
        {"1 KiB a second exactly", 1024, 1000, 200 * 1024, true},
        {"a byte every 10 s", 1, 10000, 100, false},
        {"1000 bytes a second", 1000, 1000, 200 * 1000, false},
        {"slow but above the floor after a quiet minute", 200 * 1024, 59000, 400 * 1024, true},
    };
    for (const Case& c : cases) {
        fake::FakeResponse drip;
        drip.body = std::string(c.body, 'd');
        drip.chunkSize = c.chunkSize;
        drip.msBeforeChunk = c.msBeforeChunk;
        fake::SetResponse(kUrl, drip);
        Recorder r;
        UpdateError error;
        const uint32_t start = plat::TickCount();
        EXPECT_EQ(FetchUrl(kUrl, Record, &r, &error), c.completes) << c.name;
        EXPECT_EQ(LogReason(error), c.completes ? L"" : L"connexion coup\u00E9e") << c.name;
        if (!c.completes) {
            // The rate is judged only when a chunk arrives, so the cut may come after the 60 s
            // window by up to one gap between chunks, here at most 10 s.
            EXPECT_LE(plat::TickCount() - start, 70000u) << c.name;
        }
    }
}

TEST_F(FetchUrlTest, BodyArrivesInChunks) {
    fake::FakeResponse ok;
    // Two full chunks and a 5-byte rest, with the fake's default chunk size of 262144.
    ok.body = std::string(262144 * 2 + 5, 'b');
    fake::SetResponse(kUrl, ok);
    Recorder r;
    UpdateError error;
    EXPECT_TRUE(FetchUrl(kUrl, Record, &r, &error));
    EXPECT_EQ(r.chunks, (std::vector<uint32_t>{262144, 262144, 5}));
    EXPECT_EQ(LogReason(error), L"");
}

TEST_F(FetchUrlTest, EmptyBodySucceedsWithoutCallingTheSink) {
    fake::SetResponse(kUrl, {200, ""});
    Recorder r;
    UpdateError error;
    EXPECT_TRUE(FetchUrl(kUrl, Record, &r, &error));
    // ForwardChunk never runs for an empty body, so a sink cannot count on being called even when
    // the fetch succeeds.
    EXPECT_TRUE(r.chunks.empty());
}

TEST_F(FetchUrlTest, RefusedChunkIsCannotWriteUnlessAReasonIsThere) {
    fake::SetResponse(kUrl, {200, "abcdef"});
    Recorder r;
    r.refuseAt = 0;
    UpdateError error;
    EXPECT_FALSE(FetchUrl(kUrl, Record, &r, &error));
    EXPECT_EQ(LogReason(error), L"\u00E9criture impossible");
    // A reason set beforehand outlives the refusal. This is what lets a more exact reason than
    // CannotWrite reach the player.
    error = {UpdateErrorKind::DamagedFile};
    EXPECT_FALSE(FetchUrl(kUrl, Record, &r, &error));
    EXPECT_EQ(error, UpdateError{UpdateErrorKind::DamagedFile});
}

TEST_F(FetchUrlTest, ShutdownEndsTheTransferAfterTheCurrentChunk) {
    fake::FakeResponse ok;
    ok.body = std::string(1000, 'b');
    ok.chunkSize = 100;
    fake::SetResponse(kUrl, ok);
    Recorder r;
    UpdateError error;
    // Captures nothing, so that it converts to the plain function pointer WriteCallback; the
    // Recorder travels through the context.
    auto closeDuringChunk = [](void* context, const void* data, uint32_t size) {
        g_shutdownRequested = true; // the window closes while this chunk is written
        return Record(context, data, size);
    };
    EXPECT_FALSE(FetchUrl(kUrl, closeDuringChunk, &r, &error));
    // One chunk of ten: the sink finishes the chunk during which the flag is set, and the flag is
    // read right after it.
    EXPECT_EQ(r.chunks.size(), 1u);
    EXPECT_EQ(LogReason(error), L"\u00E9criture impossible");
}

// The window words a reason in its own language (ReasonText); the log always
// in French, whatever the window's language is.
TEST_F(FetchUrlTest, ReasonIsACodeThatTheLogWritesInFrench) {
    UpdateError error;
    Recorder r;
    // Any language but French would do; the log text must not follow it.
    g_launcher.language = 2;
    // No answer was set for kUrl, and the fake then replies 404.
    EXPECT_FALSE(FetchUrl(kUrl, Record, &r, &error));
    EXPECT_EQ(error, (UpdateError{UpdateErrorKind::Response, 404}));
    EXPECT_EQ(LogReason(error), L"r\u00E9ponse 404");
    EXPECT_EQ(LogReason({}), L"");
}

TEST_F(FetchUrlTest, DecompressionReportIsLoggedOncePerProcess) {
    // The arguments are the session's acceptance and error code, then the request's, in the order
    // in which the log line gives them.
    fake::SetHttpDecompression(true, 0, false, 12009);
    fake::SetResponse(kUrl, {200, "x"});
    Recorder r;
    UpdateError error;
    EXPECT_TRUE(FetchUrl(kUrl, Record, &r, &error));
    EXPECT_TRUE(FetchUrl(kUrl, Record, &r, &error));
    std::string log = Log();
    const std::string line = "decompression : session oui, requete non (12009)\r\n";
    ASSERT_NE(log.find(line), std::string::npos);
    // The first and the last occurrence are the same one, so two fetches logged a single line.
    EXPECT_EQ(log.find(line), log.rfind(line));
    // The session's acceptance alone is enough, although the request handle refused.
    EXPECT_TRUE(g_decompressionAvailable);
}

TEST_F(FetchUrlTest, DecompressionUnavailableWhenBothHandlesRefuse) {
    fake::SetHttpDecompression(false, 12009, false, 12009);
    UpdateError error;
    Recorder r;
    FetchUrl(kUrl, Record, &r, &error); // a 404 still asked for it
    EXPECT_FALSE(g_decompressionAvailable);
    EXPECT_NE(Log().find("decompression : session non (12009), requete non (12009)"), std::string::npos);
}

TEST(MemorySink, HoldsExactly64MiB) {
    // Ten bytes short of the limit, so the first chunk fills the buffer exactly.
    std::string buffer(kMaxFileListBytes - 10, 'x');
    std::string chunk(10, 'y');
    EXPECT_TRUE(AppendToMemory(&buffer, chunk.data(), 10));
    EXPECT_EQ(buffer.size(), kMaxFileListBytes);
    // One byte too many is refused and the size stays as it was; no part of the chunk is appended.
    EXPECT_FALSE(AppendToMemory(&buffer, chunk.data(), 1));
    EXPECT_EQ(buffer.size(), kMaxFileListBytes);
    // An empty chunk passes even at the limit, because only a total above it is refused.
    EXPECT_TRUE(AppendToMemory(&buffer, chunk.data(), 0));
}
