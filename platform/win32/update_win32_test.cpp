// Windows-side tests of the update engine's platform calls: CNG hashing and
// signature checks, a real WinHTTP GET, the Winsock probe and threads.
//
// The HTTP tests need a local update server: tests/http_test_server.sh
// starts nginx on 127.0.0.1 with the documented configuration, serving a
// small signed release site, and passes its port in ARVENHAL_TEST_HTTP_PORT;
// without it they are skipped. Under that configuration only manifest.txt,
// manifest.sig and blobs/<sha256> exist.
#include "core/launcher_state.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "platform/win32/win_test_support.h"
#include "update/download_controls.h"
#include "update/downloads.h"
#include "update/http_client.h"
#include "update/install_state.h"
#include "update/list_fetch.h"
#include "update/manifest_check.h"
#include "update/update_status.h"
#include "update/update_worker.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadSourceFile(const char* relative) {
    // The source tree is a Unix path; Wine shows the Unix root as drive Z:.
    std::string path = std::string("Z:") + ARVENHAL_SOURCE_DIR + "/" + relative;
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes += static_cast<char>(c);
    std::fclose(f);
    return bytes;
}

std::string Sha256HexOf(const std::string& bytes) {
    plat::HashHandle h = plat::Sha256Begin();
    if (!h) return "";
    plat::Sha256Add(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t digest[32];
    if (!plat::Sha256Finish(h, digest)) return "";
    return HexFromBytes(digest, 32);
}

// A listening socket on 127.0.0.1 and a free port; INVALID_SOCKET when none.
SOCKET ListenOnLoopback() {
    plat::NetworkStartup();
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener == INVALID_SOCKET) return listener;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        ::closesocket(listener);
        return INVALID_SOCKET;
    }
    return listener;
}

// "http://127.0.0.1:PORT/" for a listener.
std::wstring LoopbackUrl(SOCKET listener) {
    sockaddr_in address{};
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    return L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/";
}

// A hostile server for one connection: it reads the request, sends `head`,
// then one byte every 200 ms, counting them in `dripped`, for 30 s at most
// or until `stop`.
void AcceptAndDrip(SOCKET listener, const char* head, std::atomic<int>* dripped,
                   const std::atomic<bool>* stop) {
    SOCKET client = ::accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
        int n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, n);
    }
    ::send(client, head, static_cast<int>(std::strlen(head)), 0);
    for (int i = 0; i < 150 && !*stop && ::send(client, "d", 1, 0) == 1; ++i) {
        ++*dripped;
        ::Sleep(200);
    }
    ::closesocket(client);
}

std::wstring TestServer() {
    const char* port = std::getenv("ARVENHAL_TEST_HTTP_PORT");
    return port ? L"http://127.0.0.1:" + WideFromAscii(port) + L"/" : std::wstring();
}

} // namespace

TEST(CngTest, Sha256KnownAnswers) {
    EXPECT_EQ(Sha256HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CngTest, CommittedFixtureSignedByTheTestKeyVerifies) {
    std::string list = ReadSourceFile("update/testdata/signed_list.txt");
    std::string sig = ReadSourceFile("update/testdata/signed_list.sig");
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(VerifyFileListSignature(list, sig));
    std::string changed = list;
    changed[0] ^= 1;
    EXPECT_FALSE(VerifyFileListSignature(changed, sig));
    EXPECT_FALSE(VerifyFileListSignature(list + "\n", sig));
    std::string badSig = sig;
    badSig[10] ^= 1;
    EXPECT_FALSE(VerifyFileListSignature(list, badSig));
}

TEST(CngTest, MalformedKeyBlobFails) {
    std::string list = ReadSourceFile("update/testdata/signed_list.txt");
    std::string sig = ReadSourceFile("update/testdata/signed_list.sig");
    uint8_t blob[72] = {'E', 'C', 'S', '1', 32};
    EXPECT_FALSE(VerifyFileListSignature(list, sig, blob)); // the point (0, 0) is not on the curve
}

TEST(WinHttpTest, MalformedUrlsOpenNothing) {
    std::string body;
    UpdateError error;
    EXPECT_FALSE(FetchUrl(L"updates.example/live/", AppendToMemory, &body, &error));
    EXPECT_EQ(error, UpdateError{UpdateErrorKind::InvalidAddress});
}

TEST(WinHttpTest, GetFromLocalServer) {
    std::wstring base = TestServer();
    if (base.empty()) GTEST_SKIP() << "no local HTTP server (tests/http_test_server.sh)";
    std::string expected(300000, '\0'); // the site's data/big.bin: more than one read buffer
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>((i * 7) % 251);
    std::string blob = Sha256HexOf(expected); // blobs are named by their content's SHA-256
    ASSERT_EQ(blob.size(), 64u);

    std::string body;
    UpdateError error;
    ASSERT_TRUE(FetchUrl(base + L"blobs/" + WideFromAscii(blob), AppendToMemory, &body, &error))
        << Utf8FromWide(LogReason(error));
    EXPECT_EQ(body, expected);

    body.clear();
    EXPECT_FALSE(FetchUrl(base + L"blobs/" + std::wstring(64, L'0'), AppendToMemory, &body, &error));
    EXPECT_EQ(error, (UpdateError{UpdateErrorKind::Response, 404}));
    EXPECT_TRUE(body.empty());
}

// The rest of a blob from a byte on, as a download cut short goes on.
TEST(WinHttpTest, RangedRequestGetsTheRestOfABlob) {
    std::wstring base = TestServer();
    if (base.empty()) GTEST_SKIP() << "no local HTTP server (tests/http_test_server.sh)";
    std::string expected(300000, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>((i * 7) % 251);
    const std::wstring url = base + L"blobs/" + WideFromAscii(Sha256HexOf(expected));
    std::string body;
    UpdateError error;
    ASSERT_TRUE(FetchUrlFrom(url, 123456, expected.size(), AppendToMemory, &body, &error))
        << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(body == expected.substr(123456));

    // A resource of another size than expected is not the blob asked for.
    body.clear();
    EXPECT_FALSE(FetchUrlFrom(url, 123456, expected.size() + 1, AppendToMemory, &body, &error));
    EXPECT_EQ(error.kind, UpdateErrorKind::DamagedFile);

    // A stretch in the middle, as the changed pieces of a chunk are fetched;
    // a stretch past the end is refused.
    body.clear();
    ASSERT_TRUE(FetchUrlRange(url, 1000, 4096, expected.size(), AppendToMemory, &body, &error))
        << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(body == expected.substr(1000, 4096));
    body.clear();
    EXPECT_FALSE(
        FetchUrlRange(url, expected.size() - 10, 20, expected.size(), AppendToMemory, &body, &error));
}

TEST(WinHttpTest, NothingListeningIsUnreachable) {
    std::string body;
    UpdateError error;
    EXPECT_FALSE(FetchUrl(L"http://127.0.0.1:1/x", AppendToMemory, &body, &error));
    EXPECT_EQ(error, UpdateError{UpdateErrorKind::ServerUnreachable});
}

// A connection that ends before the body its answer announced (a server
// killed, a reset, a proxy that gives up): the transfer fails as a lost
// connection, for a whole body and for a range, never as a whole one.
TEST(WinHttpTest, ABodyCutShortIsALostConnection) {
    struct Case {
        const char* head;
        bool ranged;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", false},
        {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99999/200000\r\nContent-Length: "
         "100000\r\n\r\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        SOCKET listener = ListenOnLoopback();
        ASSERT_NE(listener, INVALID_SOCKET);
        std::thread server([&] {
            SOCKET client = ::accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            char buffer[2048];
            ::recv(client, buffer, sizeof buffer, 0);
            ::send(client, c.head, static_cast<int>(std::strlen(c.head)), 0);
            const std::string part(5000, 'x');
            ::send(client, part.data(), static_cast<int>(part.size()), 0);
            ::closesocket(client);
        });
        std::string body;
        UpdateError error;
        const std::wstring url = LoopbackUrl(listener) + L"blobs/x";
        const bool fetched = c.ranged ? FetchUrlRange(url, 0, 100000, 200000, AppendToMemory, &body, &error)
                                      : FetchUrl(url, AppendToMemory, &body, &error);
        ResetHttpClientForTest();
        EXPECT_FALSE(fetched);
        EXPECT_EQ(LogReason(error), L"connexion coup\u00E9e");
        EXPECT_LE(body.size(), 5000u);
        ::closesocket(listener);
        server.join();
    }
}

// A hostile server that answers 200 and then sends one byte every 200 ms:
// each read gets data long before the 30 s receive time-out, so only the
// rate floor can end the transfer. The window is shortened to 2 s here.
TEST(WinHttpTest, DrippingServerIsCutByTheRateFloor) {
    SOCKET listener = ListenOnLoopback();
    ASSERT_NE(listener, INVALID_SOCKET);
    const std::wstring url = LoopbackUrl(listener) + L"blobs/x";

    std::atomic<int> dripped{0};
    const std::atomic<bool> never{false};
    std::thread server(AcceptAndDrip, listener, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", &dripped,
                       &never);

    SetSlowTransferWindowForTest(2000);
    std::string body;
    UpdateError error;
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(FetchUrl(url, AppendToMemory, &body, &error));
    const DWORD elapsed = ::GetTickCount() - start;
    ResetHttpClientForTest();
    EXPECT_EQ(LogReason(error), L"connexion coup\u00E9e");
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LT(elapsed, 10000u); // well before the receive time-out or the end of the drip
    EXPECT_FALSE(body.empty());
    ::closesocket(listener);
    server.join();
    EXPECT_LT(dripped.load(), 150);
}

// A hostile server that sends a status line and then one header byte every
// 200 ms: no read waits long enough for a time-out, and no body byte ever
// reaches the rate floor. The headers limit (2 s here) ends the request.
// (Wine's WinHTTP goes on reading in the pool thread that was left, until
// the server stops; Windows cancels the call when the handle is closed.)
TEST(WinHttpTest, ServerDrippingItsHeadersIsCutByTheHeadersLimit) {
    SOCKET listener = ListenOnLoopback();
    ASSERT_NE(listener, INVALID_SOCKET);
    const std::wstring url = LoopbackUrl(listener) + L"manifest.txt";
    std::atomic<int> dripped{0};
    std::atomic<bool> stop{false};
    std::thread server(AcceptAndDrip, listener, "HTTP/1.1 200 OK\r\nX-Drip: ", &dripped, &stop);

    SetResponseHeadersLimitForTest(2000);
    std::string body;
    UpdateError error;
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(FetchUrl(url, AppendToMemory, &body, &error));
    const DWORD elapsed = ::GetTickCount() - start;
    ResetHttpClientForTest();
    EXPECT_EQ(error, UpdateError{UpdateErrorKind::ServerUnreachable}); // as a time-out
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LT(elapsed, 10000u); // well before any time-out or the end of the drip
    EXPECT_TRUE(body.empty());
    EXPECT_GE(dripped.load(), 5) << "the headers were still coming";
    stop = true;
    ::closesocket(listener);
    server.join();

    // The watch ends with the headers: a request answered in time goes on,
    // however long its body then takes within the rate floor.
    SetResponseHeadersLimitForTest(500);
    SOCKET slowBody = ListenOnLoopback();
    ASSERT_NE(slowBody, INVALID_SOCKET);
    std::thread second([&] {
        SOCKET client = ::accept(slowBody, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        char buffer[1024];
        ::recv(client, buffer, sizeof buffer, 0);
        const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab";
        ::send(client, head, sizeof head - 1, 0);
        ::Sleep(1500);
        ::send(client, "cd", 2, 0);
        ::Sleep(200);
        ::closesocket(client);
    });
    body.clear();
    EXPECT_TRUE(FetchUrl(LoopbackUrl(slowBody) + L"manifest.txt", AppendToMemory, &body, &error))
        << Utf8FromWide(LogReason(error));
    EXPECT_EQ(body, "abcd");
    ResetHttpClientForTest();
    ::closesocket(slowBody);
    second.join();
}

// A server of one blob that honours "Range: bytes=N-" and sends its body in
// 16 KiB pieces a few ms apart, as a real line does: every request it got
// (the range's first byte, or 0 for a whole one), and how many bytes it sent.
struct RangeServer {
    SOCKET listener = INVALID_SOCKET;
    std::string blob;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<uint64_t> froms;
    std::atomic<uint64_t> sent{0};
    std::thread thread;

    void Serve() {
        while (!stop) {
            SOCKET client = ::accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            uint64_t from = 0;
            const size_t range = request.find("Range: bytes=");
            if (range != std::string::npos) from = std::strtoull(request.c_str() + range + 13, nullptr, 10);
            {
                std::lock_guard g(lock);
                froms.push_back(from);
            }
            std::string head = range == std::string::npos
                                   ? "HTTP/1.1 200 OK\r\n"
                                   : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                         std::to_string(from) + "-" + std::to_string(blob.size() - 1) + "/" +
                                         std::to_string(blob.size()) + "\r\n";
            head += "Content-Length: " + std::to_string(blob.size() - from) + "\r\nConnection: close\r\n\r\n";
            ::send(client, head.data(), static_cast<int>(head.size()), 0);
            for (uint64_t at = from; at < blob.size() && !stop; at += 16384) {
                const int n = static_cast<int>(std::min<uint64_t>(16384, blob.size() - at));
                if (::send(client, blob.data() + at, n, 0) != n) break; // the client went away
                sent += static_cast<uint64_t>(n);
                ::Sleep(4);
            }
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }
};

// The player pauses a real download: the transfer ends within moments
// (the server sees its connection closed, and sends no more), the ".part"
// keeps what came, the status says paused; resume asks the server for the
// rest only, and the file is proven whole.
TEST(UpdateRunTest, PausingARealTransferKeepsItsBytesAndResumeAsksForTheRest) {
    RangeServer server;
    server.listener = ListenOnLoopback();
    ASSERT_NE(server.listener, INVALID_SOCKET);
    server.blob.resize(8u << 20);
    for (size_t i = 0; i < server.blob.size(); ++i)
        server.blob[i] = static_cast<char>((i * 7 + i / 4093) % 251);
    server.thread = std::thread([&] { server.Serve(); });
    const std::wstring base = LoopbackUrl(server.listener);

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring game =
        std::wstring(temp) + L"arvenhal-pause-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(game.c_str(), nullptr));
    Manifest m;
    m.files = {{Sha256HexOf(server.blob), server.blob.size(), L"big.pak"}};
    DownloadList list;
    list.entries = {&m.files[0]};
    list.totalTransfer = server.blob.size();
    const UpdateRun run{game, base, {}};
    InstallState state;
    UpdateError error;
    bool ok = false;
    std::thread download([&] { ok = DownloadAll(run, list, m, &state, &error); });

    for (int i = 0; i < 1000 && server.sent < (1u << 20); ++i)
        ::Sleep(5);
    SetDownloadsPaused(true);
    for (int i = 0; i < 1000 && !CopyUpdateStatus().paused; ++i)
        ::Sleep(5);
    EXPECT_TRUE(CopyUpdateStatus().paused);
    const uint64_t sentAtPause = server.sent;
    ::Sleep(500);
    EXPECT_LT(server.sent - sentAtPause, 2u << 20) << "the server was told to stop (its buffers aside)";
    const std::string part = ReadAll(game + L"big.pak.part");
    EXPECT_GT(part.size(), 0u);
    EXPECT_TRUE(part == server.blob.substr(0, part.size())) << "the part holds the file's first bytes";

    SetDownloadsPaused(false);
    download.join();
    EXPECT_TRUE(ok) << Utf8FromWide(LogReason(error));
    EXPECT_TRUE(ReadAll(game + L"big.pak") == server.blob);
    {
        std::lock_guard g(server.lock);
        ASSERT_EQ(server.froms.size(), 2u);
        EXPECT_EQ(server.froms[0], 0u);
        EXPECT_EQ(server.froms[1], part.size()) << "resumed where the part ended";
    }
    server.stop = true;
    ::closesocket(server.listener);
    server.thread.join();
    ::DeleteFileW((game + L"big.pak").c_str());
    ::RemoveDirectoryW(game.c_str());
}

// A server that counts the connections it accepts and answers every request
// on each with the same five bytes, keeping the connection open: the
// requests of one session reuse one connection, and requests made at once
// from several threads each get theirs.
TEST(WinHttpTest, OneSessionKeepsItsConnectionsAlive) {
    SOCKET listener = ListenOnLoopback();
    ASSERT_NE(listener, INVALID_SOCKET);
    const std::wstring url = LoopbackUrl(listener) + L"blobs/x";
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> connections;
    std::vector<SOCKET> sockets;
    std::thread server([&] {
        for (SOCKET client; (client = ::accept(listener, nullptr, nullptr)) != INVALID_SOCKET;) {
            accepted++;
            sockets.push_back(client);
            // A blocked recv would outlive the test: the platform may keep an
            // idle connection open long after its session ended.
            DWORD timeoutMs = 100;
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                         sizeof timeoutMs);
            connections.emplace_back([client, &stop] {
                std::string pending;
                char buffer[1024];
                while (!stop) {
                    int n = ::recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0 && ::WSAGetLastError() == WSAETIMEDOUT) continue;
                    if (n <= 0) break;
                    pending.append(buffer, n);
                    for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                        pending.erase(0, end + 4);
                        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
                        ::send(client, answer, sizeof answer - 1, 0);
                    }
                }
            });
        }
    });

    for (int i = 0; i < 5; ++i) {
        std::string body;
        UpdateError error;
        EXPECT_TRUE(FetchUrl(url, AppendToMemory, &body, &error));
        EXPECT_EQ(body, "hello");
    }
    EXPECT_EQ(accepted.load(), 1);

    std::atomic<int> fetched{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            for (int j = 0; j < 5; ++j) {
                std::string body;
                UpdateError error;
                if (FetchUrl(url, AppendToMemory, &body, &error) && body == "hello") fetched++;
            }
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(fetched.load(), 20);
    EXPECT_LE(accepted.load(), 5);

    CloseFetchSession();
    ::closesocket(listener);
    server.join();
    stop = true;
    for (std::thread& t : connections)
        t.join();
    for (SOCKET client : sockets)
        ::closesocket(client);
}

// nginx's entity tags: a request naming the list's tag gets 304 and no body;
// one naming another tag, or asking past every cache, gets the list.
TEST(WinHttpTest, ConditionalRequestsGetNotModified) {
    std::wstring base = TestServer();
    if (base.empty()) GTEST_SKIP() << "no local HTTP server (tests/http_test_server.sh)";
    std::string list;
    UpdateError error;
    Revalidation first;
    ASSERT_TRUE(FetchUrl(base + L"manifest.txt", AppendToMemory, &list, &error, &first));
    EXPECT_FALSE(first.notModified);
    ASSERT_FALSE(first.etag.empty());

    std::string body;
    Revalidation same{first.etag};
    ASSERT_TRUE(FetchUrl(base + L"manifest.txt", AppendToMemory, &body, &error, &same));
    EXPECT_TRUE(same.notModified);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(same.etag, first.etag);

    Revalidation other{L"\"another\""};
    ASSERT_TRUE(FetchUrl(base + L"manifest.txt", AppendToMemory, &body, &error, &other));
    EXPECT_FALSE(other.notModified);
    EXPECT_EQ(body, list);

    // Without a tag, a 304 is no answer the launcher asked for.
    EXPECT_FALSE(FetchUrl(base + L"manifest.txt", AppendToMemory, &body, &error, nullptr) && body.empty());
}

TEST(WinsockTest, ListeningPortIsReachableAndClosedPortIsNot) {
    plat::NetworkStartup();
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::string port = std::to_string(ntohs(address.sin_port));

    EXPECT_TRUE(plat::TcpConnectable("127.0.0.1", port.c_str(), 3000));
    ::closesocket(listener);
    EXPECT_FALSE(plat::TcpConnectable("127.0.0.1", port.c_str(), 3000));
}

namespace {
std::atomic<bool> g_threadRan{false};
}

TEST(ThreadTest, DetachedThreadRuns) {
    const std::wstring input = L"carried"; // the body takes its inputs with it
    ASSERT_TRUE(plat::StartDetachedThread([input] { g_threadRan = input == L"carried"; }));
    for (int i = 0; i < 500 && !g_threadRan; ++i)
        ::Sleep(10);
    EXPECT_TRUE(g_threadRan);
}

// A whole update run on real files against the local update server: list and
// signature over WinHTTP, CNG verification, hashing, verified downloads into
// a new folder, and the install state.
TEST(UpdateRunTest, FreshFolderIsBroughtUpToDate) {
    std::wstring base = TestServer();
    if (base.empty()) GTEST_SKIP() << "no local HTTP server (tests/http_test_server.sh)";
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring game =
        std::wstring(temp) + L"arvenhal-e2e-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(game.c_str(), nullptr));
    RunUpdate({game, base, {}});
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::UpToDate) << Utf8FromWide(LogReason(s.error));
    EXPECT_EQ(s.version, L"e2e 1");
    EXPECT_FALSE(g_workerRunning);

    EXPECT_EQ(ReadAll(game + L"hello.txt"), "hello");
    EXPECT_EQ(ReadAll(game + L"data\\big.bin").size(), 300000u);
    EXPECT_EQ(ReadAll(game + L"launcher.serial"), "9");
    EXPECT_EQ(ParseInstallState(ReadAll(game + L"launcher.state")).size(), 2u);
    FetchedFileList kept;
    EXPECT_TRUE(LoadKeptFileList(game, &kept));
    EXPECT_FALSE(kept.listTag.empty()); // nginx's ETag, for the next run's If-None-Match
    plat::FileInfo info;
    EXPECT_FALSE(plat::GetFileInfo(game + L"hello.txt.part", &info));

    for (const wchar_t* name :
         {L"hello.txt", L"data\\big.bin", L"launcher.serial", L"launcher.state", L"launcher.list"})
        ::DeleteFileW((game + name).c_str());
    ::RemoveDirectoryW((game + L"data").c_str());
    ::RemoveDirectoryW(game.c_str());
}
