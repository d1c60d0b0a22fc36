// Win32 backend: HTTP(S) GETs over WinHTTP in a session whose connections
// stay alive, with automatic proxy discovery, the platform's certificate
// checks, fixed time-outs and transparent gzip/deflate decoding where WinHTTP
// offers it.
#include "platform/http.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

constexpr DWORD kReadBufferSize = 262144;
constexpr DWORD kHandOverMs = 250;
constexpr std::align_val_t kReadBufferAlignment{32};
// Above the most transfers an update run makes at once: the session must
// never make a request wait for another one's connection.
constexpr DWORD kConnectionsPerServer = 16;

// What an HttpSession points at.
struct Session {
    HINTERNET handle = nullptr;
    bool decompression = false; // the session took WINHTTP_OPTION_DECOMPRESSION
    DWORD decompressionError = 0;
};

Session* SessionOf(plat::HttpSession session) {
    return static_cast<Session*>(session.raw);
}

// The request and its connection handle; the session's own connections
// outlive both and serve the next request.
struct Handles {
    HINTERNET connection = nullptr, request = nullptr;
    ~Handles() {
        if (request) ::WinHttpCloseHandle(request);
        if (connection) ::WinHttpCloseHandle(connection);
    }
};

// Sending a request and waiting for its answer's headers, on a thread of the
// system's pool, so that the caller can stop waiting: WinHTTP's time-outs
// apply to each read, and a server that drips its headers a byte at a time
// stays inside all of them. Shared by the caller and the pool's thread;
// whichever ends last frees it. The system's own lock and condition
// variable: Wine waits on them with the kernel's futexes, where the C
// library's would ask the Wine server at every wait.
struct HeadersCall {
    HINTERNET request = nullptr;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE ended = CONDITION_VARIABLE_INIT;
    bool done = false, answered = false;
};

DWORD WINAPI SendAndReceive(void* context) {
    std::unique_ptr<std::shared_ptr<HeadersCall>> holder(static_cast<std::shared_ptr<HeadersCall>*>(context));
    const std::shared_ptr<HeadersCall> call = *holder;
    const bool answered = ::WinHttpSendRequest(call->request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                               WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                          ::WinHttpReceiveResponse(call->request, nullptr);
    // A caller that stopped waiting has closed the handle: nothing here
    // touches it again.
    ::AcquireSRWLockExclusive(&call->lock);
    call->done = true;
    call->answered = answered;
    ::ReleaseSRWLockExclusive(&call->lock);
    ::WakeConditionVariable(&call->ended);
    return 0;
}

// Sends the request and waits for the answer's headers at most `withinMs`
// (0: as long as WinHTTP's time-outs allow). False when they did not come
// in time, as when they failed: the caller must then close the request
// handle at once, which cancels the call where the system can; the pool's
// thread then ends with it.
bool SendAndAwaitHeaders(HINTERNET request, DWORD withinMs) {
    auto call = std::make_shared<HeadersCall>();
    call->request = request;
    auto* holder = new (std::nothrow) std::shared_ptr<HeadersCall>(call);
    if (!withinMs || !holder || !::QueueUserWorkItem(SendAndReceive, holder, WT_EXECUTELONGFUNCTION)) {
        delete holder;
        return ::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    0) &&
               ::WinHttpReceiveResponse(request, nullptr);
    }
    const DWORD deadline = ::GetTickCount() + withinMs;
    ::AcquireSRWLockExclusive(&call->lock);
    while (!call->done) {
        const auto left = static_cast<int32_t>(deadline - ::GetTickCount());
        if (left <= 0 ||
            (!::SleepConditionVariableSRW(&call->ended, &call->lock, static_cast<DWORD>(left), 0) &&
             ::GetLastError() != ERROR_TIMEOUT))
            break;
    }
    const bool answered = call->done && call->answered;
    ::ReleaseSRWLockExclusive(&call->lock);
    return answered;
}

// A header value taken from a peer goes back out in a header line: anything
// but visible ASCII and spaces (a line break above all) is refused.
bool SafeHeaderValue(const std::wstring& value) {
    return value.size() <= 256 &&
           std::all_of(value.begin(), value.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; });
}

std::wstring QueryTextHeader(HINTERNET request, DWORD query) {
    wchar_t text[300];
    DWORD size = sizeof text;
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                               WINHTTP_NO_HEADER_INDEX))
        return {};
    return std::wstring(text, size / sizeof(wchar_t));
}

std::wstring QueryCustomHeader(HINTERNET request, const wchar_t* name) {
    wchar_t text[300];
    DWORD size = sizeof text;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, name, text, &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    return std::wstring(text, size / sizeof(wchar_t));
}

// Retry-After as a number of seconds, at most a day; 0 for none and for
// the date form, which a wrong clock would turn into any wait.
uint32_t RetryAfterSeconds(const std::wstring& value) {
    uint64_t seconds = 0;
    size_t at = 0;
    while (at < value.size() && value[at] == L' ')
        ++at;
    const size_t start = at;
    while (at < value.size() && value[at] >= L'0' && value[at] <= L'9' && at - start < 9)
        seconds = seconds * 10 + static_cast<uint64_t>(value[at++] - L'0');
    return at == start ? 0 : static_cast<uint32_t>(std::min<uint64_t>(seconds, 86400));
}

// A Content-Length value: decimal digits alone; UINT64_MAX for anything
// else (none given, or not a number).
uint64_t ContentLength(const std::wstring& value) {
    if (value.empty() || value.size() > 19) return UINT64_MAX;
    uint64_t length = 0;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return UINT64_MAX;
        length = length * 10 + static_cast<uint64_t>(c - L'0');
    }
    return length;
}

// "bytes 1000-1999/5000" (the total may be "*").
bool ParseContentRange(const std::wstring& value, uint64_t* first, uint64_t* last, uint64_t* total) {
    if (value.rfind(L"bytes ", 0) != 0) return false;
    size_t at = 6;
    auto number = [&](uint64_t* out) {
        const size_t start = at;
        uint64_t v = 0;
        while (at < value.size() && value[at] >= L'0' && value[at] <= L'9' && at - start < 19)
            v = v * 10 + static_cast<uint64_t>(value[at++] - L'0');
        *out = v;
        return at > start;
    };
    if (!number(first) || at >= value.size() || value[at++] != L'-' || !number(last) || at >= value.size() ||
        value[at++] != L'/')
        return false;
    *total = 0;
    return (at < value.size() && value[at] == L'*') || number(total);
}

} // namespace

namespace plat {

HttpSession OpenHttpSession(const wchar_t* userAgent) {
    HINTERNET handle = ::WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0);
    // Automatic proxy discovery needs Windows 8.1; older systems take the
    // configured proxy.
    if (!handle)
        handle = ::WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
    if (!handle) return {};
    auto* session = new (std::nothrow) Session{handle};
    if (!session) {
        ::WinHttpCloseHandle(handle);
        return {};
    }
    DWORD connections = kConnectionsPerServer;
    ::WinHttpSetOption(handle, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &connections, sizeof connections);
    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
    session->decompression =
        ::WinHttpSetOption(handle, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
    if (!session->decompression) session->decompressionError = ::GetLastError();
    return HttpSession{session};
}

void CloseHttpSession(HttpSession session) {
    Session* s = SessionOf(session);
    if (!s) return;
    ::WinHttpCloseHandle(s->handle);
    delete s;
}

HttpResult HttpGet(HttpSession session, const std::wstring& url, HttpChunkFn chunk, void* context,
                   const HttpRequest& options) {
    HttpResult result;
    wchar_t host[256];
    wchar_t path[2048];
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        result.outcome = HttpOutcome::BadUrl;
        return result;
    }
    Session* s = SessionOf(session);
    if (!s) return result;

    Handles h;
    h.connection = ::WinHttpConnect(s->handle, host, parts.nPort, 0);
    if (!h.connection) return result;
    h.request = ::WinHttpOpenRequest(h.connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!h.request) return result;
    ::WinHttpSetTimeouts(h.request, 10000, 10000, 20000, 30000);
    if (options.headersWithinMs) {
        DWORD within = options.headersWithinMs;
        ::WinHttpSetOption(h.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &within, sizeof within);
    }

    if (options.ranged) {
        // The range counts the resource's own bytes: no content coding, which
        // the session would otherwise ask for.
        DWORD none = 0;
        ::WinHttpSetOption(h.request, WINHTTP_OPTION_DECOMPRESSION, &none, sizeof none);
    } else {
        DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
        result.decompressionAsked = true;
        result.sessionDecompression = s->decompression;
        result.sessionDecompressionError = s->decompressionError;
        result.requestDecompression =
            ::WinHttpSetOption(h.request, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
        if (!result.requestDecompression) result.requestDecompressionError = ::GetLastError();
    }

    std::wstring headers;
    const bool conditional = !options.ifNoneMatch.empty() && SafeHeaderValue(options.ifNoneMatch);
    if (conditional) headers += L"If-None-Match: " + options.ifNoneMatch + L"\r\n";
    if (options.bypassCaches) headers += L"Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    if (options.ranged) {
        headers += L"Range: bytes=" + std::to_wstring(options.rangeFrom) + L"-" +
                   (options.rangeLength > 0 ? std::to_wstring(options.rangeFrom + options.rangeLength - 1)
                                            : std::wstring()) +
                   L"\r\n";
        headers += L"Accept-Encoding: identity\r\n";
    }
    if (!headers.empty() &&
        !::WinHttpAddRequestHeaders(h.request, headers.c_str(), static_cast<DWORD>(-1),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        return result;

    // Late headers end the request as WinHTTP's own time-outs do
    // (NoConnection, result's default); Handles closes the request now.
    if (!SendAndAwaitHeaders(h.request, options.headersWithinMs)) return result;

    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    result.status = status;
    result.etag = QueryTextHeader(h.request, WINHTTP_QUERY_ETAG);
    if (!SafeHeaderValue(result.etag)) result.etag.clear();
    if (status == 304 && conditional) {
        result.outcome = HttpOutcome::NotModified;
        return result;
    }
    // The body's length as the answer gives it, where the bytes handed over
    // are the body's own (no content coding): a connection that ends early
    // must not pass for the end of the body. UINT64_MAX: not known.
    uint64_t expected = UINT64_MAX;
    if (options.ranged) {
        // "bytes <first>-<last>/<total>": read only a range that starts
        // where it was asked to (and ends there too when asked for a length).
        uint64_t first = 0, last = 0, total = 0;
        if (status != 206 ||
            !ParseContentRange(QueryCustomHeader(h.request, L"Content-Range"), &first, &last, &total) ||
            first != options.rangeFrom ||
            (options.rangeLength > 0 && last != options.rangeFrom + options.rangeLength - 1)) {
            result.outcome = HttpOutcome::BadStatus;
            return result;
        }
        result.rangeTotal = total;
        expected = last - first + 1;
    } else if (status != 200) {
        if (status == 429 || status == 503)
            result.retryAfterSeconds =
                RetryAfterSeconds(QueryTextHeader(h.request, WINHTTP_QUERY_RETRY_AFTER));
        result.outcome = HttpOutcome::BadStatus;
        return result;
    }

    if (!options.ranged && QueryTextHeader(h.request, WINHTTP_QUERY_CONTENT_ENCODING).empty())
        expected = ContentLength(QueryTextHeader(h.request, WINHTTP_QUERY_CONTENT_LENGTH));

    auto* buffer = static_cast<uint8_t*>(::operator new[](kReadBufferSize, kReadBufferAlignment));
    // Reads ask only for what has arrived: a read of a whole buffer would
    // wait for all of it (Wine's does), and a server that drips bytes would
    // then never let the caller see how slowly the transfer goes. The pieces
    // gather in the buffer, which goes to the caller when full, at the end,
    // or when it has held data for kHandOverMs.
    DWORD filled = 0;
    DWORD firstByteTick = 0;
    uint64_t received = 0;
    auto handOver = [&] {
        const bool accepted = filled == 0 || chunk(context, buffer, filled);
        filled = 0;
        return accepted;
    };
    for (;;) {
        DWORD available = 0;
        DWORD got = 0;
        if (!::WinHttpQueryDataAvailable(h.request, &available) ||
            (available > 0 && !::WinHttpReadData(h.request, buffer + filled,
                                                 std::min(available, kReadBufferSize - filled), &got))) {
            handOver(); // the caller still gets what came before the failure
            result.outcome = HttpOutcome::ReadFailed;
            break;
        }
        if (got == 0) {
            const bool accepted = handOver();
            result.outcome = !accepted                                        ? HttpOutcome::Abandoned
                             : expected != UINT64_MAX && received != expected ? HttpOutcome::ReadFailed
                                                                              : HttpOutcome::Complete;
            break;
        }
        if (filled == 0) firstByteTick = ::GetTickCount();
        filled += got;
        received += got;
        if ((filled == kReadBufferSize || ::GetTickCount() - firstByteTick >= kHandOverMs) && !handOver()) {
            result.outcome = HttpOutcome::Abandoned;
            break;
        }
    }
    ::operator delete[](buffer, kReadBufferAlignment);
    return result;
}

} // namespace plat
