// The platform seam: HTTP. Synchronous GETs whose body is handed over in
// chunks (WinHTTP on Windows, a table of answers in the fake), made in a
// session that keeps its connections alive from one request to the next.
#pragma once

#include "platform/handle.h"

#include <cstdint>
#include <string>

namespace plat {

struct HttpSessionKind;
using HttpSession = Handle<HttpSessionKind>;

// Receives the body of a response, one chunk at a time (at most 256 KiB);
// false abandons the transfer.
using HttpChunkFn = bool (*)(void* context, const void* data, uint32_t size);

enum class HttpOutcome {
    Complete,     // status 200 and the whole body handed over
    NotModified,  // status 304 to a request that named a copy (HttpRequest::ifNoneMatch)
    BadUrl,       // the URL could not be taken apart; nothing was opened
    NoConnection, // no session, connection or request, or send/receive failed
    BadStatus,    // a status other than 200 (or 304 as above); the body was not read
    ReadFailed,   // reading the body failed midway
    Abandoned,    // the chunk function returned false
};

// What a request may add to a plain GET.
struct HttpRequest {
    // The entity tag of a copy the caller holds: sent as If-None-Match, and
    // a 304 then ends the request as NotModified.
    std::wstring ifNoneMatch;
    // Asks every cache on the way to check with the origin (Cache-Control
    // and Pragma: no-cache).
    bool bypassCaches = false;
    // Asks for the body from byte `rangeFrom` on ("Range: bytes=N-"), with no
    // content coding, so that the bytes are the resource's own: only a 206
    // answer that starts exactly there is read (Complete); any other status,
    // 200 included, ends as BadStatus with nothing read.
    bool ranged = false;
    uint64_t rangeFrom = 0;
    // With `ranged`: only this many bytes ("Range: bytes=N-M"); 0 for all
    // the rest. A 206 answer must then end exactly there too.
    uint64_t rangeLength = 0;
    // The status line and every header must have arrived this many ms after
    // the request began (0: no limit). Past it the call gives up on the
    // request, closes it and ends as NoConnection, as a time-out does: each
    // read of a server that drips its headers a byte at a time stays inside
    // every per-operation time-out.
    uint32_t headersWithinMs = 0;
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NoConnection;
    uint32_t status = 0;     // the response status; 0 when none was read
    std::wstring etag;       // the response's ETag header, when it had one
    uint64_t rangeTotal = 0; // a 206 answer: the resource's whole size from Content-Range (0: not given)
    // A 429 or 503 answer's Retry-After in seconds (0: none, or a date),
    // at most a day.
    uint32_t retryAfterSeconds = 0;
    // Transparent gzip/deflate decoding, asked for on the session and then on
    // the request handle. `decompressionAsked` is false when the call ended
    // before both handles existed.
    bool decompressionAsked = false;
    bool sessionDecompression = false;
    uint32_t sessionDecompressionError = 0; // system error code when refused
    bool requestDecompression = false;
    uint32_t requestDecompressionError = 0;
};

// A session with the platform's proxy discovery and certificate checks. Its
// connections stay open between requests and serve the next request to the
// same host; several threads may make requests in one session at once. None
// when the platform could not make one.
HttpSession OpenHttpSession(const wchar_t* userAgent);
void CloseHttpSession(HttpSession session);

// One synchronous GET of an absolute http:// or https:// URL in `session`,
// with fixed time-outs (resolve and connect 10 s, send 20 s, receive 30 s).
// Only a 200 body is read (a 206 one for a ranged request); it goes to `chunk` a buffer at a time, handed
// over when full, at the end, or a quarter of a second after its first byte
// came, so a slow body still reaches the caller while it arrives.
HttpResult HttpGet(HttpSession session, const std::wstring& url, HttpChunkFn chunk, void* context,
                   const HttpRequest& request = {});

} // namespace plat
