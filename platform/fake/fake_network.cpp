// The fake backend's HTTP server and TCP reachability: tables that tests fill
// with URLs and hosts, plus logs of what was asked for.
#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Answers HTTP requests and connection probes from tables in memory: a test fills in URLs and host
// states, and the plat:: calls look them up and log what was asked. The tables, the logs and the
// release counter sit behind one plain mutex. HttpGet copies its answer out under that lock and
// delivers the body after letting go, so callbacks may use the controls. A request marked to hang
// sleeps on the condition variable until ReleaseHttp moves the counter on. A URL with no entry
// gets 404, a host with no entry counts as unresolvable.
struct NetworkState {
    std::mutex lock;
    std::condition_variable released;
    std::map<std::wstring, fake::FakeResponse> responses;
    std::vector<std::wstring> requests;
    bool sessionOk = true, requestOk = true;
    uint32_t sessionError = 0, requestError = 0;
    uint64_t releaseGeneration = 0;
    int hanging = 0;
    std::map<std::string, fake::HostState> hosts;
    std::vector<std::string> probes;
};

// Allocated once and kept until the process ends, so a thread that is still blocked at exit does
// not lose its mutex.
NetworkState& Net() {
    static NetworkState* net = new NetworkState();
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
    size_t end = url.find_first_of(L"/:?", rest);
    size_t hostLength = (end == std::wstring::npos ? url.size() : end) - rest;
    return hostLength > 0 && hostLength <= 255;
}

} // namespace

namespace plat {

HttpResult HttpGet(const std::wstring& url, const wchar_t*, HttpChunkFn chunk, void* context) {
    HttpResult result;
    if (!UrlCracks(url)) {
        result.outcome = HttpOutcome::BadUrl;
        return result;
    }
    fake::FakeResponse response;
    {
        std::unique_lock g(Net().lock);
        NetworkState& n = Net();
        // A URL that does not crack has returned by now, so the log holds only requests that would
        // have reached the network.
        n.requests.push_back(url);
        auto it = n.responses.find(url);
        if (it != n.responses.end())
            response = it->second;
        else
            response.status = 404;
        if (response.unreachable) {
            result.outcome = HttpOutcome::NoConnection;
            return result;
        }
        result.decompressionAsked = true;
        result.sessionDecompression = n.sessionOk;
        // The error is reported only when the request for decompression failed; otherwise it reads
        // 0, whatever the test set.
        result.sessionDecompressionError = n.sessionOk ? 0 : n.sessionError;
        result.requestDecompression = n.requestOk;
        result.requestDecompressionError = n.requestOk ? 0 : n.requestError;
        if (response.hang) {
            uint64_t generation = n.releaseGeneration;
            n.hanging++;
            // The wait gives up the mutex while it sleeps, which lets ReleaseHttp and the other
            // controls in. The generation check keeps a stray wake-up from ending it.
            n.released.wait(g, [&] { return n.releaseGeneration != generation; });
            n.hanging--;
            result.outcome = HttpOutcome::NoConnection;
            return result;
        }
    }
    result.status = response.status;
    if (response.status != 200) {
        result.outcome = HttpOutcome::BadStatus;
        return result;
    }
    size_t limit = std::min(response.failAfter, response.body.size());
    size_t position = 0;
    bool first = true;
    while (position < limit) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(response.chunkSize, limit - position));
        // A false return from the caller stops the transfer at once, and afterFirstChunk does not
        // run if that was the first chunk.
        if (!chunk(context, response.body.data() + position, n)) {
            result.outcome = HttpOutcome::Abandoned;
            return result;
        }
        position += n;
        if (first && response.afterFirstChunk) response.afterFirstChunk();
        first = false;
    }
    // An empty body skips the loop and is Complete without a single chunk.
    result.outcome = limit < response.body.size() ? HttpOutcome::ReadFailed : HttpOutcome::Complete;
    return result;
}

void NetworkStartup() {}

// The port is ignored: a host has one state for all of them, looked up by its exact spelling.
bool TcpConnectable(const std::string& host, const char*, uint32_t timeoutMs) {
    fake::HostState state = fake::HostState::Unresolvable;
    {
        // Held only for the lookup. The wait below moves the clock, which may run actions that
        // call SetHost.
        std::lock_guard g(Net().lock);
        Net().probes.push_back(host);
        auto it = Net().hosts.find(host);
        if (it != Net().hosts.end()) state = it->second;
    }
    // An address that answers nothing keeps the caller for the whole wait.
    if (state == fake::HostState::Offline) SleepMs(timeoutMs);
    return state == fake::HostState::Online;
}

} // namespace plat

namespace fake {

// Clears field by field because a mutex and a condition variable cannot be assigned. The release
// generation and the hanging count stay, since a blocked request still relies on both.
void ResetNetwork() {
    std::lock_guard g(Net().lock);
    NetworkState& n = Net();
    n.responses.clear();
    n.requests.clear();
    n.sessionOk = n.requestOk = true;
    n.sessionError = n.requestError = 0;
    n.hosts.clear();
    n.probes.clear();
}

void SetResponse(const std::wstring& url, const FakeResponse& response) {
    std::lock_guard g(Net().lock);
    Net().responses[url] = response;
}

std::vector<std::wstring> RequestLog() {
    std::lock_guard g(Net().lock);
    return Net().requests;
}

void SetHttpDecompression(bool sessionOk, uint32_t sessionError, bool requestOk, uint32_t requestError) {
    std::lock_guard g(Net().lock);
    Net().sessionOk = sessionOk;
    Net().sessionError = sessionError;
    Net().requestOk = requestOk;
    Net().requestError = requestError;
}

void ReleaseHttp() {
    std::lock_guard g(Net().lock);
    // Changed under the lock before the notification, so a request about to wait either sees the
    // new number or is already asleep and gets woken.
    Net().releaseGeneration++;
    Net().released.notify_all();
}

int HangingRequests() {
    std::lock_guard g(Net().lock);
    return Net().hanging;
}

void SetHost(const std::string& host, HostState state) {
    std::lock_guard g(Net().lock);
    Net().hosts[host] = state;
}

std::vector<std::string> ProbeLog() {
    std::lock_guard g(Net().lock);
    return Net().probes;
}

} // namespace fake
