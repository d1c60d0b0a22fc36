#include "update/chunk_patch.h"

#include "core/chunk_index.h"
#include "core/chunking.h"
#include "platform/fake/fake_platform.h"
#include "update/download_controls.h"
#include "update/downloads.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

const std::wstring kLog = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";

// Bytes that do not repeat (a fixed xorshift stream), so that chunks differ.
std::string Noise(size_t size, uint64_t seed) {
    std::string out(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// One release of one file as the publishing tool serves it: the whole blob,
// its chunk index and each chunk (deflated where that is smaller).
struct Served {
    std::string content;
    ManifestEntry entry;
    ChunkIndex index;
    ChunkIndexRef ref;
    std::string indexBytes;
    std::map<std::wstring, size_t> chunkAt; // chunk URL -> its position in the index
};

class ChunkPatchTest : public UpdateEngineTest {
  public:
    void SetUp() override {
        UpdateEngineTest::SetUp();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
    }
    // With `previous`, the chunks it does not hold list their pieces, as
    // the publishing tool writes them for the release after `previous`.
    Served Publish(const std::string& content, const Served* previous = nullptr) {
        Served s;
        s.content = content;
        s.entry = EntryOf(L"data\\world.pak", content);
        s.index.sizes = kChunkSizes;
        s.index.pieceSizes = kPieceSizes;
        s.index.fileSize = content.size();
        for (size_t at = 0; at < content.size();) {
            ChunkEntry c;
            c.offset = at;
            c.size = static_cast<uint32_t>(NextChunkLength(
                reinterpret_cast<const uint8_t*>(content.data()) + at, content.size() - at, kChunkSizes));
            const std::string bytes = content.substr(at, c.size);
            EXPECT_TRUE(DigestOf(bytes.data(), bytes.size(), &c.digest));
            std::string stored(compressBound(c.size), '\0');
            uLongf length = stored.size();
            compress2(reinterpret_cast<Bytef*>(stored.data()), &length,
                      reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
            stored.resize(length);
            if (stored.size() >= bytes.size()) stored = bytes;
            c.storedSize = static_cast<uint32_t>(stored.size());
            if (previous && std::none_of(previous->index.chunks.begin(), previous->index.chunks.end(),
                                         [&](const ChunkEntry& p) { return p.digest == c.digest; })) {
                c.firstPiece = static_cast<uint32_t>(s.index.pieces.size());
                c.pieceCount = CutPieces(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                         kPieceSizes, &s.index.pieces);
            }
            const std::wstring url = ChunkUrl(c);
            s.chunkAt[url] = s.index.chunks.size();
            fake::SetResponse(url, {200, stored});
            s.index.chunks.push_back(c);
            at += c.size;
        }
        s.indexBytes = FormatChunkIndex(s.index);
        ChunkDigest digest;
        EXPECT_TRUE(DigestOf(s.indexBytes.data(), s.indexBytes.size(), &digest));
        s.ref = {HexFromChunkDigest(digest), s.indexBytes.size()};
        fake::SetResponse(IndexUrl(s.ref), {200, s.indexBytes});
        fake::FakeResponse blob{200, content};
        blob.acceptsRanges = true;
        fake::SetResponse(BlobUrl(content), blob);
        return s;
    }
    std::wstring ChunkUrl(const ChunkEntry& c) {
        return kBase + L"chunks/" + WideFromAscii(HexFromChunkDigest(c.digest));
    }
    std::wstring IndexUrl(const ChunkIndexRef& r) { return kBase + L"indexes/" + WideFromAscii(r.hash); }

    Manifest ListFor(const Served& s) {
        Manifest m;
        m.files.push_back(s.entry);
        m.chunkIndexes[s.entry.hash] = s.ref;
        return m;
    }

    // Plans and downloads the list's files as an update run does.
    bool Update(const Manifest& m, DownloadList* list, UpdateError* error) {
        *list = ListOf(m);
        PlanDownloads(g_testRun, m, list);
        InstallState state;
        return DownloadAll(g_testRun, *list, m, &state, error);
    }

    // Bytes the server sent for requests from `from` on: chunks at their
    // stored size, the index, and whole blobs.
    uint64_t SentBytes(const Served& s, size_t from = 0) {
        uint64_t bytes = 0;
        const auto log = fake::RequestDetails();
        for (size_t i = from; i < log.size(); ++i) {
            const auto chunk = s.chunkAt.find(log[i].url);
            if (chunk != s.chunkAt.end())
                bytes += s.index.chunks[chunk->second].storedSize;
            else if (log[i].url == IndexUrl(s.ref))
                bytes += s.indexBytes.size();
            else if (log[i].url == BlobUrl(s.content))
                bytes += log[i].request.rangeLength > 0 ? log[i].request.rangeLength
                                                        : s.content.size() - log[i].request.rangeFrom;
        }
        return bytes;
    }
    size_t Requests(const std::wstring& url) {
        size_t n = 0;
        for (const std::wstring& u : fake::RequestLog())
            n += u == url;
        return n;
    }
    std::string Log() {
        std::string log;
        fake::GetFile(kLog, &log);
        return log;
    }
};

// 1.25 MiB of noise, a long run of zeros (which deflates), and more noise.
std::string Release1() {
    return Noise(1280 << 10, 1) + std::string(300 << 10, '\0') + Noise(400 << 10, 2);
}

// Release 1 with 2 KB changed in the first noise, 500 bytes inserted in the
// zeros and the last 100 KB replaced.
std::string Release2() {
    std::string r = Release1();
    r.replace(700 << 10, 2048, Noise(2048, 3));
    r.insert(1400 << 10, Noise(500, 4));
    r.replace(r.size() - (100 << 10), 100 << 10, Noise(100 << 10, 5));
    return r;
}

} // namespace

TEST_F(ChunkPatchTest, AnUpdateFetchesOnlyTheChunksItLacks) {
    fake::PutFile(kGame + L"data\\world.pak", Release1());
    const Served s = Publish(Release2());
    DownloadList list;
    UpdateError error;
    ASSERT_TRUE(Update(ListFor(s), &list, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_EQ(Content(L"data\\world.pak"), s.content);
    EXPECT_TRUE(NoPartLeft());
    ASSERT_TRUE(list.plans[0].patch);

    // The three changes touch a handful of chunks; the rest comes from the
    // installed copy, and the plan counted exactly what was sent.
    EXPECT_EQ(Requests(BlobUrl(s.content)), 0u);
    EXPECT_LT(SentBytes(s), s.content.size() / 5);
    EXPECT_EQ(SentBytes(s), list.totalTransfer);
    EXPECT_LE(list.plans[0].patch->fetchCount, 8u);
    EXPECT_EQ(fake::CallCount(fake::FakeOp::Flush), 1);
}

// A chunk new in the release lists its pieces: the launcher copies the
// pieces the old copy holds and fetches the others by range from the blob,
// far fewer bytes than the stored chunks; a server without ranges, or
// ranges of other bytes, cost the stored chunk instead, never the file.
TEST_F(ChunkPatchTest, ChangedChunksFetchOnlyTheirChangedPieces) {
    struct Case {
        const char* name;
        bool ranges;
        bool spoiled;
    } const cases[] = {
        {"ranges", true, false}, {"no ranges", false, false}, {"ranges of other bytes", true, true}};
    uint64_t byChunks = 0;
    {
        fake::PutFile(kGame + L"data\\world.pak", Release1());
        const Served s = Publish(Release2());
        DownloadList list;
        UpdateError error;
        ASSERT_TRUE(Update(ListFor(s), &list, &error));
        byChunks = SentBytes(s);
    }
    for (const Case& c : cases) {
        SetUp();
        fake::PutFile(kGame + L"data\\world.pak", Release1());
        const Served before = Publish(Release1());
        const Served s = Publish(Release2(), &before);
        ASSERT_FALSE(s.index.pieces.empty());
        fake::FakeResponse blob{200, c.spoiled ? Noise(s.content.size(), 77) : s.content};
        blob.acceptsRanges = c.ranges;
        fake::SetResponse(BlobUrl(s.content), blob);
        DownloadList list;
        UpdateError error;
        ASSERT_TRUE(Update(ListFor(s), &list, &error)) << c.name;
        EXPECT_EQ(Content(L"data\\world.pak"), s.content) << c.name;
        EXPECT_TRUE(NoPartLeft()) << c.name;
        size_t ranged = 0, whole = 0;
        for (const auto& r : fake::RequestDetails())
            if (r.url == BlobUrl(s.content)) (r.request.rangeLength > 0 ? ranged : whole) += 1;
        EXPECT_EQ(whole, 0u) << c.name;
        EXPECT_GT(ranged, 0u) << c.name;
        if (c.name == std::string("ranges")) {
            // The 2 KB change costs a few pieces, the insertion in the zeros
            // a few more; the replaced tail is fetched as stored chunks.
            EXPECT_EQ(SentBytes(s), list.totalTransfer);
            EXPECT_LT(SentBytes(s) + 2 * kChunkSizes.normalSize, byChunks);
            for (const auto& [url, i] : s.chunkAt) {
                if (list.plans[0].patch->pieceRoutes.count(i)) {
                    EXPECT_EQ(Requests(url), 0u) << "chunk " << i << " fetched whole";
                }
            }
            EXPECT_FALSE(list.plans[0].patch->pieceRoutes.empty());
        }
    }
}

// A repeated chunk of the new file is fetched once and copied from where it
// was written; chunks the old copy holds twice are read from either.
TEST_F(ChunkPatchTest, RepeatedChunksAreFetchedOnce) {
    const std::string block = Noise(200 << 10, 7);
    fake::PutFile(kGame + L"data\\world.pak", Noise(600 << 10, 8));
    const Served s = Publish(Noise(600 << 10, 8) + block + Noise(100, 9) + block + block);
    DownloadList list;
    UpdateError error;
    ASSERT_TRUE(Update(ListFor(s), &list, &error));
    EXPECT_EQ(Content(L"data\\world.pak"), s.content);
    std::set<std::wstring> asked;
    for (const std::wstring& u : fake::RequestLog())
        if (s.chunkAt.count(u)) {
            EXPECT_TRUE(asked.insert(u).second) << "fetched twice";
        }
}

// Whatever goes wrong with the chunks, the file arrives whole and right: the
// index or a chunk refused is logged and the blob fetched as before.
TEST_F(ChunkPatchTest, AnyFaultOfTheChunksFallsBackToTheWholeBlob) {
    struct Case {
        const char* name;
        void (*spoil)(ChunkPatchTest*, Served*);
        bool patchPlanned;
        const char* logged;
    };
    const Case cases[] = {
        {"index missing", [](ChunkPatchTest* t, Served* s) { fake::SetResponse(t->IndexUrl(s->ref), {404}); },
         false, "index des morceaux refus"},
        {"index of other bytes",
         [](ChunkPatchTest* t, Served* s) {
             fake::SetResponse(t->IndexUrl(s->ref), {200, s->indexBytes + "x"});
         },
         false, "index des morceaux refus"},
        {"an index that lies about the file",
         [](ChunkPatchTest* t, Served* s) {
             // Signed into the list, so its digest holds; its sizes do not.
             ChunkIndex lying = s->index;
             lying.chunks.back().size += 1;
             lying.fileSize += 1;
             s->indexBytes = FormatChunkIndex(lying);
             ChunkDigest d;
             DigestOf(s->indexBytes.data(), s->indexBytes.size(), &d);
             s->ref = {HexFromChunkDigest(d), s->indexBytes.size()};
             fake::SetResponse(t->IndexUrl(s->ref), {200, s->indexBytes});
         },
         false, "index des morceaux refus"},
        {"a chunk with a flipped byte",
         [](ChunkPatchTest*, Served* s) {
             for (const auto& [url, i] : s->chunkAt)
                 if (s->index.chunks[i].offset >= (1200u << 10) &&
                     s->index.chunks[i].offset < (1300u << 10)) {
                     std::string bad = Noise(s->index.chunks[i].storedSize, 99);
                     fake::SetResponse(url, {200, bad});
                 }
         },
         true, "correctif par morceaux abandonn"},
        {"every chunk missing",
         [](ChunkPatchTest*, Served* s) {
             for (const auto& [url, i] : s->chunkAt)
                 fake::SetResponse(url, {404});
         },
         true, "correctif par morceaux abandonn"},
    };
    for (const Case& c : cases) {
        SetUp();
        fake::PutFile(kGame + L"data\\world.pak", Release1());
        Served s = Publish(Release2());
        c.spoil(this, &s);
        DownloadList list;
        UpdateError error;
        ASSERT_TRUE(Update(ListFor(s), &list, &error)) << c.name;
        EXPECT_EQ(Content(L"data\\world.pak"), s.content) << c.name;
        EXPECT_EQ(static_cast<bool>(list.plans[0].patch), c.patchPlanned) << c.name;
        EXPECT_EQ(Requests(BlobUrl(s.content)), 1u) << c.name;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name;
        EXPECT_TRUE(NoPartLeft()) << c.name;
    }
}

// A patch that would fetch most of the file anyway, and a first install,
// take the whole blob in one request; so does a launcher that reads the same
// list with the chunk lines dropped.
TEST_F(ChunkPatchTest, WholeBlobsWhereChunksWouldNotPay) {
    const char* cases[] = {"mostly new", "first install", "no chunk lines"};
    for (const char* name : cases) {
        SetUp();
        const std::string n = name;
        if (n == "mostly new") fake::PutFile(kGame + L"data\\world.pak", Noise(2 << 20, 42));
        if (n == "no chunk lines") fake::PutFile(kGame + L"data\\world.pak", Release1());
        const Served s = Publish(Release2());
        Manifest m = ListFor(s);
        if (n == "no chunk lines") m.chunkIndexes.clear();
        DownloadList list;
        UpdateError error;
        ASSERT_TRUE(Update(m, &list, &error)) << name;
        EXPECT_EQ(Content(L"data\\world.pak"), s.content) << name;
        EXPECT_FALSE(list.plans[0].patch) << name;
        EXPECT_EQ(Requests(BlobUrl(s.content)), 1u) << name;
        EXPECT_EQ(Requests(IndexUrl(s.ref)), n == "mostly new" ? 1u : 0u) << name;
    }
}

// The window closes in the middle of a patch: the ".part" keeps every chunk
// that arrived, in whatever order, and the next run fetches only the chunk
// that was in flight.
TEST_F(ChunkPatchTest, APatchCutShortGoesOnFromItsPart) {
    fake::PutFile(kGame + L"data\\world.pak", Release1());
    const Served s = Publish(Release2());
    const Manifest m = ListFor(s);
    // The first chunk to fetch hangs; the others arrive and are written
    // ahead of it.
    DownloadList list = ListOf(m);
    PlanDownloads(g_testRun, m, &list);
    ASSERT_TRUE(list.plans[0].patch);
    std::vector<size_t> fetched;
    for (size_t i = 0; i < s.index.chunks.size(); ++i)
        if (list.plans[0].patch->oldOffsets[i] == kNotHeld) fetched.push_back(i);
    ASSERT_GE(fetched.size(), 3u);
    const ChunkEntry& hung = s.index.chunks[fetched[0]];
    const ChunkEntry& lastFetched = s.index.chunks[fetched.back()];
    fake::FakeResponse hang{200, "never"};
    hang.hang = true;
    fake::SetResponse(ChunkUrl(hung), hang);

    bool ran = true;
    UpdateError error;
    std::thread run([&] {
        InstallState state;
        ran = DownloadAll(g_testRun, list, m, &state, &error);
    });
    const std::wstring part = kGame + L"data\\world.pak.part";
    const auto arrived = [&] {
        std::string written;
        if (!fake::GetFile(part, &written) || written.size() < lastFetched.offset + lastFetched.size)
            return false;
        for (size_t k = 1; k < fetched.size(); ++k) {
            const ChunkEntry& c = s.index.chunks[fetched[k]];
            if (written.compare(c.offset, c.size, s.content, c.offset, c.size) != 0) return false;
        }
        return true;
    };
    for (int i = 0; i < 2000 && !arrived(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(arrived()) << "the chunks after the one in flight were written as they came";
    g_shutdownRequested = true;
    fake::ReleaseHttp();
    run.join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(Content(L"data\\world.pak") == Release1())
        << "the installed copy stays until the new one is whole";

    // The next run proves the ".part" and fetches only the chunk it lacks.
    g_shutdownRequested = false;
    fake::SetResponse(ChunkUrl(hung), {200, s.content.substr(hung.offset, hung.size)});
    const size_t before = fake::RequestLog().size();
    ASSERT_TRUE(Update(m, &list, &error));
    EXPECT_TRUE(Content(L"data\\world.pak") == s.content);
    const std::vector<std::wstring> log = fake::RequestLog();
    const std::vector<std::wstring> asked(log.begin() + static_cast<long>(before), log.end());
    EXPECT_EQ(asked, (std::vector<std::wstring>{IndexUrl(s.ref), ChunkUrl(hung)}));
    EXPECT_TRUE(NoPartLeft());
}

// A first install of a large file the server keeps only whole: one file
// alone, fetched by ranges of its blob (runs of chunks, each proven as it
// comes) several at once; a range cut short costs only the chunks it had
// not brought, on the next try. With a gzip form on the server (fewer bytes
// whole) the file comes whole.
TEST_F(ChunkPatchTest, ALargeFirstInstallComesByRangesSeveralAtOnce) {
    const std::string content = Noise(kRangedInstallFrom + (3u << 20), 7);
    Served s = Publish(content);
    fake::FakeResponse blob{200, content};
    blob.acceptsRanges = true;
    blob.waitForInFlight = 3; // the answers wait until three ranges are asked for at once
    fake::SetResponse(BlobUrl(content), blob);
    DownloadList list;
    UpdateError error;
    ASSERT_TRUE(Update(ListFor(s), &list, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(Content(L"data\\world.pak") == content);
    ASSERT_TRUE(list.plans[0].patch);
    EXPECT_TRUE(list.plans[0].patch->byRanges);
    const size_t runs = (content.size() + kRangeRunBytes - 1) / kRangeRunBytes;
    EXPECT_GE(Requests(BlobUrl(content)), runs);
    EXPECT_LE(Requests(BlobUrl(content)), runs + 1); // a run ends before a chunk would cross its size
    EXPECT_GE(fake::MostRequestsAtOnce(), 3);
    EXPECT_EQ(SentBytes(s), content.size() + s.indexBytes.size()) << "each byte once";
    for (const fake::LoggedRequest& r : fake::RequestDetails()) {
        if (r.url == BlobUrl(content)) {
            EXPECT_TRUE(r.request.ranged);
        }
    }
    EXPECT_TRUE(NoPartLeft());

    // Cut short: one range fails halfway; the next try keeps what it proved.
    SetUp();
    s = Publish(content);
    fake::FakeResponse cut{200, content};
    cut.acceptsRanges = true;
    cut.failAfter = 1u << 20; // the first range breaks after 1 MiB, the others come whole
    cut.cutTimes = 1;
    fake::SetResponse(BlobUrl(content), cut);
    g_downloadTransfers = 1;
    ASSERT_TRUE(Update(ListFor(s), &list, &error)) << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(Content(L"data\\world.pak") == content);
    const std::vector<fake::LoggedRequest> asked = fake::RequestDetails();
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[1].url, BlobUrl(content));
    EXPECT_EQ(asked[1].request.rangeFrom, 0u);
    EXPECT_EQ(asked[2].url, BlobUrl(content));
    EXPECT_GE(asked[2].request.rangeFrom, (1u << 20) - kChunkSizes.maxSize) << "the proven chunks are kept";
    EXPECT_LE(asked[2].request.rangeFrom, 1u << 20);

    SetUp();
    s = Publish(content);
    Manifest gz = ListFor(s);
    gz.gzSizes[s.entry.hash] = content.size() / 2;
    g_decompressionAvailable = true; // as the list's request found
    ASSERT_TRUE(Update(gz, &list, &error));
    EXPECT_FALSE(list.plans[0].patch);
    EXPECT_EQ(Requests(BlobUrl(content)), 1u);
}

// A pause in the middle of a patch: the run waits with the ".part" holding
// every chunk that arrived, and on resume proves them and fetches only the
// chunks that were in flight, still by chunks.
TEST_F(ChunkPatchTest, APausedPatchGoesOnByChunksAfterThePause) {
    fake::PutFile(kGame + L"data\\world.pak", Release1());
    const Served s = Publish(Release2());
    const Manifest m = ListFor(s);
    DownloadList list = ListOf(m);
    PlanDownloads(g_testRun, m, &list);
    ASSERT_TRUE(list.plans[0].patch);
    std::vector<size_t> fetched;
    for (size_t i = 0; i < s.index.chunks.size(); ++i)
        if (list.plans[0].patch->oldOffsets[i] == kNotHeld) fetched.push_back(i);
    ASSERT_GE(fetched.size(), 3u);
    const ChunkEntry& hung = s.index.chunks[fetched[0]];
    fake::FakeResponse hang{200, "never"};
    hang.hang = true;
    fake::SetResponse(ChunkUrl(hung), hang);

    bool ran = false;
    UpdateError error;
    std::thread run([&] {
        InstallState state;
        ran = DownloadAll(g_testRun, list, m, &state, &error);
    });
    // The chunks the ".part" holds (those that came before the pause) are
    // never fetched again.
    const auto keptChunks = [&] {
        std::set<std::wstring> kept;
        std::string part;
        if (!fake::GetFile(kGame + L"data\\world.pak.part", &part)) return kept;
        for (size_t i : fetched) {
            const ChunkEntry& c = s.index.chunks[i];
            if (part.size() >= c.offset + c.size &&
                part.compare(c.offset, c.size, s.content, c.offset, c.size) == 0)
                kept.insert(ChunkUrl(c));
        }
        return kept;
    };
    // The pause comes once a chunk is hanging and at least one other has
    // arrived, however slowly the transfers go.
    for (int i = 0; i < 5000 && (fake::HangingRequests() == 0 || keptChunks().empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SetDownloadsPaused(true);
    fake::ReleaseHttp(); // the transfer in flight ends, as a pause ends it
    for (int i = 0; i < 5000 && !CopyUpdateStatus().paused; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(CopyUpdateStatus().paused);
    const std::set<std::wstring> kept = keptChunks();
    EXPECT_GE(kept.size(), 1u);
    const size_t before = fake::RequestLog().size();
    fake::SetResponse(ChunkUrl(hung), {200, s.content.substr(hung.offset, hung.size)});
    SetDownloadsPaused(false);
    run.join();
    ASSERT_TRUE(ran) << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(Content(L"data\\world.pak") == s.content);
    const std::vector<std::wstring> log = fake::RequestLog();
    const std::vector<std::wstring> after(log.begin() + static_cast<long>(before), log.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), ChunkUrl(hung)), 1);
    for (const std::wstring& url : after)
        EXPECT_FALSE(kept.contains(url)) << Utf8FromWide(url);
    EXPECT_LE(after.size(), fetched.size() - kept.size());
    EXPECT_EQ(Requests(BlobUrl(s.content)), 0u) << "never the whole file";
    EXPECT_TRUE(NoPartLeft());
}

// A whole blob cut short goes on from its ".part" with a ranged request; a
// server that ignores ranges gets a second, plain request, and a ".part"
// whose bytes are not the file's is found out by the digest and fetched anew.
TEST_F(ChunkPatchTest, AWholeBlobGoesOnFromItsPartWhereTheServerAllows) {
    const std::string content = Noise(3 << 20, 11);
    struct Case {
        const char* name;
        bool ranges;
        std::string part;
        std::vector<uint64_t> asked; // each request's first byte
    };
    std::string wrong = content.substr(0, 1 << 20);
    wrong[5] ^= 1;
    const Case cases[] = {
        {"ranges", true, content.substr(0, 1 << 20), {1 << 20}},
        {"no ranges", false, content.substr(0, 1 << 20), {1 << 20, 0}},
        {"a damaged part", true, wrong, {1 << 20, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        fake::PutFile(kGame + L"data\\world.pak.part", c.part);
        fake::FakeResponse r{200, content};
        r.acceptsRanges = c.ranges;
        fake::SetResponse(BlobUrl(content), r);
        Manifest m;
        m.files.push_back(EntryOf(L"data\\world.pak", content));
        DownloadList list;
        UpdateError error;
        ASSERT_TRUE(Update(m, &list, &error)) << c.name;
        EXPECT_EQ(Content(L"data\\world.pak"), content) << c.name;
        std::vector<uint64_t> asked;
        for (const auto& d : fake::RequestDetails())
            asked.push_back(d.request.ranged ? d.request.rangeFrom : 0);
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(list.totalTransfer, content.size() - c.part.size()) << c.name << ": planned from the part";
        EXPECT_TRUE(NoPartLeft()) << c.name;
    }

    // A small file starts over, its ".part" replaced unread.
    SetUp();
    const std::string small = Noise(4096, 12);
    fake::PutFile(kGame + L"data\\small.txt.part", small.substr(0, 2048));
    fake::FakeResponse r{200, small};
    r.acceptsRanges = true;
    fake::SetResponse(BlobUrl(small), r);
    Manifest m;
    m.files.push_back(EntryOf(L"data\\small.txt", small));
    DownloadList list;
    UpdateError error;
    ASSERT_TRUE(Update(m, &list, &error));
    EXPECT_EQ(Content(L"data\\small.txt"), small);
    EXPECT_EQ(list.totalTransfer, small.size());
    ASSERT_EQ(fake::RequestDetails().size(), 1u);
    EXPECT_FALSE(fake::RequestDetails()[0].request.ranged);
}

// Before anything is fetched, the volume must hold what the downloads still
// need and a margin; a patch needs its file's size, less a ".part" kept.
TEST_F(ChunkPatchTest, DownloadsNeedTheirSpaceBeforeTheyStart) {
    fake::PutFile(kGame + L"data\\world.pak", Release1());
    const Served s = Publish(Release2());
    const Manifest m = ListFor(s);
    DownloadList list = ListOf(m);
    PlanDownloads(g_testRun, m, &list);
    const uint64_t need = s.content.size() + SpaceMarginFor(s.content.size());
    UpdateError error;
    fake::SetFreeDiskSpace(need);
    EXPECT_TRUE(EnoughSpaceFor(g_testRun, list, &error));
    fake::SetFreeDiskSpace(need - 1);
    ASSERT_FALSE(EnoughSpaceFor(g_testRun, list, &error));
    EXPECT_EQ(error.kind, UpdateErrorKind::NotEnoughSpace);
    EXPECT_EQ(error.bytes, need);
    EXPECT_TRUE(fake::RequestLog().size() == 1u) << "only the index was fetched";

    fake::PutFile(kGame + L"data\\world.pak.part", s.content.substr(0, 1 << 20));
    PlanDownloads(g_testRun, m, &list);
    const uint64_t rest = s.content.size() - (1 << 20);
    fake::SetFreeDiskSpace(rest + SpaceMarginFor(rest));
    EXPECT_TRUE(EnoughSpaceFor(g_testRun, list, &error));
}
