// The platform seam: HTTP. One synchronous GET whose body is handed over in
// chunks (WinHTTP on Windows, a table of answers in the fake).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Receives the body of a response, one chunk at a time (at most 256 KiB);
// false abandons the transfer.
using HttpChunkFn = bool (*)(void* context, const void* data, uint32_t size);

enum class HttpOutcome {
    Complete,     // status 200 and the whole body handed over
    BadUrl,       // the URL could not be taken apart; nothing was opened
    NoConnection, // no session, connection or request, or send/receive failed
    BadStatus,    // a status other than 200; the body was not read
    ReadFailed,   // reading the body failed midway
    Abandoned,    // the chunk function returned false
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NoConnection;
    uint32_t status = 0; // the response status; 0 when none was read
    // Transparent gzip/deflate decoding, asked for on the session and then on
    // the request handle. `decompressionAsked` is false when the call ended
    // before both handles existed.
    bool decompressionAsked = false;
    bool sessionDecompression = false;
    uint32_t sessionDecompressionError = 0; // system error code when refused
    bool requestDecompression = false;
    uint32_t requestDecompressionError = 0;
};

// One synchronous GET of an absolute http:// or https:// URL with the
// platform's proxy discovery, certificate checks and time-outs (resolve and
// connect 10 s, send 20 s, receive 30 s). Only a 200 body is read; it goes
// to `chunk` a buffer at a time, handed over when full, at the end, or a
// quarter of a second after its first byte came, so a slow body still
// reaches the caller while it arrives.
HttpResult HttpGet(const std::wstring& url, const wchar_t* userAgent, HttpChunkFn chunk, void* context);

} // namespace plat
