// Fake backend controls: HTTP. A table of URLs and their answers; a URL not
// in the table answers 404.
#pragma once

#include "platform/http.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct FakeResponse {
    uint32_t status = 200;
    std::string body;
    bool unreachable = false;    // no connection: HttpOutcome::NoConnection
    size_t failAfter = SIZE_MAX; // the body read fails once this many bytes were delivered (by each request)
    int cutTimes = 0;            // when not 0: only the first cutTimes requests fail after failAfter bytes
    uint32_t chunkSize = 262144; // bytes per chunk handed to the caller
    bool hang = false;           // the request blocks until ReleaseHttp()
    void (*afterFirstChunk)() = nullptr; // runs once the first chunk was accepted
    uint32_t msBeforeChunk = 0;          // fake time that passes before each chunk arrives
    // The entity tag sent with the answer; a request naming it gets 304.
    std::wstring etag;
    // A ranged request gets 206 with the body from its first byte (416 past
    // the end); without this it gets the whole 200 answer, which it refuses.
    bool acceptsRanges = false;
    // The answer waits until this many requests have been in flight at once
    // (for at most two seconds of real time), so that a test sees transfers
    // overlap for certain.
    int waitForInFlight = 0;
    // The first `failTimes` requests of this URL fail: with status
    // `failStatus` (and its Retry-After, in seconds), or with no connection
    // when failStatus is 0; those after get the answer above.
    int failTimes = 0;
    uint32_t failStatus = 0;
    uint32_t retryAfterSeconds = 0;
};
void SetResponse(const std::wstring& url, const FakeResponse& response);
std::vector<std::wstring> RequestLog(); // every URL asked for, in order
// Every request with what it added to the plain GET, in order.
struct LoggedRequest {
    std::wstring url;
    plat::HttpRequest request;
};
std::vector<LoggedRequest> RequestDetails();
int SessionsOpened();         // since Reset
int SessionsOpen();           // opened and not closed yet
int MostRequestsAtOnce();     // the most requests in flight at one time since Reset
int RequestsWithoutSession(); // requests made with no session (they fail as NoConnection)
// What asking for transparent decompression returns (default: both succeed).
void SetHttpDecompression(bool sessionOk, uint32_t sessionError, bool requestOk, uint32_t requestError);
void ReleaseHttp();    // lets hanging requests fail as NoConnection
int HangingRequests(); // requests blocked right now

} // namespace fake
