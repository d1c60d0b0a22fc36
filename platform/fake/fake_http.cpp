// The fake backend's HTTP server: a table that tests fill with URLs and their
// answers, and a log of what was asked for; see fake_http.h.
#include "platform/fake/fake_internal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// What Reset puts back to its defaults.
struct HttpTable {
    std::map<std::wstring, fake::FakeResponse> responses;
    std::vector<fake::LoggedRequest> requests;
    int sessionsOpened = 0, sessionsOpen = 0;
    int inFlight = 0, mostInFlight = 0;
    int outsideSession = 0;
    bool sessionOk = true, requestOk = true;
    uint32_t sessionError = 0, requestError = 0;
};

// HTTP has a lock of its own: a hanging request waits on it, which it could
// not do while holding the fake's one recursive lock.
struct HttpState {
    std::mutex lock;
    std::condition_variable released;
    std::condition_variable inFlightChanged;
    // This and the hanging count live outside the table, so Reset, which replaces the table, does
    // not disturb requests that are still waiting.
    uint64_t releaseGeneration = 0;
    int hanging = 0;
    HttpTable table;
};

HttpState& Net() {
    // Never deleted, so a thread still blocked in a request at exit does not have the lock
    // destroyed under it.
    static HttpState* net = new HttpState();
    return *net;
}

// Mirrors the URL cracking limits: a scheme, a host of 1 to 255 characters.
bool UrlCracks(const std::wstring& url) {
    size_t rest;
    if (url.rfind(L"http://", 0) == 0)
        rest = 7;
    else if (url.rfind(L"https://", 0) == 0)
        rest = 8;
    else
        return false;
    // The search starts behind the scheme, whose own colon and slashes would otherwise end the
    // host at once.
    size_t end = url.find_first_of(L"/:?", rest);
    size_t hostLength = (end == std::wstring::npos ? url.size() : end) - rest;
    return hostLength > 0 && hostLength <= 255;
}

} // namespace

namespace plat {

// A session is a number that counts up: the fake checks that requests name
// one that is open.
HttpSession OpenHttpSession(const wchar_t*) {
    if (fake::internal::Injected(fake::FakeOp::HttpSessionOpen)) return {};
    std::lock_guard g(Net().lock);
    HttpTable& n = Net().table;
    n.sessionsOpen++;
    // Counting up before the cast makes the first session 1; a 0 would read as a null handle,
    // which means failure.
    return HttpSession{reinterpret_cast<void*>(static_cast<uintptr_t>(++n.sessionsOpened))};
}

void CloseHttpSession(HttpSession session) {
    if (!session) return;
    std::lock_guard g(Net().lock);
    Net().table.sessionsOpen--;
}

HttpResult HttpGet(HttpSession session, const std::wstring& url, HttpChunkFn chunk, void* context,
                   const HttpRequest& request) {
    HttpResult result;
    // A URL refused here is not logged, not counted as in flight and does not use up an injected
    // fault.
    if (!UrlCracks(url)) {
        result.outcome = HttpOutcome::BadUrl;
        return result;
    }
    const bool injected = fake::internal::Injected(fake::FakeOp::HttpGet);
    fake::FakeResponse response;
    // Counts this request as in flight from here to its end.
    struct InFlight {
        InFlight() {
            std::lock_guard g(Net().lock);
            HttpTable& n = Net().table;
            n.mostInFlight = std::max(n.mostInFlight, ++n.inFlight);
            Net().inFlightChanged.notify_all();
        }
        ~InFlight() {
            std::lock_guard g(Net().lock);
            Net().table.inFlight--;
        }
    } inFlight;
    {
        // This lock must be released before inFlight is destroyed, because that destructor takes
        // the same non-recursive mutex. The inner block ensures it, on the early returns too.
        std::unique_lock g(Net().lock);
        HttpState& s = Net();
        HttpTable& n = s.table;
        n.requests.push_back({url, request});
        if (!session) {
            n.outsideSession++;
            return result;
        }
        auto it = n.responses.find(url);
        if (it != n.responses.end())
            response = it->second;
        else
            response.status = 404;
        // The response was copied above, so changing the table affects later requests only. With
        // cutTimes 2 and failAfter 100, the first two requests are cut at 100 bytes and the third
        // gets the whole body.
        if (it != n.responses.end() && it->second.cutTimes > 0 && --it->second.cutTimes == 0)
            it->second.failAfter = SIZE_MAX; // this request is the last one cut
        // Checked before unreachable, injected faults and hang, so those take effect only once the
        // failTimes are used up.
        if (it != n.responses.end() && it->second.failTimes > 0) {
            it->second.failTimes--;
            if (response.failStatus == 0) {
                result.outcome = HttpOutcome::NoConnection;
                return result;
            }
            result.status = response.failStatus;
            result.retryAfterSeconds = response.retryAfterSeconds;
            result.outcome = HttpOutcome::BadStatus;
            return result;
        }
        if (response.unreachable || injected) {
            result.outcome = HttpOutcome::NoConnection;
            return result;
        }
        result.decompressionAsked = !request.ranged;
        result.sessionDecompression = n.sessionOk;
        result.sessionDecompressionError = n.sessionOk ? 0 : n.sessionError;
        result.requestDecompression = n.requestOk;
        result.requestDecompressionError = n.requestOk ? 0 : n.requestError;
        if (response.hang) {
            // Remembering the generation means that only a ReleaseHttp made after this point ends
            // the wait; an earlier one does not count. The wait gives up the lock, so other
            // requests and the test controls can go on.
            uint64_t generation = s.releaseGeneration;
            s.hanging++;
            s.released.wait(g, [&] { return s.releaseGeneration != generation; });
            s.hanging--;
            result.outcome = HttpOutcome::NoConnection;
            return result;
        }
    }
    if (response.waitForInFlight > 0) {
        std::unique_lock g(Net().lock);
        // Waits for the highest count reached, not the current one, so once enough requests have
        // overlapped, later ones pass straight through. After two seconds the answer is given
        // regardless.
        Net().inFlightChanged.wait_for(g, std::chrono::seconds(2),
                                       [&] { return Net().table.mostInFlight >= response.waitForInFlight; });
    }
    result.status = response.status;
    result.etag = response.etag;
    if (response.status == 200 && !request.ifNoneMatch.empty() && request.ifNoneMatch == response.etag) {
        result.status = 304;
        result.outcome = HttpOutcome::NotModified;
        return result;
    }
    if (request.ranged) {
        // The start is checked first so that the subtraction cannot wrap. With a body of 100
        // bytes, 10 bytes from 90 are served, but 20 from 90 get 416. A rangeLength of 0 means up
        // to the end.
        if (response.status != 200 || !response.acceptsRanges || request.rangeFrom >= response.body.size() ||
            request.rangeLength > response.body.size() - request.rangeFrom) {
            if (response.status == 200) result.status = response.acceptsRanges ? 416 : 200;
            result.outcome = HttpOutcome::BadStatus;
            return result;
        }
        result.status = 206;
        // Taken before the body is trimmed, so it is the size of the whole file and not of the
        // part.
        result.rangeTotal = response.body.size();
        response.body.erase(0, static_cast<size_t>(request.rangeFrom)); // failAfter counts from here
        if (request.rangeLength > 0) response.body.resize(static_cast<size_t>(request.rangeLength));
    } else if (response.status != 200) {
        result.outcome = HttpOutcome::BadStatus;
        return result;
    }
    size_t limit = std::min(response.failAfter, response.body.size());
    size_t position = 0;
    bool first = true;
    while (position < limit) {
        // With chunkSize 262144, a body of 600000 bytes arrives as 262144, 262144 and 75712. A
        // chunkSize of 0 would never advance.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(response.chunkSize, limit - position));
        // The clock and both callbacks run without the HTTP lock, so what they set off may call
        // the controls below without a deadlock.
        if (response.msBeforeChunk) fake::AdvanceTime(response.msBeforeChunk);
        if (!chunk(context, response.body.data() + position, n)) {
            result.outcome = HttpOutcome::Abandoned;
            return result;
        }
        position += n;
        if (first && response.afterFirstChunk) response.afterFirstChunk();
        first = false;
    }
    // A failAfter equal to the body size still completes. An empty body completes without a call
    // of chunk.
    result.outcome = limit < response.body.size() ? HttpOutcome::ReadFailed : HttpOutcome::Complete;
    return result;
}

} // namespace plat

namespace fake::internal {

void ResetHttp() {
    std::lock_guard g(Net().lock);
    Net().table = HttpTable{};
}

} // namespace fake::internal

namespace fake {

void SetResponse(const std::wstring& url, const FakeResponse& response) {
    std::lock_guard g(Net().lock);
    // Replaces the whole entry, including what was left of its failTimes and cutTimes. A request
    // already past its lookup goes on with its own copy.
    Net().table.responses[url] = response;
}

std::vector<std::wstring> RequestLog() {
    std::lock_guard g(Net().lock);
    std::vector<std::wstring> urls;
    for (const LoggedRequest& r : Net().table.requests)
        urls.push_back(r.url);
    return urls;
}

std::vector<LoggedRequest> RequestDetails() {
    std::lock_guard g(Net().lock);
    return Net().table.requests;
}

int SessionsOpened() {
    std::lock_guard g(Net().lock);
    return Net().table.sessionsOpened;
}

int SessionsOpen() {
    std::lock_guard g(Net().lock);
    return Net().table.sessionsOpen;
}

int MostRequestsAtOnce() {
    std::lock_guard g(Net().lock);
    return Net().table.mostInFlight;
}

int RequestsWithoutSession() {
    std::lock_guard g(Net().lock);
    return Net().table.outsideSession;
}

void SetHttpDecompression(bool sessionOk, uint32_t sessionError, bool requestOk, uint32_t requestError) {
    std::lock_guard g(Net().lock);
    Net().table.sessionOk = sessionOk;
    Net().table.sessionError = sessionError;
    Net().table.requestOk = requestOk;
    Net().table.requestError = requestError;
}

void ReleaseHttp() {
    std::lock_guard g(Net().lock);
    // Frees every request hanging now; one that starts to hang later needs another call.
    Net().releaseGeneration++;
    Net().released.notify_all();
}

int HangingRequests() {
    std::lock_guard g(Net().lock);
    // A request released a moment ago still counts until its thread has woken and taken the lock.
    return Net().hanging;
}

} // namespace fake
