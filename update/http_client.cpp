// FetchUrl over the platform's HTTP GET; see http_client.h.
#include "update/http_client.h"

#include "core/log.h"
#include "platform/http.h"
#include "platform/system.h"
#include "update/download_controls.h"
#include "update/speed_limit.h"
#include "update/update_status.h"

#include <mutex>

// Starts false, so TransferSize counts full sizes until Fetch has seen a request whose session or
// request option took the decoding.
std::atomic<bool> g_decompressionAvailable{false};

namespace {

std::atomic<bool> g_decompressionReported{false};

std::atomic<bool> g_transfersControlled{false};
// Held while the observer runs, so once SetFirstByteObserver(nullptr, nullptr) has returned no
// call is in progress and the context may go. An observer must not call SetFirstByteObserver
// itself: the mutex is not recursive.
std::mutex g_observerLock;
FirstByteObserver g_firstByteObserver = nullptr;
void* g_firstByteContext = nullptr;

// Copied when a request starts; a change reaches later requests only.
std::atomic<uint32_t> g_slowTransferWindowMs{kSlowTransferWindowMs};
std::atomic<uint32_t> g_responseHeadersLimitMs{kResponseHeadersLimitMs};

struct FetchSession {
    std::mutex lock;
    plat::HttpSession session;
};

// Allocated once and never deleted, so a thread still fetching while the process exits finds a
// live mutex.
FetchSession& Session() {
    static FetchSession* session = new FetchSession();
    return *session;
}

// The open session, opened now if there is none; none when the platform
// cannot make one (the request then fails as unreachable).
plat::HttpSession CurrentSession() {
    // Held across the opening, so that two threads making their first request together share one
    // session. The lock does not cover the transfer that follows, which is why CloseFetchSession
    // needs every fetch to have ended.
    std::lock_guard g(Session().lock);
    if (!Session().session) Session().session = plat::OpenHttpSession(kUserAgent);
    return Session().session;
}

// The state of one request. It lives on Fetch's stack, and Fetch fills the first five fields by
// position, so their order matters.
struct Forward {
    WriteCallback sink;
    void* context;
    UpdateError* error;
    uint32_t windowMs;
    uint32_t windowStart; // tick at which the current stretch began
    uint64_t windowBytes = 0;
    bool first = true; // no chunk of the body yet
};

// Whether the stretch that this chunk ends was too slow; a stretch that was
// fast enough is closed and the next one begins.
bool TooSlow(Forward* forward, uint32_t size) {
    forward->windowBytes += size;
    // Unsigned subtraction stays right when the 32-bit tick wraps: from 4294967290 to 10 gives 16.
    const uint32_t elapsed = plat::TickCount() - forward->windowStart;
    // The rate is judged only when a chunk arrives after a full window; a shorter transfer is
    // never judged, and silence between chunks is not seen here.
    if (elapsed < forward->windowMs) return false;
    // Bytes per second compared without a division. For a stretch of exactly 60000 ms the limit is
    // 61440 bytes: 61440 * 1000 equals 1024 * 60000 and passes, 61439 is too slow.
    if (forward->windowBytes * 1000 < kSlowTransferFloor * elapsed) return true;
    forward->windowStart += elapsed;
    forward->windowBytes = 0;
    return false;
}

// Checks the shutdown flag after every chunk, so a closing window ends a
// transfer within one chunk, and the transfer rate.
bool ForwardChunk(void* context, const void* data, uint32_t size) {
    auto* forward = static_cast<Forward*>(context);
    // Must come before TooSlow, which may move windowStart; until then it still holds the tick at
    // which the request started.
    if (forward->first) {
        forward->first = false;
        std::lock_guard g(g_observerLock);
        if (g_firstByteObserver)
            g_firstByteObserver(g_firstByteContext, plat::TickCount() - forward->windowStart);
    }
    // Checked before the sink, so the chunk that reveals a slow transfer is not stored. The reason
    // is set here because Fetch would otherwise report an abandoned transfer as CannotWrite.
    if (TooSlow(forward, size)) {
        *forward->error = {UpdateErrorKind::ConnectionLost};
        return false;
    }
    // The sink comes first: a chunk that arrives as the window closes is still stored.
    if (!forward->sink(forward->context, data, size) || g_shutdownRequested) return false;
    if (!g_transfersControlled) return true;
    // The time held back does not count against the transfer's rate floor.
    const uint32_t before = plat::TickCount();
    ThrottleDownload(size);
    // A chunk held for 500 ms moves the start 500 ms later, so the wait drops out of the elapsed
    // time.
    forward->windowStart += plat::TickCount() - before;
    // Asked after the wait, so a pause made during it ends the transfer at once. The sink already
    // has this chunk.
    return !DownloadsPaused();
}

std::wstring DecompressionWord(bool ok, uint32_t error) {
    return ok ? std::wstring(L"oui") : L"non (" + std::to_wstring(error) + L")";
}

} // namespace

namespace {

// One GET with the request's additions; the outcome as FetchUrl reports it.
bool Fetch(const std::wstring& url, const plat::HttpRequest& request, WriteCallback sink, void* context,
           UpdateError* error, plat::HttpResult* result) {
    // No session: the request fails as unreachable (result's default).
    if (plat::HttpSession session = CurrentSession()) {
        // The clock starts before the connection is made, so connecting counts in the first
        // stretch and in the observer's time.
        Forward forward{sink, context, error, g_slowTransferWindowMs, plat::TickCount()};
        plat::HttpRequest limited = request;
        limited.headersWithinMs = g_responseHeadersLimitMs;
        *result = plat::HttpGet(session, url, ForwardChunk, &forward, limited);
    }
    // Done before the outcome is looked at: a failed request can also tell whether decoding was
    // accepted.
    if (result->decompressionAsked) {
        if (result->sessionDecompression || result->requestDecompression) g_decompressionAvailable = true;
        // exchange returns the old value, so of several threads finishing together just one writes
        // the line.
        if (!g_decompressionReported.exchange(true))
            WriteLog(L"decompression : session " +
                     DecompressionWord(result->sessionDecompression, result->sessionDecompressionError) +
                     L", requete " +
                     DecompressionWord(result->requestDecompression, result->requestDecompressionError));
    }
    switch (result->outcome) {
    case plat::HttpOutcome::Complete:
    case plat::HttpOutcome::NotModified:
        return true;
    case plat::HttpOutcome::BadUrl:
        *error = {UpdateErrorKind::InvalidAddress};
        return false;
    case plat::HttpOutcome::NoConnection:
        *error = {UpdateErrorKind::ServerUnreachable};
        return false;
    case plat::HttpOutcome::BadStatus:
        *error = {UpdateErrorKind::Response, result->status};
        // Set after the assignment above, which replaces the whole error. A wait of 120 seconds
        // becomes 120000.
        error->retryAfterMs = result->retryAfterSeconds * 1000;
        return false;
    case plat::HttpOutcome::ReadFailed:
        *error = {UpdateErrorKind::ConnectionLost};
        return false;
    case plat::HttpOutcome::Abandoned:
        // A refusing sink, a shutdown and a pause arrive without a reason; a slow transfer brings
        // its own, which is kept. A reason left from an earlier attempt would be kept too, so
        // callers start with an empty error.
        if (error->empty()) *error = {UpdateErrorKind::CannotWrite};
        return false;
    }
    return false;
}

} // namespace

bool FetchUrl(const std::wstring& url, WriteCallback sink, void* context, UpdateError* error,
              Revalidation* revalidation) {
    plat::HttpRequest request;
    if (revalidation) {
        request.ifNoneMatch = revalidation->etag;
        request.bypassCaches = revalidation->bypassCaches;
        revalidation->notModified = false;
    }
    plat::HttpResult result;
    const bool fetched = Fetch(url, request, sink, context, error, &result);
    if (revalidation) {
        // Replaced after a failed request as well; a caller that still needs its old tag keeps its
        // own copy.
        revalidation->etag = result.etag;
        revalidation->notModified = result.outcome == plat::HttpOutcome::NotModified;
    }
    return fetched;
}

bool FetchUrlFrom(const std::wstring& url, uint64_t from, uint64_t expectedSize, WriteCallback sink,
                  void* context, UpdateError* error) {
    // Length 0 stands for "to the end of the resource".
    return FetchUrlRange(url, from, 0, expectedSize, sink, context, error);
}

bool FetchUrlRange(const std::wstring& url, uint64_t from, uint64_t length, uint64_t expectedSize,
                   WriteCallback sink, void* context, UpdateError* error) {
    plat::HttpRequest request;
    request.ranged = true;
    request.rangeFrom = from;
    request.rangeLength = length;
    plat::HttpResult result;
    if (!Fetch(url, request, sink, context, error, &result)) return false;
    // Known only once the body has gone to the sink, so on this failure the caller holds bytes it
    // must drop. A total of 0 skips the comparison.
    if (result.rangeTotal != 0 && result.rangeTotal != expectedSize) {
        *error = {UpdateErrorKind::DamagedFile}; // a resource of another size: not the one asked for
        return false;
    }
    return true;
}

bool AppendToMemory(void* context, const void* data, uint32_t size) {
    auto* buffer = static_cast<std::string*>(context);
    if (buffer->size() + size > kMaxFileListBytes) return false;
    buffer->append(static_cast<const char*>(data), size);
    return true;
}

void SetTransfersControlled(bool controlled) {
    g_transfersControlled = controlled;
}

bool TransfersPausedNow() {
    // Both are needed: a pause outside the download phase stops nothing.
    return g_transfersControlled && DownloadsPaused();
}

bool TransfersMustStop() {
    return g_shutdownRequested || TransfersPausedNow();
}

void SetFirstByteObserver(FirstByteObserver observer, void* context) {
    std::lock_guard g(g_observerLock);
    g_firstByteObserver = observer;
    g_firstByteContext = context;
}

void CloseFetchSession() {
    std::lock_guard g(Session().lock);
    plat::CloseHttpSession(Session().session);
    // Without this, CurrentSession would go on handing out the closed session.
    Session().session = {};
}

void ResetHttpClientForTest() {
    CloseFetchSession();
    g_decompressionAvailable = false;
    g_decompressionReported = false;
    g_slowTransferWindowMs = kSlowTransferWindowMs;
    g_responseHeadersLimitMs = kResponseHeadersLimitMs;
    g_transfersControlled = false;
    SetFirstByteObserver(nullptr, nullptr);
}

void SetSlowTransferWindowForTest(uint32_t ms) {
    g_slowTransferWindowMs = ms;
}

void SetResponseHeadersLimitForTest(uint32_t ms) {
    g_responseHeadersLimitMs = ms;
}
